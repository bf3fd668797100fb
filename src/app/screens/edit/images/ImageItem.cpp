/*
 * Stacks a white tile, a red hover layer and the thumbnail loader in that order, fades the red in
 * and out with the pointer, and gives up the loader and listeners when the cell is removed.
 */
#include "app/screens/edit/images/ImageItem.h"

#include "app/ui/utilities/AnySnapshotLoader.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "platform/shell/MouseEvent.h"
#include "platform/tween/Tween.h"

ImageItem::ImageItem(std::string message, std::any data, std::string name)
    : selectMessage(std::move(message)), selectData(std::move(data)), internalName(std::move(name)) {
    wid = SIZE;
    hei = SIZE;
    back_ = ImageFunctions::createSpriteBox(81, 81, 0xFFFFFF, 1, 1, false, -1, 3);
    addChild(back_);
    hover_ = ImageFunctions::createSpriteBox(81, 81, HOVER_COLOUR, 1, 1, false, -1, 3);
    hover_->setAlpha(0);
    hover_->setVisible(false);
    addChild(hover_);
    asl = std::make_shared<AnySnapshotLoader>(int(THUMB), int(THUMB), true);
    asl->setX(1);
    asl->setY(1);
    // Multiply lets the red layer below show through the white parts of the thumbnail.
    asl->setBlendMode(pv::BlendMode::Multiply);
    addChild(asl);
    setButtonMode(true);
    setUseHandCursor(true);
    listeners_ += addEventListener(pv::MouseEvent::ROLL_OVER, [this](pv::Event&) {
        hover_->setVisible(true);
        hover_->setAlpha(0);
        fade(1);
    });
    listeners_ += addEventListener(pv::MouseEvent::ROLL_OUT, [this](pv::Event&) { fade(0); });
}

ImageItem::~ImageItem() = default;

void ImageItem::fade(double to) {
    pv::Tween::Options o;
    o.duration = FADE_SECONDS;
    // The tween's functions hold a bare pointer to a layer this cell owns, so it is guarded by the
    // cell's life token.
    o.guard = lifeToken();
    pv::Sprite* layer = hover_.get();
    pv::Tween::to(layer, {{[layer] { return layer->alpha(); }, [layer](double v) { layer->setAlpha(v); }, to}}, o);
}

void ImageItem::cancelLoader() {
    if (asl && asl->loading()) asl->cancelLoader();
}

void ImageItem::itemRemoved() {
    listeners_.clear();
    // asl is null after the first call, so a repeat ends here and cancelLoader must test it too.
    if (!asl) return;
    asl->kill();
    if (asl->parent() == this) removeChild(asl.get());
    asl.reset();
}

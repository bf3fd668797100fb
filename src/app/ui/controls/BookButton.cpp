/*
 * Builds a square button from three stacked colour layers with a centred bitmap of the icon on
 * top, then drives the layers by opacity alone. Pointer events fade the hover and press layers
 * through showLayer and fade, while the highlight layer is set directly and is independent of the
 * pointer. The press callback runs on mouse down, after the press fade has been started.
 */
#include "app/ui/controls/BookButton.h"

#include "app/ui/defines/ColourPalette.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "platform/shell/MouseEvent.h"
#include "platform/tween/Tween.h"

BookButton::BookButton(IconClass iconClass, bool allowInteraction, PressFunction funcOnClick, bool small,
                       int iconColour, std::string hintMessageID)
    : iconClass_(std::move(iconClass)), hint_(std::move(hintMessageID)), press_(std::move(funcOnClick)),
      side_(small ? SMALL_SIDE : SIDE) {
    highlightLayer_ = ImageFunctions::createSpriteBox(side_, side_, ColourPalette::BUTTON_HIGHLIGHT, 0.3, 0);
    hoverLayer_ = ImageFunctions::createSpriteBox(side_, side_, ColourPalette::COLOURS[0], 0.75, 0);
    pressLayer_ = ImageFunctions::createSpriteBox(side_, side_, ColourPalette::COLOURS[1], 0.75, 0);
    addChild(highlightLayer_);
    addChild(hoverLayer_);
    addChild(pressLayer_);
    if (iconClass_) {
        icon = iconClass_.create();
        // A negative colour, the default, keeps the icon's own colours; 0 is a real colour, black.
        if (iconColour >= 0) ImageFunctions::recolour(*icon, uint32_t(iconColour));
        if (small) {
            icon->setScaleX(0.75);
            icon->setScaleY(0.75);
        }
        // The picture is taken at the icon's scaled size.
        auto holder = pv::Sprite::create();
        holder->addChild(icon);
        auto data = ImageFunctions::imageToBitmapData(*holder);
        auto picture = ImageFunctions::imageFromBitmapData(data);
        pv::Rectangle b = holder->localBounds(true);
        // An icon that draws nothing has empty bounds, and its picture is then left out.
        if (b.width > 0 && b.height > 0) {
            // Centres by the bitmap's size: a picture 20 wide on a side of 50 lands at 15.
            picture->setX(side_ / 2 - data->width() / 2.0);
            picture->setY(side_ / 2 - data->height() / 2.0);
            addChild(picture);
        }
    }
    setButtonMode(true);
    // allowInteraction affects only the cursor; the listeners below are added either way.
    setUseHandCursor(allowInteraction);
    listeners_ += addEventListener(pv::MouseEvent::ROLL_OVER, [this](pv::Event&) { showLayer(hoverLayer_.get()); });
    listeners_ += addEventListener(pv::MouseEvent::ROLL_OUT, [this](pv::Event&) {
        fade(hoverLayer_.get(), 0, 0.25);
        fade(pressLayer_.get(), 0, 0.25);
    });
    listeners_ += addEventListener(pv::MouseEvent::MOUSE_DOWN, [this](pv::Event& e) {
        showLayer(pressLayer_.get());
        runPress(press_, dynamic_cast<pv::MouseEvent*>(&e), "ui.controls::BookButton");
    });
}

void BookButton::fade(pv::Sprite* layer, double to, double seconds) {
    pv::Tween::Options o;
    o.duration = seconds;
    // The tween's functions hold a raw layer pointer, so the guard ties them to the button's
    // lifetime.
    o.guard = lifeToken();
    pv::Tween::to(layer, {{[layer] { return layer->alpha(); }, [layer](double v) { layer->setAlpha(v); }, to}}, o);
}

void BookButton::showLayer(pv::Sprite* layer) {
    // Hover and press exclude each other: pressing fades hover out in 0.25 s while the press layer
    // takes 0.5 s to appear. The highlight layer is not touched.
    for (pv::Sprite* other : {hoverLayer_.get(), pressLayer_.get()})
        if (other != layer) fade(other, 0, 0.25);
    fade(layer, 1, 0.5);
}

bool BookButton::highlight() const { return highlightLayer_->alpha() > 0; }

void BookButton::setHighlight(bool on) {
    highlighted_ = on;
    // The wish is remembered separately in highlighted_, so setObvious can reapply it and move a
    // lit button between 0.5 and 1 without lighting an unlit one.
    highlightLayer_->setAlpha(on ? (obvious_ ? 1 : 0.5) : 0);
}

void BookButton::setObvious(bool on) {
    obvious_ = on;
    setHighlight(highlighted_);
}

void BookButton::setAllowInteraction(bool on) { setUseHandCursor(on); }

double BookButton::hoverAlpha() const { return hoverLayer_->alpha(); }
double BookButton::pressAlpha() const { return pressLayer_->alpha(); }
double BookButton::highlightAlpha() const { return highlightLayer_->alpha(); }

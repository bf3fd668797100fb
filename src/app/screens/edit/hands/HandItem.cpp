/*
 * Fills one picker cell with a picture on a white square, drawn from a hand's clip or loaded from
 * an address. Both ways set picture_, which is what hasPicture() tests, but only the loaded one
 * also keeps thumb_, so that itemRemoved() can stop its loader.
 */
#include "app/screens/edit/hands/HandItem.h"

#include "app/drawing/CustomHand.h"
#include "app/ui/utilities/AnySnapshotLoader.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "app/utilities/SupportLog.h"
#include "platform/display/Bitmap.h"

HandItem::HandItem() {
    wid = SIZE;
    hei = SIZE;
    addChild(ImageFunctions::createSpriteBox(SIZE, SIZE, 0xFFFFFF));
    setButtonMode(true);
    setUseHandCursor(true);
}

HandItem::~HandItem() = default;

void HandItem::fromAsset(CustomHand& hand) {
    if (!hand.handAsset) return;
    try {
        // The clip may be playing elsewhere: back to its frame once drawn.
        const int frame = hand.handAsset->currentFrame();
        hand.handAsset->gotoAndStop(1);
        auto data = ImageFunctions::imageToBitmapData(*hand.handAsset);
        if (frame >= 1) hand.handAsset->gotoAndStop(frame);
        // A bitmap of one pixel or less in width counts as no picture, so the cell stays blank.
        if (!data || data->width() <= 1) return;
        auto pic = ImageFunctions::imageFromBitmapData(data, SIZE, SIZE, true);
        // A picture 70 high sits at y = (105 - 70) / 2 = 17.5.
        pic->setX((SIZE - pic->width()) / 2);
        pic->setY((SIZE - pic->height()) / 2);
        picture_ = pic;
        addChild(pic);
    } catch (const std::exception& e) {
        SupportLog::report(LogSource::ofClass("screens.edit.hands::HandItem"), std::string("fromAsset: ") + e.what(), 4);
    }
}

void HandItem::urlThumb(const std::string& address) {
    thumb_ = std::make_shared<AnySnapshotLoader>(int(SIZE), int(SIZE), true);
    picture_ = thumb_;
    addChild(thumb_);
    thumb_->loadBitmapFromURL(address);
}

// Resetting thumb_ makes a second call do nothing; a cell filled by fromAsset() has none and
// returns at once.
void HandItem::itemRemoved() {
    if (!thumb_) return;
    thumb_->kill();
    if (thumb_->parent() == this) removeChild(thumb_.get());
    thumb_.reset();
}

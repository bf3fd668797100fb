/*
 * Builds a tile from the card art and finds the two named parts it works on, the selection mark
 * and the picture holder. The element is held weakly, so a tile does not keep it alive and the
 * picture code has to cope with its absence.
 */
#include "app/screens/edit/elementDisplay/CreateItemElement.h"

#include "app/drawing/DrawImage.h"
#include "app/ui/defines/IconClass.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"

CreateItemElement::CreateItemElement(DrawImage* element) {
    if (element) element_ = element->weak_from_this();
    art_ = AssetCreateItem.create();
    addChild(art_);
    highlight_ = dynamic_cast<BookClip*>(art_->getChildByName("highlight").get());
    content_ = dynamic_cast<BookClip*>(art_->getChildByName("content").get());
    // If either part is missing both are replaced, with the mark added last so that it lies over
    // the picture.
    if (!highlight_ || !content_) {
        // The art always has both; an empty stand-in keeps the tile usable.
        auto h = std::make_shared<BookClip>();
        auto c = std::make_shared<BookClip>();
        c->setX(WIDTH / 2);
        c->setY(HEIGHT / 2);
        art_->addChild(c);
        art_->addChild(h);
        h->setVisible(false);
        highlight_ = h.get();
        content_ = c.get();
    }
    setButtonMode(true);
    setUseHandCursor(true);
}

DrawImage* CreateItemElement::DI() const { return static_cast<DrawImage*>(element_.lock().get()); }

void CreateItemElement::setSelected(bool on) {
    selected_ = on;
    // Every tile is reset on each reselection: only a change redraws.
    if (highlight_->visible() != on) highlight_->setVisible(on);
}

void CreateItemElement::setPicture() {
    // The old picture goes first, so a tile whose element or snapshot is gone ends up empty.
    content_->removeChildren();
    picture_.reset();
    DrawImage* element = DI();
    if (!element || !element->snapshot) return;
    picture_ = pv::Bitmap::create(element->snapshot, true);
    // Centres the picture on the holder's origin: a snapshot 100 wide is placed at x -50.
    picture_->setX(-element->snapshot->width() / 2.0);
    picture_->setY(-element->snapshot->height() / 2.0);
    content_->addChild(picture_);
}

#pragma once
#include "app/ui/controls/BookClip.h"

#include <memory>

class DrawImage;
namespace pv {
class Bitmap;
}

// One tile of the element strip: the element's own thumbnail (a view of the
// same bitmap, so a redraw in place shows at once) on the tile card, with
// the selection mark.
class CreateItemElement : public BookClip {
public:
    static constexpr double WIDTH = 110;
    static constexpr double HEIGHT = 114;

    explicit CreateItemElement(DrawImage* element);

    // The element the tile stands for; null once it is gone.
    DrawImage* DI() const;

    bool selected() const { return selected_; }
    void setSelected(bool on);

    // Shows the element's present thumbnail (empty when it has none).
    void setPicture();
    bool hasPicture() const { return picture_ != nullptr; }
    const pv::Bitmap* picture() const { return picture_.get(); }
    BookClip& highlight() { return *highlight_; }
    BookClip& content() { return *content_; }

    double width() const override { return WIDTH; }
    double height() const override { return HEIGHT; }

private:
    std::weak_ptr<pv::DisplayObject> element_;
    std::shared_ptr<BookClip> art_;
    BookClip* highlight_ = nullptr;
    BookClip* content_ = nullptr;
    std::shared_ptr<pv::Bitmap> picture_;
    bool selected_ = false;
};

#pragma once
#include "app/ui/controls/ControlBase.h"
#include "platform/core/Connection.h"

#include <memory>
#include <string>

class BookText;
namespace pv {
class Sprite;
}

// One segment of a text switch row: a press selects it (and dispatches the
// change event) unless it is selected already.
class TextSwitch : public ControlBase {
public:
    TextSwitch(std::string text, bool selected, double width, double height = 30);

    const std::string text;

    bool value() const { return selected_; }
    // Shows or hides the selected overlay; no event.
    void setValue(bool selected);

    // The size it was made with (the outline reaches past it).
    double width() const override { return width_ * scaleX(); }
    double height() const override { return height_ * scaleY(); }

    bool overlayShown() const;
    const BookText& caption() const { return *caption_; }

private:
    double width_, height_;
    bool selected_ = false;
    std::shared_ptr<pv::Sprite> backing_, overlay_;
    std::shared_ptr<BookText> caption_;
    pv::Connections listeners_;
};

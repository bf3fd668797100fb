#pragma once
#include "app/ui/controls/ControlBase.h"
#include "platform/core/Connection.h"

#include <memory>
#include <string>

class BookText;
namespace pv {
class Sprite;
}

// A rectangular button with an upper-case caption. It reports its face size
// plus one border, though its invisible press margin spans a border on each side.
class TextButton : public ControlBase {
public:
    explicit TextButton(const std::string& caption, PressFunction funcOnClick = {}, bool small = false,
                        double border = 6, double width = -1);

    double width() const override { return w_ + border_; }
    double height() const override { return h_ + border_; }
    void setWidth(double) override {}
    void setHeight(double) override {}

    double faceWidth() const { return w_; }
    double faceHeight() const { return h_; }
    BookText& caption() { return *caption_; }
    bool hovered() const;

private:
    double w_, h_, border_;
    PressFunction press_;
    std::shared_ptr<pv::Sprite> normal_, hover_;
    std::shared_ptr<BookText> caption_;
    pv::Connections listeners_;
};

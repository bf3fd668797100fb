/*
 * Puts a mouse-transparent text field over an invisible rectangle on the control itself, so that
 * hover and press events come to the control, which recolours the field or opens the address.
 */
#include "app/ui/controls/text/TextLink.h"

#include "app/ui/defines/ColourPalette.h"
#include "platform/core/EventLoop.h"
#include "platform/shell/MouseEvent.h"
#include "platform/shell/SystemBrowser.h"

TextLink::TextLink(const std::string& text, const std::string& url, double width, const std::string& alignWord,
                   double textX, double textY, double extraHeight)
    : url_(url) {
    // The whole rectangle takes presses, also where no text is drawn.
    graphics().beginFill(0, 0);
    // extraHeight enlarges only the pressable rectangle: with 10 it is 30 high, while the text
    // field stays at 20.
    graphics().drawRect(0, 0, width, 20 + extraHeight);
    graphics().endFill();
    field_ = pv::TextField::create();
    field_->setWidth(width);
    field_->setHeight(20);
    field_->setX(textX);
    field_->setY(5 + textY);
    pv::TextFormat f;
    f.font = "Arial";
    f.size = 14;
    f.color = ColourPalette::LINK_NORMAL;
    f.align = pv::TextFormat::alignFromWord(alignWord);
    field_->setTextFormat(f);
    field_->setText(text);
    field_->setSelectable(false);
    // Presses pass through the text to the link, which holds the listeners.
    field_->setMouseEnabled(false);
    addChild(field_);
    setButtonMode(true);
    listeners_ += addEventListener(pv::MouseEvent::ROLL_OVER, [this](pv::Event&) { colour(ColourPalette::LINK_HOVER); });
    listeners_ += addEventListener(pv::MouseEvent::ROLL_OUT, [this](pv::Event&) { colour(ColourPalette::LINK_NORMAL); });
    listeners_ += addEventListener(pv::MouseEvent::MOUSE_DOWN,
                                   [this](pv::Event&) { pv::SystemBrowser::of(pv::EventLoop::current()).open(url_); });
}

// Only the colour is filled in here; font, size and alignment come from the constructor's format.
void TextLink::colour(uint32_t rgb) {
    pv::TextFormat f;
    f.color = rgb;
    field_->setTextFormat(f);
}

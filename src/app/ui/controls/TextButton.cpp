/*
 * Draws two faces of the same size in the same place, one for rest and one for hover, and swaps
 * which of them is visible as the pointer enters and leaves. The constructor does the whole build:
 * it settles the size first, then stacks the press margin, the faces and the caption in that
 * order. A press goes to the stored function through runPress().
 */
#include "app/ui/controls/TextButton.h"

#include "app/ui/controls/text/BookText.h"
#include "app/ui/defines/ColourPalette.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "platform/shell/MouseEvent.h"

#include <algorithm>
#include <cctype>

TextButton::TextButton(const std::string& caption, PressFunction funcOnClick, bool small, double border, double width)
    : w_(width >= 0 ? width : 120), h_(50), border_(std::max(0.0, border)), press_(std::move(funcOnClick)) {
    // The scaling has to come before the drawing below, which reads w_ and h_. A small button of
    // default width gets a face of 90 by 37.5.
    if (small) {
        w_ *= 0.75;
        h_ *= 0.75;
    }
    // With a border of 6, the default margin box is 132 by 62 and the face sits at 6, 6 inside it.
    if (border_ > 0) addChild(ImageFunctions::createSpriteBox(w_ + 2 * border_, h_ + 2 * border_, 0, 0));
    normal_ = pv::Sprite::create();
    normal_->graphics().beginFill(ColourPalette::TEXT_BUTTON_NORMAL, 0.9);
    normal_->graphics().drawRoundRect(border_, border_, w_, h_, 3, 3);
    normal_->graphics().endFill();
    hover_ = pv::Sprite::create();
    hover_->graphics().beginFill(ColourPalette::TEXT_BUTTON_DOWN, 0.9);
    hover_->graphics().drawRoundRect(border_, border_, w_, h_, 3, 3);
    hover_->graphics().endFill();
    hover_->setVisible(false);
    addChild(normal_);
    addChild(hover_);
    caption_ = std::make_shared<BookText>(small ? 13 : 18, 0xFFFFFF, true);
    std::string upper = caption;
    // The character is taken as unsigned because toupper() is undefined for negative values other
    // than EOF.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    caption_->setText(upper);
    caption_->align("center");
    caption_->pv::TextField::setWidth(w_);
    caption_->pv::TextField::setHeight(h_ - 15);
    caption_->setX(border_);
    caption_->setY(border_ + (small ? 10 : 13));
    caption_->setSelectable(false);
    // The caption lies over both faces, so it is kept out of mouse handling and the press belongs
    // to the button.
    caption_->setMouseEnabled(false);
    addChild(caption_);
    setButtonMode(true);
    listeners_ += addEventListener(pv::MouseEvent::ROLL_OVER, [this](pv::Event&) {
        hover_->setVisible(true);
        normal_->setVisible(false);
    });
    listeners_ += addEventListener(pv::MouseEvent::ROLL_OUT, [this](pv::Event&) {
        hover_->setVisible(false);
        normal_->setVisible(true);
    });
    listeners_ += addEventListener(pv::MouseEvent::MOUSE_DOWN, [this](pv::Event& e) {
        runPress(press_, dynamic_cast<pv::MouseEvent*>(&e), "ui.controls::TextButton");
    });
}

bool TextButton::hovered() const { return hover_->visible(); }

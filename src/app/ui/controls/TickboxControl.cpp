/*
 * Puts a two-frame box and an optional label on one row that takes presses as a whole. Both the
 * constructor and a press go through setValue(), which keeps ticked_ and the frame shown in step.
 */
#include "app/ui/controls/TickboxControl.h"

#include "app/ui/controls/text/BookText.h"
#include "app/ui/defines/ColourPalette.h"
#include "app/ui/defines/IconClass.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "platform/shell/MouseEvent.h"

#include <cmath>

TickboxControl::TickboxControl(double width, const std::string& labelText, bool ticked) {
    // An invisible backing makes the whole row, label included, take presses.
    if (std::isfinite(width) && width > 0)
        addChild(ImageFunctions::createSpriteBox(width, CONTROL_HEIGHT, 0xFFFFFF, 0));
    box_ = AssetTickBoxControl.create();
    box_->setY(5);
    addChild(box_);
    // The label starts at CONTROL_X_SPACING + 15 and ends 15 short of the row's right edge. A NaN
    // width makes this NaN too, and the test below then leaves the label out.
    const double labelWidth = width - (CONTROL_X_SPACING + 30);
    if (std::isfinite(labelWidth) && labelWidth > 0) {
        label_ = std::make_shared<BookText>(14, ColourPalette::FONT_TOOLBAR_TEXT);
        label_->setX(CONTROL_X_SPACING + 15);
        label_->setY(5);
        label_->setWidth(labelWidth);
        label_->setHeight(20);
        label_->setSelectable(false);
        label_->setMouseEnabled(false);
        label_->setText(labelText);
        addChild(label_);
    }
    setButtonMode(true);
    setUseHandCursor(true);
    setValue(ticked);
    press_ = addEventListener(pv::MouseEvent::MOUSE_DOWN, [this](pv::Event&) {
        // The flip comes before the event, so listeners read the new value.
        setValue(!ticked_);
        dispatchEvent(pv::Event(pv::Event::CHANGE));
    });
}

void TickboxControl::setValue(bool ticked) {
    ticked_ = ticked;
    // Frame 1 is the empty box and frame 2 the ticked one.
    box_->gotoAndStop(ticked ? 2 : 1);
}

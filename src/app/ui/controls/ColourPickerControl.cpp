/*
 * Shows a colour swatch with an optional label and reports presses as change events. A press does
 * not alter the colour itself; a listener can call setValue, which redraws the swatch without
 * dispatching anything.
 */
#include "app/ui/controls/ColourPickerControl.h"

#include "app/ui/controls/text/BookText.h"
#include "app/ui/defines/ColourPalette.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "platform/shell/MouseEvent.h"

#include <cmath>

ColourPickerControl::ColourPickerControl(uint32_t colour, double width, const std::string& labelText, double labelSize)
    : colour_(colour & 0xFFFFFF) {
    swatch_ = pv::Sprite::create();
    addChild(swatch_);
    setValue(colour_);
    if (!labelText.empty()) {
        // A NaN, infinite or non-positive size falls back to 14.
        label_ = std::make_shared<BookText>(std::isfinite(labelSize) && labelSize > 0 ? labelSize : 14,
                                            ColourPalette::FONT_TOOLBAR_TEXT);
        label_->setX(35);
        label_->setY(5);
        // The label starts at 35, past the 30-wide swatch, so a total width of 100 leaves it 65.
        label_->setWidth(std::isfinite(width) ? std::max(0.0, width - 35) : 0);
        label_->setHeight(25);
        label_->setSelectable(false);
        label_->setText(labelText);
        addChild(label_);
    }
    setButtonMode(true);
    setUseHandCursor(true);
    press_ = addEventListener(pv::MouseEvent::MOUSE_DOWN,
                              [this](pv::Event&) { dispatchEvent(pv::Event(pv::Event::CHANGE)); });
}

void ColourPickerControl::setValue(uint32_t colour) {
    // Drops the alpha bits: 0xFF336699 is stored as 0x336699.
    colour_ = colour & 0xFFFFFF;
    auto& g = swatch_->graphics();
    g.clear();
    g.beginFill(colour_, 1);
    g.drawRoundRect(0, 0, 30, 30, 3, 3);
    g.endFill();
}

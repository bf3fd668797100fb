/*
 * Builds a segment from an outlined backing, a grey overlay and a caption, stacked in that order.
 * The overlay serves two purposes: it marks the selected segment and it is the hover highlight, so
 * selected_ holds the real state and the overlay is set back from it when the pointer leaves. A
 * press can select but not deselect; that is left to whoever calls setValue(false).
 */
#include "app/ui/controls/TextSwitch.h"

#include "app/ui/controls/text/BookText.h"
#include "app/ui/defines/ColourPalette.h"
#include "platform/display/DropShadowFilter.h"
#include "platform/shell/MouseEvent.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {
constexpr uint32_t kGrey = 0xC8C8C8;

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
} // namespace

TextSwitch::TextSwitch(std::string text_, bool selected, double width, double height) : text(std::move(text_)) {
    // Unusable sizes are replaced before anything is drawn or stored: a NaN width becomes 0 and a
    // negative height becomes 30.
    if (!std::isfinite(width) || width < 0) width = 0;
    if (!std::isfinite(height) || height < 0) height = 30;
    width_ = width;
    height_ = height;
    backing_ = pv::Sprite::create();
    auto& g = backing_->graphics();
    g.lineStyle(1, kGrey);
    g.beginFill(0xFFFFFF, 1);
    g.drawRoundRect(0, 0, width, height, 4, 4);
    g.endFill();
    addChild(backing_);

    overlay_ = pv::Sprite::create();
    auto& o = overlay_->graphics();
    o.beginFill(kGrey, 1);
    o.drawRoundRect(0, 0, width, height, 4, 4);
    o.endFill();
    overlay_->setFilters({std::make_shared<pv::DropShadowFilter>(1, 120, 0x000000, 0.3, 4, 4, 1, 2, true)});
    addChild(overlay_);

    caption_ = std::make_shared<BookText>(13, ColourPalette::FONT_TOOLBAR_TEXT, true);
    caption_->setY(6);
    caption_->setWidth(width);
    caption_->setHeight(std::max(0.0, height - 10));
    caption_->align("center");
    caption_->setSelectable(false);
    caption_->setMouseEnabled(false);
    // Only the shown caption is in capitals; the text member keeps its spelling, and
    // TextSwitchCollection looks the segment up by it.
    caption_->setText(upper(text));
    addChild(caption_);

    // This writes to overlay_, so it has to follow the overlay's creation.
    setValue(selected);
    setButtonMode(true);
    setUseHandCursor(true);
    listeners_ += addEventListener(pv::MouseEvent::ROLL_OVER, [this](pv::Event&) {
        overlay_->setVisible(true);
        caption_->setColour(0xFFFFFF);
    });
    listeners_ += addEventListener(pv::MouseEvent::ROLL_OUT, [this](pv::Event&) {
        // A selected segment keeps its overlay when the pointer leaves; an unselected one loses
        // it.
        overlay_->setVisible(selected_);
        caption_->setColour(ColourPalette::FONT_TOOLBAR_TEXT);
    });
    listeners_ += addEventListener(pv::MouseEvent::MOUSE_DOWN, [this](pv::Event&) {
        if (selected_) return;
        // The state changes before the event goes out, so a listener that reads value() gets true.
        setValue(true);
        dispatchEvent(pv::Event(pv::Event::CHANGE));
    });
}

void TextSwitch::setValue(bool selected) {
    selected_ = selected;
    overlay_->setVisible(selected);
}

bool TextSwitch::overlayShown() const { return overlay_->visible(); }

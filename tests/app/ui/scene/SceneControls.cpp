/*
 * Fills the dialog's content with one of each control and ties its events to a log line. Each
 * block builds a control, attaches a listener through onEvent() and places it by hand in one of
 * two columns, at x 0 and x 340. The listeners keep a reference to the log, so the log must
 * outlive the controls.
 */
#include "SceneControls.h"

#include "SceneLog.h"
#include "app/ui/controls/ColourPickerControl.h"
#include "app/ui/controls/ComboBoxControl.h"
#include "app/ui/controls/PageZoomControls.h"
#include "app/ui/controls/SliderControl.h"
#include "app/ui/controls/SpinnerControl.h"
#include "app/ui/controls/TextSwitchCollection.h"
#include "app/ui/controls/TickboxControl.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/dialogs/DialogBase.h"
#include "platform/codec/NumberText.h"

#include <cstdio>

namespace {

// Calls fn with the control on each change event it dispatches; the
// listener lives as long as the control.
template <class Control, class Fn>
void onEvent(const std::shared_ptr<Control>& control, const char* type, Fn fn) {
    // A raw pointer, because a shared one held by the control's own listener would keep the
    // control alive for good. detach() lets the listener stay after the connection returned here
    // is gone.
    Control* raw = control.get();
    control->addEventListener(type, [raw, fn](pv::Event&) { fn(*raw); }).detach();
}

std::string hex(uint32_t colour) {
    // Room for six digits and the terminator. The mask drops the top byte, so the text never grows
    // longer, and small values keep their zeros: 0x0000FF gives "0000ff".
    char text[8];
    std::snprintf(text, sizeof text, "%06x", colour & 0xFFFFFF);
    return text;
}

} // namespace

void SceneControls::add(DialogBase& dialog, SceneLog& log) {
    ContainerBase& content = dialog.content();

    auto tick = std::make_shared<TickboxControl>(200, "Loop");
    onEvent(tick, pv::Event::CHANGE, [&log](TickboxControl& c) { log.line(std::string("tickbox:") + (c.value() ? "true" : "false")); });
    content.addChildPos(tick, 0, 70);

    auto combo = std::make_shared<ComboBoxControl>(
        std::vector<ComboItem>{std::string("small"), std::string("medium"), std::string("large")}, "Size", 300,
        std::string("small"), 120);
    onEvent(combo, pv::Event::CHANGE, [&log](ComboBoxControl& c) { log.line("combo:" + ComboBoxControl::textOf(c.value())); });
    content.addChildPos(combo, 0, 110);

    auto spinner = std::make_shared<SpinnerControl>(0, 30, "Frame rate", 300, 0, 1, " fps", 12, -1, true, 120);
    // Logs the text on show and not the bare number, so the line follows the control's own
    // formatting.
    onEvent(spinner, pv::Event::CHANGE, [&log](SpinnerControl& c) { log.line("spinner:" + c.valueText().text()); });
    content.addChildPos(spinner, 0, 150);

    auto slider = std::make_shared<SliderControl>(0, 1, 0, 200);
    onEvent(slider, pv::Event::CHANGE, [&log](SliderControl& c) { log.line("slider:" + pv::numberToString(c.value())); });
    content.addChildPos(slider, 0, 200);

    auto colour = std::make_shared<ColourPickerControl>(0x3366CC, 150, "Paper");
    onEvent(colour, pv::Event::CHANGE, [&log](ColourPickerControl& c) { log.line("colour:" + hex(c.value())); });
    content.addChildPos(colour, 340, 70);

    auto row = std::make_shared<TextSwitchCollection>(std::vector<std::string>{"Draw", "Move in", "Morph"}, 240);
    onEvent(row, pv::Event::CHANGE, [&log](TextSwitchCollection& c) { log.line("switch:" + std::to_string(c.selectedIndex())); });
    content.addChildPos(row, 340, 110);

    auto zoom = std::make_shared<PageZoomControls>(0.01, 25, 0.1, 1, 0.05, 30);
    // Zoom steps and moves share the change event, so the line carries both. From the start, a
    // step in gives "zoom:110% at 0,0" and a press on the up button "zoom:100% at 0,-10".
    onEvent(zoom, pv::Event::CHANGE, [&log](PageZoomControls& c) {
        log.line("zoom:" + c.zoomText().text() + " at " + pv::numberToString(c.position().x) + "," +
                 pv::numberToString(c.position().y));
    });
    // Zoom to fit comes as an event of its own without a change event, so it needs its own
    // listener.
    onEvent(zoom, PageZoomControls::ZOOM_TO_FIT, [&log](PageZoomControls&) { log.line("zoom-to-fit"); });
    content.addChildPos(zoom, 340, 160);
}

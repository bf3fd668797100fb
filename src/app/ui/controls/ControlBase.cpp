/*
 * Switches a control's pointer handling and opacity together, and keeps exceptions of press
 * functions from reaching the caller. The two are independent: runPress is static and does not
 * test the enabled flag.
 */
#include "app/ui/controls/ControlBase.h"

#include "app/utilities/SupportLog.h"

#include <exception>

void ControlBase::setEnabled(bool on) {
    enabled_ = on;
    setMouseEnabled(on);
    setMouseChildren(on);
    setAlpha(on ? 1 : 0.33);
}

void ControlBase::runPress(const PressFunction& fn, pv::MouseEvent* event, const std::string& className) {
    if (!fn) return;
    try {
        fn(event);
    } catch (const std::exception& e) {
        SupportLog::report(LogSource::ofClass(className), std::string("press function failed: ") + e.what(), 4);
    } catch (...) {
        SupportLog::report(LogSource::ofClass(className), "press function failed", 4);
    }
}

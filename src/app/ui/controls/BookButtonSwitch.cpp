/*
 * Holds one button per icon and keeps only the current one as a child. A press on it goes through
 * advance, which selects the next button and then dispatches the change event, so listeners
 * already read the new value.
 */
#include "app/ui/controls/BookButtonSwitch.h"

#include "app/utilities/SupportLog.h"
#include "platform/core/Event.h"

BookButtonSwitch::BookButtonSwitch(const std::vector<IconClass>& icons, bool small, std::string hintMessageID) {
    for (const auto& ic : icons)
        buttons_.push_back(
            std::make_shared<BookButton>(ic, true, [this](pv::MouseEvent*) { advance(); }, small, -1, hintMessageID));
    if (buttons_.empty())
        SupportLog::report(LogSource::ofClass("ui.controls::BookButtonSwitch"), "a switch without icons shows nothing", 2);
    setValue(0);
}

void BookButtonSwitch::setValue(int v) {
    int n = int(buttons_.size());
    if (n == 0) {
        value_ = 0;
        return;
    }
    // Not a modulo: with 3 icons, -1 and -5 both give 2, and 3 and 7 both give 0.
    if (v < 0) v = n - 1;
    if (v >= n) v = 0;
    value_ = v;
    removeChildren();
    addChild(buttons_[v]);
}

void BookButtonSwitch::advance() {
    setValue(value_ + 1);
    dispatchEvent(pv::Event(pv::Event::CHANGE));
}

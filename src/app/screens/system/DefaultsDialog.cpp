/*
 * Edits the program-wide defaults through four spinners that start from the current DrawGlobals
 * values. Changes stay in the spinners until the tick runs store, which writes all four back and
 * then announces them on the bus. Two toolbar buttons work apart from this: one opens the account
 * page, the other clears the image favourites after a confirmation.
 */
#include "app/screens/system/DefaultsDialog.h"

#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/GoogleLog.h"
#include "app/images/ImageFavourites.h"
#include "app/regionalise/GetText.h"
#include "app/screens/system/InstantDialog.h"
#include "app/ui/controls/SpinnerControl.h"
#include "app/ui/controls/TextButton.h"
#include "app/ui/controls/Toolbar.h"
#include "platform/core/EventLoop.h"
#include "platform/shell/SystemBrowser.h"

namespace {

constexpr double kValueWidth = 120;
constexpr double kGap = 10;

} // namespace

DefaultsDialog::DefaultsDialog()
    : DialogBase(IconSettings, true, true, DIALOG_WIDTH, DIALOG_HEIGHT, false, 20, false, true,
                 "screens.system::DefaultsDialog") {
    topText(GetText::message("defaultsdialog_defaults_dialog_title"));
    const std::string secs = " " + GetText::message("defaultsdialog_default_secs");
    // Fixes what the four spinners share, such as control and value width, so each call gives only
    // its range, label key, decimals, step, unit and start value.
    auto spinner = [](double min, double max, const char* key, int decimals, double step, const std::string& unit,
                      double start) {
        return std::make_shared<SpinnerControl>(min, max, GetText::message(key), CONTROL_WIDTH, decimals, step, unit,
                                                start, -1, true, kValueWidth);
    };
    autoSave = spinner(0, 30, "defaultsdialog_default_auto_save", 0, 1,
                       "m" + GetText::message("defaultsdialog_default_mins"), DrawGlobals::defaultAutosaveTiming);
    // The global is in milliseconds and the spinner in seconds: 1500 shows as 1.5, and store
    // multiplies by 1000 again. The pause and the longest drawing time are in seconds on both
    // sides.
    timeTransition = spinner(0, 60, "defaultsdialog_default_transition", 1, 0.5, secs,
                             DrawGlobals::defaultTransitionTime / 1000);
    timePause = spinner(0, 60, "defaultsdialog_default_pause", 1, 0.5, secs, DrawGlobals::defaultPauseTime);
    // At least 1: a 0 would hold for the run and read back as 1 at the next start.
    timeMaxDraw = spinner(1, 60, "defaultsdialog_default_max_draw", 1, 1, secs, DrawGlobals::defaultMaxDrawTime);
    double y = 0;
    // Stacks the spinners by their real heights with a gap of 10 after each: if each were 30 high,
    // they would sit at 0, 40, 80 and 120.
    for (const auto& s : {autoSave, timeTransition, timePause, timeMaxDraw}) {
        content().addChildPos(s, 0, y);
        y += s->height() + kGap;
    }

    account_ = std::make_shared<TextButton>(
        GetText::message("defaultsdialog_accountpage"),
        [](pv::MouseEvent*) {
            GoogleLog::logEvent("url", "account", "settings");
            pv::SystemBrowser::of(pv::EventLoop::current()).open(DrawGlobals::URL_ACCOUNT);
        },
        true, 6, 190);
    clearRecent_ = std::make_shared<TextButton>(GetText::message("defaultsdialog_clear_favourites"),
                                                [this](pv::MouseEvent*) { askClearRecent(); }, true, 6, 190);
    if (toolbarBottom) {
        toolbarBottom->addChildAligned(account_, Alignment::ALIGN_LEFT);
        toolbarBottom->addChildAligned(clearRecent_, Alignment::ALIGN_LEFT);
    }
    addCross();
    addTick([this](pv::MouseEvent*) { store(); }, true);
}

// The message goes out last, so a listener that reads the globals finds all four new values.
void DefaultsDialog::store() {
    DrawGlobals::defaultAutosaveTiming = int(autoSave->value());
    DrawGlobals::defaultTransitionTime = timeTransition->value() * 1000;
    DrawGlobals::defaultMaxDrawTime = timeMaxDraw->value();
    DrawGlobals::defaultPauseTime = timePause->value();
    VantrelBus::tell(MSG_DEFAULTS_CHANGED);
}

// Nothing is deleted here: the favourites are opened and emptied only in the handler given to the
// confirmation dialog. The handler captures nothing, so it does not depend on this dialog still
// being open.
void DefaultsDialog::askClearRecent() {
    InstantDialog::show(GetText::message("browseimages_clear_history_dialog_title"),
                        GetText::message("browseimages_clear_history_dialog_text"), true, true, [](pv::MouseEvent*) {
                            ImageFavourites favourites;
                            favourites.deleteAll();
                        });
}

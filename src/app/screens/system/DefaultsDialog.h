#pragma once
#include "app/ui/dialogs/DialogBase.h"

#include <memory>

class SpinnerControl;
class TextButton;

// The user's defaults: autosave interval, transition, pause and longest
// draw time of new elements. The tick stores them and tells
// MSG_DEFAULTS_CHANGED; the main controller writes the settings file.
class DefaultsDialog : public DialogBase {
public:
    static constexpr const char* MSG_DEFAULTS_CHANGED = "defaults_changed";
    static constexpr double DIALOG_WIDTH = 400;
    static constexpr double DIALOG_HEIGHT = 335;
    static constexpr double CONTROL_WIDTH = 360;

    DefaultsDialog();

    std::shared_ptr<SpinnerControl> autoSave, timeTransition, timePause, timeMaxDraw;
    TextButton& accountButton() { return *account_; }
    TextButton& clearRecentButton() { return *clearRecent_; }

private:
    void store();
    void askClearRecent();

    std::shared_ptr<TextButton> account_, clearRecent_;
};

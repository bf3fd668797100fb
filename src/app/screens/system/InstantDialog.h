#pragma once
#include "app/ui/controls/ControlBase.h"

#include <memory>
#include <string>

class DialogBase;

// The message box: a title, a text and a tick, a cross or both, put
// straight on the display root above every screen. Any number may be open.
class InstantDialog {
public:
    InstantDialog() = delete;
    static constexpr double DIALOG_WIDTH = 480;
    static constexpr double DIALOG_HEIGHT = 190;

    // Returns the box (callers need not keep it).
    static std::shared_ptr<DialogBase> show(const std::string& title, const std::string& text, bool tick, bool cross,
                                            PressFunction tickFunction = {}, PressFunction crossFunction = {},
                                            const std::string& extraLabel = "", PressFunction extraFunction = {});

    // Adds a dialog to the display root at the size of the logical screen,
    // scaled by the UI scale factor. False without a display root.
    static bool showOnDisplayRoot(const std::shared_ptr<DialogBase>& dialog);
};

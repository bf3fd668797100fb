#pragma once
#include "app/ui/controls/ControlBase.h"
#include "app/ui/defines/IconClass.h"

#include <functional>
#include <memory>
#include <string>

class DialogBase;
class PowerInput;

// Asks for one line of text, on the display root above every screen. The
// tick answers with the trimmed text when it is not empty; the cross cancels.
// The open dialog, its input and its answer function are kept from show
// until that dialog leaves the display; each dialog answers with its own.
class InputDialog {
public:
    using AnswerFunction = std::function<void(const std::string&)>;
    InputDialog() = delete;
    static constexpr double DIALOG_WIDTH = 440;
    static constexpr double DIALOG_HEIGHT = 190;

    static std::shared_ptr<DialogBase> show(IconClass icon, const std::string& title, const std::string& prompt,
                                            const std::string& initialText, AnswerFunction answer = {},
                                            PressFunction cancel = {}, double width = -1);

    // The open input dialog's members (null or empty when none is open).
    static std::shared_ptr<DialogBase> dialog();
    static std::shared_ptr<PowerInput> input();
    static AnswerFunction answerFunction();
};

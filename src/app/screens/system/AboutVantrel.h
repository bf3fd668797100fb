#pragma once
#include "app/ui/dialogs/DialogBase.h"

#include <memory>

class TextButton;

// Names the product and its version and leads to the help site, the
// support report and the feedback form (both opened full size inside it).
class AboutVantrel : public DialogBase {
public:
    static constexpr double DIALOG_WIDTH = 520;
    static constexpr double DIALOG_HEIGHT = 390;

    AboutVantrel();

    TextButton& helpButton() { return *help_; }
    TextButton& logButton() { return *log_; }
    TextButton& feedbackButton() { return *feedback_; }
    // The last dialog opened inside (null before any).
    DialogBase* inner() { return inner_.get(); }

private:
    void openInside(std::shared_ptr<DialogBase> dialog);

    std::shared_ptr<TextButton> help_, log_, feedback_;
    std::shared_ptr<DialogBase> inner_;
};

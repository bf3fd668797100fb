/*
 * Builds a one-line text dialog around a PowerInput and publishes it in the current ToolkitState
 * for the accessors at the end. The tick handler trims the text, passes it to the answer function
 * and hides the dialog. The dialog and input are kept there as weak references, so the state does
 * not keep them alive, and a removal listener clears the entries if they still belong to that
 * dialog.
 */
#include "app/screens/system/InputDialog.h"

#include "app/screens/system/InstantDialog.h"
#include "app/ui/controls/text/PowerInput.h"
#include "app/ui/dialogs/DialogBase.h"
#include "app/ui/utilities/ToolkitState.h"

namespace {

// Cuts from the first to the last non-blank character: " \tAda \n" gives b = 2 and a last index of
// 4, so 3 characters, "Ada". Text made of blanks alone gives an empty string.
std::string trimmed(const std::string& s) {
    const char* blanks = " \t\r\n\f";
    auto b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

} // namespace

std::shared_ptr<DialogBase> InputDialog::show(IconClass icon, const std::string& title, const std::string& prompt,
                                              const std::string& initialText, AnswerFunction answer,
                                              PressFunction cancel, double width) {
    auto d = std::make_shared<DialogBase>(icon, true, true, width > 0 ? width : DIALOG_WIDTH, DIALOG_HEIGHT);
    auto input = std::make_shared<PowerInput>(prompt, initialText);
    d->topText(title);
    d->addCross(std::move(cancel));
    // The tick answers through this dialog's own input and function, never
    // through whatever another input dialog has put in the statics since.
    std::weak_ptr<DialogBase> weakDialog = d;
    std::weak_ptr<PowerInput> weakInput = input;
    d->addTick(
        [weakDialog, weakInput, answer](pv::MouseEvent*) {
            auto dialog = weakDialog.lock();
            auto field = weakInput.lock();
            if (!dialog || !field) return;
            std::string text = trimmed(field->text());
            // Returning before the answer and the hide leaves the dialog open for another try.
            if (text.empty()) return;
            if (answer) answer(text);
            dialog->hide();
        },
        false);
    d->addContentChild(input, Alignment::ALIGN_TOP);

    auto& state = ToolkitState::current();
    state.inputDialog = d;
    state.inputDialogInput = input;
    state.inputDialogAnswer = answer;
    DialogBase* raw = d.get();
    auto cleared = d->addEventListener(pv::Event::REMOVED_FROM_STAGE, [raw](pv::Event& e) {
        // Removals of other objects, such as children, are passed over. The raw pointer is just
        // compared here, never dereferenced.
        if (e.target() != raw) return;
        auto& s = ToolkitState::current();
        if (s.inputDialog.lock().get() != raw) return; // a later dialog owns the statics now
        s.inputDialog.reset();
        s.inputDialogInput.reset();
        s.inputDialogAnswer = nullptr;
    });
    cleared.detach(); // lives as long as the dialog
    InstantDialog::showOnDisplayRoot(d);
    return d;
}

std::shared_ptr<DialogBase> InputDialog::dialog() { return ToolkitState::current().inputDialog.lock(); }
std::shared_ptr<PowerInput> InputDialog::input() { return ToolkitState::current().inputDialogInput.lock(); }
InputDialog::AnswerFunction InputDialog::answerFunction() { return ToolkitState::current().inputDialogAnswer; }

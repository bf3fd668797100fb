#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DialogBase;
class ContainerBase;
class PowerInput;
namespace pv {
class EventLoop;
}

// The toolkit's run-wide state, one per event loop (EventLoop::service),
// so that every test's loop starts clean: the open dialogs, the progress
// overlay, and the open input dialog's members.
class ToolkitState {
public:
    explicit ToolkitState(pv::EventLoop&) {}
    // The current loop's state.
    static ToolkitState& current();

    // Every screen and dialog from its construction until its hiding ends, oldest first.
    std::vector<DialogBase*> dialogsOpen;

    // The progress overlay, once made.
    std::shared_ptr<ContainerBase> progressOverlay;
    bool progressFadingIn = false;

    // The open input dialog, its text input and the function to call with the answer.
    std::weak_ptr<DialogBase> inputDialog;
    std::weak_ptr<PowerInput> inputDialogInput;
    std::function<void(const std::string&)> inputDialogAnswer;
};

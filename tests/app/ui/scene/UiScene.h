#pragma once
#include <memory>

class ContainerBase;
class DialogBase;
class SceneLog;
namespace pv {
class Stage;
}

// The toolkit scene of the real-window test: a root view holding the
// progress overlay and a dialog with title, status, tick, cross, a search
// box, the controls of SceneControls and a busy button.
class UiScene {
public:
    // Builds the scene on the stage (which must be the display root).
    UiScene(pv::Stage& stage, SceneLog& log);

    std::shared_ptr<ContainerBase> root;
    std::shared_ptr<DialogBase> dialog;
};

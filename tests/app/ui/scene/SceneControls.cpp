#include "SceneControls.h"

#include "SceneLog.h"
#include "app/ui/dialogs/DialogBase.h"

void SceneControls::add(DialogBase& /*dialog*/, SceneLog& /*log*/) {
    // Each control: made here, added with dialog.addContentChild, its
    // callbacks writing one log line each ("<control>:<value>").
}

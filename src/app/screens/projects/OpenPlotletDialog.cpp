/*
 * Its tick writes the folder picked in the base dialog into the shared project first, so the
 * message on the bus carries the choice.
 */
#include "app/screens/projects/OpenPlotletDialog.h"

#include "app/bus/VantrelBus.h"

OpenPlotletDialog::OpenPlotletDialog(std::shared_ptr<SelectProject> project_)
    : ProjectBaseDialog("Open plotlet", std::move(project_), true, false, "screens.projects::OpenPlotletDialog") {
    addTick(
        [this](pv::MouseEvent*) {
            if (folderName) project->selectedFolder = chosenFolder();
            VantrelBus::tell(MSG_OPEN_PLOTLET, project);
        },
        true);
}

/*
 * Saves a canvas to the local store and tells the outcome on the bus. The tick runs confirm, which
 * checks the name, asks before replacing another project, and goes on to finish; the cloud button
 * runs saveOnline, which writes when needed and leaves the upload message to the base class. Both
 * paths write through commonSave, which puts the canvas's names back on failure and updates the
 * project on success. The canvas is held by reference and must outlive the dialog.
 */
#include "app/screens/projects/SavePlotletDialog.h"

#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/DrawingData.h"
#include "app/drawing/ProjectCanvas.h"
#include "app/regionalise/GetText.h"
#include "app/screens/projects/BrowseProjects.h"
#include "app/screens/system/InstantDialog.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/ComboBoxControl.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/controls/text/PowerInput.h"
#include "app/utilities/SupportLog.h"
#include "platform/display/ImageDecoder.h"

#include <cctype>
#include <exception>

namespace {

const LogSource& source() {
    static const LogSource s = LogSource::ofClass("screens.projects::SavePlotletDialog");
    return s;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// For "  a b " the first kept index is 2 and the last is 4, so 4 - 2 + 1 = 3 characters remain: "a
// b". Text of blanks alone gives "".
std::string trimmed(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::shared_ptr<SelectProject> projectOf(ProjectCanvas& canvas) {
    std::shared_ptr<pv::BitmapData> picture;
    try {
        picture = pv::ImageDecoder::decode(canvas.takeThumbnailSnapshot()).bitmap;
    } catch (const std::exception& e) {
        // A failed picture must not stop the save: the project simply goes on without one.
        SupportLog::report(source(), std::string("no canvas picture: ") + e.what(), 2);
    }
    return std::make_shared<SelectProject>("", canvas.drawingName(), "", canvas.folderName(), canvas.uniqueID(), true,
                                           std::move(picture));
}

} // namespace

SavePlotletDialog::SavePlotletDialog(ProjectCanvas& canvas, const std::string& title, const std::string& closeMessage,
                                     bool exitForm)
    : ProjectBaseDialog(title.empty() ? GetText::message("saveplotletdialog_title") : title, projectOf(canvas), false,
                        true, "screens.projects::SavePlotletDialog"),
      canvas_(canvas), closeMessage_(closeMessage.empty() ? MSG_SAVED_PLOTLET : closeMessage) {
    addTick([this](pv::MouseEvent*) { confirm(); }, false);
    // What follows is for the exit form alone, and needs the toolbar to put its controls on.
    if (!exitForm || !toolbarBottom) return;
    for (auto& child : toolbarBottom->children()) {
        auto button = std::dynamic_pointer_cast<BookButton>(child);
        // Tick and cross stay. The rest is hidden, the cloud button included, and so is a child
        // that is no BookButton, since the cast then gives null.
        if (button && (button->iconClass() == IconTick || button->iconClass() == IconCross)) continue;
        child->setVisible(false);
    }
    if (progressStrip()) progressStrip()->setVisible(false);
    back_ = std::make_shared<BookButton>(IconBack, true, [this](pv::MouseEvent*) {
        if (hiding()) return;
        // Leaving unsaved tells the same message as a save, so the receiver goes on in both cases.
        VantrelBus::tell(closeMessage_, project);
        hide();
    });
    exitText_ = std::make_shared<BookText>(16, 0x474747);
    exitText_->setSelectable(false);
    exitText_->setText(GetText::message("saveplotletdialog_exit_no_save"));
    // Added after the loop above, which would otherwise hide them as well.
    toolbarBottom->addChildAligned(back_, Alignment::ALIGN_LEFT);
    toolbarBottom->addChildAligned(exitText_, Alignment::ALIGN_LEFT);
}

std::string SavePlotletDialog::checkedName() {
    std::string name = trimmed(plotletName->text());
    // This also clears an earlier error once the name holds more than blanks.
    plotletName->setError(name.empty());
    return name;
}

void SavePlotletDialog::confirm() {
    if (hiding()) return;
    const std::string name = checkedName();
    if (name.empty()) return;
    if (!DrawingData::plotletNameInUse(name, canvas_.uniqueID())) {
        finish(false, name);
        return;
    }
    std::weak_ptr<const void> alive = lifeToken();
    InstantDialog::show(GetText::message("saveplotletdialog_overwrite_title"),
                        GetText::message("saveplotletdialog_overwrite_message") + " \"" + name + "\"?", true, true,
                        [this, alive, name](pv::MouseEvent*) {
                            // The question may be answered after this dialog has gone. The token
                            // is tested first, because hiding() needs a live object.
                            if (!alive.expired() && !hiding()) finish(true, name);
                        });
}

void SavePlotletDialog::finish(bool removeOthers, const std::string& name) {
    // After a failed write the dialog stays open with nothing removed and nothing told, so the
    // user can try again.
    if (!commonSave()) return;
    // Only once this project is safely written may the one it replaces go.
    if (removeOthers) DrawingData::deleteIfNameInUse(name, canvas_.uniqueID());
    VantrelBus::tell(closeMessage_, project);
    hide();
}

bool SavePlotletDialog::commonSave() {
    const std::string name = checkedName();
    if (name.empty()) return false;
    // Both names are read before the canvas is changed: the catch restores them, and the copy
    // below is asked for under the old folder.
    const std::string oldName = canvas_.drawingName(), oldFolderRaw = canvas_.folderName();
    const std::string oldFolder = trimmed(oldFolderRaw);
    std::string folder = lower(chosenFolder());
    // The chooser's entry for no folder is kept as an empty name. Other names are kept in lower
    // case, so an added "BOATS" becomes "boats".
    if (folder == BrowseProjects::FOLDER_NONE_NAME) folder.clear();
    const std::string typed = plotletName->text();
    try {
        canvas_.setFolderName(folder);
        const std::string previous = trimmed(oldName);
        // A change of name first has the project copied under its old name. Going from "Boat" to
        // "Ship" does this; "Boat" to " boat" does not, as case and outer blanks are ignored, and
        // neither does a canvas that had no name.
        if (!previous.empty() && lower(previous) != lower(name))
            DrawingData::makeNewCopyOf(canvas_.uniqueID(), previous, oldFolder);
        DrawingData::saveDrawingXMLToFile(canvas_, typed);
    } catch (const std::exception& e) {
        canvas_.setDrawingName(oldName);
        canvas_.setFolderName(oldFolderRaw);
        SupportLog::report(source(), std::string("the project could not be saved: ") + e.what(), 4);
        InstantDialog::show(GetText::message("saveplotletdialog_failed_title"),
                            GetText::message("saveplotletdialog_failed_message"), false, true);
        return false;
    }
    // Reached after a successful write, so the project told on the bus matches what was stored.
    project->selectedFolder = folder;
    project->selectedTitle = typed;
    project->selectedUniqueID = canvas_.uniqueID();
    return true;
}

void SavePlotletDialog::saveOnline() {
    if (hiding()) return;
    if (checkedName().empty()) return;
    // A project never written has no file to export yet.
    const bool neverSaved = !DrawGlobals::docsPath(std::to_string(canvas_.uniqueID()) + ".drawing").exists();
    // An unchanged project with a file goes straight to the upload. If a needed write fails,
    // nothing is uploaded and the dialog stays open.
    if ((canvas_.changes() || neverSaved) && !commonSave()) return;
    ProjectBaseDialog::saveOnline();
}

/*
 * Builds the common body of the project dialogs around one shared SelectProject, so what is
 * written into it here is seen by its other holders. The constructor chooses the controls from the
 * project's state: a local one gets the folder row, and the cloud button too when there is a
 * connection and an online store. A press on cloud or bin tells the bus with the project as
 * payload and then hides the dialog. Folder names live in BrowseProjects::folders, outside the
 * dialog, so a name added here outlasts it.
 */
#include "app/screens/projects/ProjectBaseDialog.h"

#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/database/LoginManager.h"
#include "app/regionalise/GetText.h"
#include "app/screens/projects/BrowseProjects.h"
#include "app/screens/system/InputDialog.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/ComboBoxControl.h"
#include "app/ui/controls/text/PowerInput.h"
#include "app/utilities/SupportLog.h"
#include "platform/display/Bitmap.h"
#include "platform/display/ImageDecoder.h"
#include "platform/io/FileUrl.h"

#include <algorithm>
#include <cctype>

namespace {

// The cast is needed because std::tolower is undefined for negative values, which a signed char
// holds for bytes above 127.
std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A card that never loaded its picture leaves the project without one:
// the thumbnail file beside the project file stands in.
std::shared_ptr<pv::BitmapData> thumbnailFileOf(const SelectProject& p) {
    if (!p.isLocal || p.selectedURL.empty()) return nullptr;
    std::string name = DrawGlobals::fileNameFromURL(p.selectedURL);
    // A URL name can hold escapes: "My%20Boat" is looked up as "My Boat.thumb". If decoding gives
    // nothing, the raw name is used.
    if (auto decoded = pv::FileUrl::percentDecode(name)) name = *decoded;
    if (name.empty()) return nullptr;
    FilePro file = DrawGlobals::docsPath(name + ".thumb");
    if (!file.exists()) return nullptr;
    auto result = pv::ImageDecoder::decodeFile(file.file().string());
    return result.bitmap;
}

} // namespace

// A null project is replaced by an empty one, so the controls and button handlers can use it
// without a check.
ProjectBaseDialog::ProjectBaseDialog(const std::string& title, std::shared_ptr<SelectProject> project_,
                                     bool binButton, bool nameEditable, std::string className)
    : DialogBase(IconProject, true, true, DIALOG_WIDTH, DIALOG_HEIGHT, false, 20, false, true, std::move(className)),
      project(project_ ? std::move(project_) : std::make_shared<SelectProject>()) {
    topText(title);
    if (!project->thumbnail) project->thumbnail = thumbnailFileOf(*project);
    if (project->thumbnail) {
        backdrop_ = pv::Bitmap::create(project->thumbnail, true);
        backdrop_->setAlpha(0.33);
        // The picture covers the whole panel, so it must not take the mouse from the controls.
        backdrop_->setMouseEnabled(false);
        // The min keeps the index in range: 0 for a panel with no children, otherwise 1, just
        // above the first child.
        panel().addChildAt(backdrop_, std::min(1, panel().numChildren()));
        backdrop_->setWidth(panel().width());
        backdrop_->setHeight(panel().height());
    }

    plotletName = std::make_shared<PowerInput>(GetText::message("projectbasedialog_default_plotlet_name"),
                                               project->selectedTitle);
    plotletName->setBackingAlpha(0.7);
    plotletName->setEditable(nameEditable);
    addContentChild(plotletName, Alignment::ALIGN_TOP);

    if (project->isLocal) {
        // Written into the project itself, so a project without a folder shows the chooser's
        // "none" entry instead of a blank.
        if (project->selectedFolder.empty()) project->selectedFolder = BrowseProjects::FOLDER_NONE_NAME;
        auto& list = BrowseProjects::folders;
        std::vector<ComboItem> choices(list.begin(), list.end());
        // The chooser gives up one button side of the row's width, which is where the add button
        // is placed below.
        folderName = std::make_shared<ComboBoxControl>(choices, "", PowerInput::CONTROL_TOTAL_WIDTH - BookButton::SIDE,
                                                       ComboItem(std::string()), -1, ComboBoxControl::RenderFunction{},
                                                       " folder");
        folderName->setValue(lower(project->selectedFolder));
        addFolder_ = std::make_shared<BookButton>(IconFolderAdd, true, [this](pv::MouseEvent*) { askForFolder(); },
                                                  false, -1, "buttonhint_project_addfolder");
        auto row = std::make_shared<ContainerBase>();
        row->setWidth(PowerInput::CONTROL_TOTAL_WIDTH);
        row->setHeight(BookButton::SIDE);
        row->addChildPos(folderName, 0, (BookButton::SIDE - folderName->height()) / 2);
        row->addChildPos(addFolder_, PowerInput::CONTROL_TOTAL_WIDTH - BookButton::SIDE, 0);
        addContentChild(row, Alignment::ALIGN_TOP);
        if (DrawGlobals::connection && !LoginManager::noOnlineStore) {
            cloud_ = std::make_shared<BookButton>(IconCloud, true, [this](pv::MouseEvent*) { saveOnline(); }, false, -1,
                                                  "buttonhint_project_savecloud");
            addBottomButton(cloud_, Alignment::ALIGN_LEFT);
        }
    }
    if (binButton) {
        bin_ = std::make_shared<BookButton>(IconBin, true, [this](pv::MouseEvent*) {
            // Once the dialog is closing a further press is ignored, so the deletion is told once.
            if (hiding()) return;
            VantrelBus::tell(MSG_DELETE_PLOTLET, project);
            hide();
        }, false, -1, "buttonhint_project_delete");
        addBottomButton(bin_, Alignment::ALIGN_LEFT);
    }
    addCross();
}

ProjectBaseDialog::~ProjectBaseDialog() = default;

std::string ProjectBaseDialog::chosenFolder() const {
    if (!folderName) return "";
    return ComboBoxControl::textOf(folderName->value());
}

// The input dialog can outlive this one, so its callback tests the life token before it touches
// this.
void ProjectBaseDialog::askForFolder() {
    InputDialog::show(IconAdd, GetText::message("projectbasedialog_add_folder_title"),
                      GetText::message("projectbasedialog_add_folder_text"), "",
                      [this, alive = lifeToken()](const std::string& typed) {
                          if (!alive.expired()) addFolderName(typed);
                      });
}

// Names are compared in upper case, so case never makes a second entry. With "base" in the list,
// typing "Base" gives "BASE", which is known: nothing is added and "base" is chosen. A new "boats"
// is added and chosen as "BOATS".
void ProjectBaseDialog::addFolderName(const std::string& typed) {
    if (!folderName || typed.empty()) return;
    const std::string name = upper(typed);
    auto& list = BrowseProjects::folders;
    const bool known = std::any_of(list.begin(), list.end(), [&](const std::string& f) { return upper(f) == name; });
    if (!known) list.push_back(name);
    // The chooser was filled from a copy of the list, so it has to be refilled before a new name
    // can be chosen from it.
    folderName->dataProvider.assign(list.begin(), list.end());
    // A name known in lower case is chosen as the list holds it.
    auto it = std::find_if(list.begin(), list.end(), [&](const std::string& f) { return upper(f) == name; });
    // The search cannot fail: the name was either known or has just been added.
    folderName->setValue(*it);
}

void ProjectBaseDialog::saveOnline() {
    // The connection is tested again, as it may have gone since the button was made.
    if (hiding() || !DrawGlobals::connection) return;
    project->selectedTitle = plotletName->text();
    VantrelBus::tell(MSG_SAVE_UPLOAD_ONLINE, project);
    hide();
}

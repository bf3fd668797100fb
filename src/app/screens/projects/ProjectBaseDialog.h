#pragma once
#include "app/dataStore/SelectProject.h"
#include "app/ui/dialogs/DialogBase.h"

#include <memory>
#include <string>

class BookButton;
class ComboBoxControl;
class PowerInput;
namespace pv {
class Bitmap;
}

// What the open and save dialogs share: the project's name, for a local
// project its folder (with an add-folder button and, online, a cloud
// button), an optional bin and a cross. They tell bus messages whose
// payload is the dialog's project (a std::shared_ptr<SelectProject>).
class ProjectBaseDialog : public DialogBase {
public:
    static constexpr const char* MSG_SAVE_UPLOAD_ONLINE = "msg_save_upload_online";
    static constexpr const char* MSG_DELETE_PLOTLET = "msg_delete_plotlet";
    static constexpr double DIALOG_WIDTH = 380;
    static constexpr double DIALOG_HEIGHT = 295;

    ProjectBaseDialog(const std::string& title, std::shared_ptr<SelectProject> project, bool binButton,
                      bool nameEditable = true, std::string className = "screens.projects::ProjectBaseDialog");
    ~ProjectBaseDialog() override;

    std::shared_ptr<SelectProject> project;
    std::shared_ptr<PowerInput> plotletName;
    // Null for an online project.
    std::shared_ptr<ComboBoxControl> folderName;

    BookButton* addFolderButton() const { return addFolder_.get(); }
    BookButton* cloudButton() const { return cloud_.get(); }
    BookButton* binButton() const { return bin_.get(); }
    pv::Bitmap* backdrop() const { return backdrop_.get(); }

    // The folder chooser's value as the project keeps it: a lower-case
    // name, an added upper-case one, or "base".
    std::string chosenFolder() const;
    // Adds a folder name (put in upper case) to the shared list unless it
    // holds it, and chooses it.
    void addFolderName(const std::string& typed);

protected:
    virtual void saveOnline();

private:
    void askForFolder();

    std::shared_ptr<BookButton> addFolder_, cloud_, bin_;
    std::shared_ptr<pv::Bitmap> backdrop_;
};

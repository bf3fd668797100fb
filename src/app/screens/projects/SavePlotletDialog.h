#pragma once
#include "app/screens/projects/ProjectBaseDialog.h"

#include <memory>
#include <string>

class BookButton;
class BookText;
class ProjectCanvas;

// Saves the canvas under the typed name and the chosen folder, asking
// first when another project has that name. In the exit form its back
// button leaves without saving; its tick saves, then tells the close message.
class SavePlotletDialog : public ProjectBaseDialog {
public:
    static constexpr const char* MSG_SAVED_PLOTLET = "msg_saved_plotlet";

    SavePlotletDialog(ProjectCanvas& canvas, const std::string& title = "", const std::string& closeMessage = "",
                      bool exitForm = false);

    const std::string& closeMessage() const { return closeMessage_; }
    BookButton* backButton() const { return back_.get(); }
    BookText* exitText() const { return exitText_.get(); }

protected:
    void saveOnline() override;

private:
    // The trimmed name, or "" after showing the input's error state.
    std::string checkedName();
    void confirm();
    void finish(bool removeOthers, const std::string& name);
    // False (with a message box) when the store could not write.
    bool commonSave();

    ProjectCanvas& canvas_;
    std::string closeMessage_;
    std::shared_ptr<BookButton> back_;
    std::shared_ptr<BookText> exitText_;
};

#pragma once
#include "app/ui/dialogs/DialogBase.h"

#include <memory>
#include <string>

class PowerInput;
class TextButton;

// The title filter of the projects screen: its tick tells the typed text
// (untrimmed), its clear button "", under MSG_APPLY_PROJECTS_FILTER.
class FilterProjectsDialog : public DialogBase {
public:
    static constexpr const char* MSG_APPLY_PROJECTS_FILTER = "MSG_APPLY_PROJECTS_FILTER";
    static constexpr double DIALOG_WIDTH = 600;
    static constexpr double DIALOG_HEIGHT = 200;

    explicit FilterProjectsDialog(const std::string& currentFilter);

    std::shared_ptr<PowerInput> filterInput;
    // Null while no filter is set.
    TextButton* clearButton() const { return clear_.get(); }

private:
    void apply(const std::string& text);

    std::shared_ptr<TextButton> clear_;
};

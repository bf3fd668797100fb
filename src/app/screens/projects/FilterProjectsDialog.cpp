/*
 * Lets the user edit the current title filter and sends the result over the bus. The tick and the
 * clear button both end in apply, which starts closing the dialog before it tells the text.
 */
#include "app/screens/projects/FilterProjectsDialog.h"

#include "app/bus/VantrelBus.h"
#include "app/regionalise/GetText.h"
#include "app/ui/controls/TextButton.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/PowerInput.h"

FilterProjectsDialog::FilterProjectsDialog(const std::string& currentFilter)
    : DialogBase(IconFilter, true, true, DIALOG_WIDTH, DIALOG_HEIGHT, false, 20, false, true,
                 "screens.projects::FilterProjectsDialog") {
    topText(GetText::message("browseprojects_filter_title"));
    filterInput = std::make_shared<PowerInput>(GetText::message("browseprojects_filter_inputprompt"), currentFilter);
    addContentChild(filterInput, Alignment::ALIGN_TOP);
    if (!currentFilter.empty() && toolbarBottom) {
        clear_ = std::make_shared<TextButton>(GetText::message("browseprojects_filter_clear"),
                                              [this](pv::MouseEvent*) { apply(""); }, true);
        toolbarBottom->addChildAligned(clear_, Alignment::ALIGN_LEFT);
    }
    addCross();
    // The input is read when the tick is pressed, so later typing is included.
    addTick([this](pv::MouseEvent*) { apply(filterInput->text()); }, false);
}

void FilterProjectsDialog::apply(const std::string& text) {
    // A press that arrives while the dialog is already closing is dropped, so it cannot tell a
    // second filter.
    if (hiding()) return;
    hide();
    VantrelBus::tell(MSG_APPLY_PROJECTS_FILTER, text);
}

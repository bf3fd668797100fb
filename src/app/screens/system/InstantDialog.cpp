/*
 * Assembles message boxes from a DialogBase, a wrapped label and optional buttons, then puts them
 * on the stage held by DrawGlobals. The display step is separate, so dialogs built elsewhere get
 * the same sizing and scaling.
 */
#include "app/screens/system/InstantDialog.h"

#include "app/DrawGlobals.h"
#include "app/ui/controls/TextButton.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/dialogs/DialogBase.h"
#include "platform/display/Stage.h"

std::shared_ptr<DialogBase> InstantDialog::show(const std::string& title, const std::string& text, bool tick,
                                                bool cross, PressFunction tickFunction, PressFunction crossFunction,
                                                const std::string& extraLabel, PressFunction extraFunction) {
    auto box = std::make_shared<DialogBase>(IconExclaim, true, true, DIALOG_WIDTH, DIALOG_HEIGHT);
    box->topText(title);
    if (cross) box->addCross(std::move(crossFunction));
    if (tick) box->addTick(std::move(tickFunction), true);
    auto label = std::make_shared<BookText>(16, 0x474747);
    label->setSelectable(false);
    label->setMultiline(true);
    label->setWordWrap(true);
    label->setText(text);
    box->addContentChild(label, Alignment::ALIGN_FULL);
    // The extra button needs both a label and a bottom toolbar; without either, its function is
    // dropped unused.
    if (!extraLabel.empty() && box->toolbarBottom)
        box->toolbarBottom->addChildAligned(std::make_shared<TextButton>(extraLabel, std::move(extraFunction)),
                                            Alignment::ALIGN_LEFT);
    showOnDisplayRoot(box);
    return box;
}

bool InstantDialog::showOnDisplayRoot(const std::shared_ptr<DialogBase>& dialog) {
    auto root = DrawGlobals::stage;
    if (!root) return false;
    root->addChild(dialog);
    double down = DrawGlobals::getScaleDown(), up = DrawGlobals::getScaleUp();
    // The size is set in logical units and then scaled up: with a stage 1000 wide, down 0.5 and up
    // 2, the dialog is 500 wide and covers 1000. The two factors must be reciprocal for it to fill
    // the stage.
    dialog->setWidth(root->stageWidth() * down);
    dialog->setHeight(root->stageHeight() * down);
    dialog->setScaleX(up);
    dialog->setScaleY(up);
    return true;
}

/*
 * Builds a centred column of logo and text lines above a row of buttons. Help goes to the system
 * browser, while the other two buttons create a dialog and pass it to openInside, which shows it
 * within this one and remembers it.
 */
#include "app/screens/system/AboutVantrel.h"

#include "app/DrawGlobals.h"
#include "app/dataStore/GoogleLog.h"
#include "app/regionalise/GetText.h"
#include "app/screens/system/EmailSupportLogDialog.h"
#include "app/screens/system/FeedbackDialog.h"
#include "app/ui/controls/BookClip.h"
#include "app/ui/controls/TextButton.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "platform/core/EventLoop.h"
#include "platform/shell/SystemBrowser.h"

AboutVantrel::AboutVantrel()
    : DialogBase(IconJustLogo, true, true, DIALOG_WIDTH, DIALOG_HEIGHT, false, 0, false, true,
                 "screens.system::AboutVantrel") {
    topText(GetText::message("aboutvantrel_title"));

    // The column is as wide as the dialog, and so is each text line, which lets centred text line
    // up with the logo.
    auto column = std::make_shared<ContainerBase>();
    column->setWidth(DIALOG_WIDTH);
    column->setHeight(200);
    auto logo = IconJustLogo.create();
    logo->setScaleX(2);
    logo->setScaleY(2);
    column->addChildAligned(logo, Alignment::ALIGN_TOP);
    // Each pair is a font size and its words, added from top to bottom in this order.
    const std::pair<double, std::string> lines[] = {
        {30, "Penvella"}, {16, DrawGlobals::APP_VERSION_NUMBER}, {14, DrawGlobals::DRAWING_VERSION_INFO}};
    for (auto& [size, words] : lines) {
        auto text = std::make_shared<BookText>(size, 0x474747);
        text->setSelectable(false);
        text->setWidth(DIALOG_WIDTH);
        text->align("center");
        text->setText(words);
        column->addChildAligned(text, Alignment::ALIGN_TOP);
    }
    addContentChild(column, Alignment::ALIGN_CENTER);

    help_ = std::make_shared<TextButton>(GetText::message("aboutvantrel_help_button"), [](pv::MouseEvent*) {
        GoogleLog::logEvent("url", "help", "About", 1);
        pv::SystemBrowser::of(pv::EventLoop::current()).open(DrawGlobals::URL_HELP);
    });
    log_ = std::make_shared<TextButton>(GetText::message("aboutvantrel_usagelog_button"), [this](pv::MouseEvent*) {
        openInside(std::make_shared<EmailSupportLogDialog>());
    });
    feedback_ = std::make_shared<TextButton>(GetText::message("aboutvantrel_feedback"), [this](pv::MouseEvent*) {
        openInside(std::make_shared<FeedbackDialog>("aboutvantrel_feedback_title", "aboutvantrel_feedback_question"));
    });
    // The buttons exist even without a bottom toolbar, so the accessors that dereference them stay
    // valid.
    if (toolbarBottom)
        for (auto& b : {help_, log_, feedback_}) toolbarBottom->addChildAligned(b, Alignment::ALIGN_LEFT);
    addCross();
}

// Holds only the latest dialog: opening another replaces the pointer that inner returns.
void AboutVantrel::openInside(std::shared_ptr<DialogBase> dialog) {
    inner_ = dialog;
    addChildFull(dialog);
}

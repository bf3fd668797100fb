/*
 * Lets the user read the support report in a scrollable, selectable field and mail it to support
 * through ServerData. The constructor fills the field and wires the buttons, send() starts one
 * call, and answered() takes every outcome, including the offline one that never reaches the
 * service. sending_ spans the time from call to answer, while sent_ is set by a success and never
 * reset; either one makes send() return at once.
 */
#include "app/screens/system/EmailSupportLogDialog.h"

#include "app/DrawGlobals.h"
#include "app/database/ServerData.h"
#include "app/regionalise/GetText.h"
#include "app/screens/system/InstantDialog.h"
#include "app/ui/controls/BookButton.h"
#include "platform/core/EventLoop.h"
#include "app/ui/controls/text/BookText.h"

#include <algorithm>

EmailSupportLogDialog::EmailSupportLogDialog()
    : SendUsDataScreen(IconJustLogo, true, true, DIALOG_WIDTH, DIALOG_HEIGHT, false, 20, false, true,
                       "screens.system::EmailSupportLogDialog") {
    topText(GetText::message("emailsupportlog_send_log"));
    text_ = std::make_shared<BookText>(14, 0x474747);
    text_->setMultiline(true);
    text_->setWordWrap(true);
    text_->setSelectable(true);
    text_->setWidth(380);
    text_->setHeight(340);
    // The report is taken once, here; send() reads it back from the field, so the text sent is the
    // text shown.
    text_->setText(systemInfo());
    addContentChild(text_, Alignment::ALIGN_FULL);
    addBottomButton(std::make_shared<BookButton>(IconMoveDown, true, [this](pv::MouseEvent*) {
                        // Clamped to the last position: from 95 with a maximum of 100, 95 + 20 =
                        // 115 becomes 100.
                        text_->setScrollV(std::min(text_->scrollV() + SCROLL_LINES, text_->maxScrollV()));
                    }),
                    Alignment::ALIGN_LEFT);
    addBottomButton(std::make_shared<BookButton>(IconMoveUp, true, [this](pv::MouseEvent*) {
                        // Scroll positions start at 1, so from 15 the result -5 becomes 1.
                        text_->setScrollV(std::max(text_->scrollV() - SCROLL_LINES, 1));
                    }),
                    Alignment::ALIGN_LEFT);
    addCross();
    send_ = std::make_shared<BookButton>(IconEmail, true, [this](pv::MouseEvent*) { send(); }, false, -1,
                                         "buttonhint_support_emaillog");
    addBottomButton(send_, Alignment::ALIGN_RIGHT);
}

EmailSupportLogDialog::~EmailSupportLogDialog() = default;

void EmailSupportLogDialog::send() {
    if (sent_ || sending_) return;
    if (!DrawGlobals::connection) {
        answered(false);
        return;
    }
    // Set before the call starts, so that answered() is what clears it, however soon the answer
    // comes.
    sending_ = true;
    // A fresh call object per send: the last one may have been the one that failed.
    listeners_.clear();
    pv::EventLoop::releaseLater(std::move(data_));
    data_ = ServerData::forOneAnswer(listeners_, [this](bool ok) { answered(ok); });
    data_->notifySupportOfError(text_->text());
}

void EmailSupportLogDialog::answered(bool ok) {
    // Cleared for both outcomes; after a failure the next press passes the guard in send().
    sending_ = false;
    if (!ok) {
        InstantDialog::show(GetText::message("emailsupportlog_failed_dialog_title"),
                            GetText::message("emailsupportlog_failed_dialog_text"), false, true);
        return;
    }
    sent_ = true;
    InstantDialog::show(GetText::message("emailsupportlog_success_dialog_title"),
                        GetText::message("emailsupportlog_success_dialog_text"), false, true);
    hide();
}

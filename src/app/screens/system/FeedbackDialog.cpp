/*
 * Asks one question, takes a typed answer and a rating, and submits them together with the system
 * report. send() checks the input and the connection before it starts a ServerData call, and
 * answered() handles the result of both the offline case and the real call. sending_ blocks a
 * second submission until the answer is in.
 */
#include "app/screens/system/FeedbackDialog.h"

#include "app/DrawGlobals.h"
#include "app/database/ServerData.h"
#include "app/regionalise/GetText.h"
#include "app/screens/system/InstantDialog.h"
#include "app/ui/controls/BookButton.h"
#include "platform/core/EventLoop.h"
#include "app/ui/controls/SpinnerControl.h"
#include "app/ui/controls/text/PowerInput.h"

#include <cmath>

FeedbackDialog::FeedbackDialog(const std::string& titleKey, const std::string& questionKey)
    : SendUsDataScreen(IconFeedback, true, true, DIALOG_WIDTH, DIALOG_HEIGHT, false, 20, false, true,
                       "screens.system::FeedbackDialog"),
      question_(GetText::message(questionKey)) {
    topText(GetText::message(titleKey));
    input_ = std::make_shared<PowerInput>(question_, "");
    addContentChild(input_, Alignment::ALIGN_TOP);
    rating_ = std::make_shared<SpinnerControl>(0, 10, GetText::message("feedback_rate_overall"), 460, 0, 1, " / 10", 5);
    content().addChildPos(rating_, 0, 70);
    addCross();
    send_ = std::make_shared<BookButton>(IconEmail, true, [this](pv::MouseEvent*) { send(); });
    addBottomButton(send_, Alignment::ALIGN_RIGHT);
}

FeedbackDialog::~FeedbackDialog() = default;

std::string FeedbackDialog::feedbackText(const std::string& question, const std::string& typed,
                                         const std::string& report) {
    // For the question "Why?" and the text "Good" this gives the heading line Feedback for "Why?",
    // then Good, a blank line and the report.
    return "Feedback for \"" + question + "\"\n" + typed + "\n\n" + report;
}

void FeedbackDialog::send() {
    if (sending_) return;
    // Only a text of length zero is refused; the error mark stays until a press finds some text.
    if (input_->text().empty()) {
        input_->setError(true);
        return;
    }
    input_->setError(false);
    if (!DrawGlobals::connection) {
        answered(false);
        return;
    }
    // From here until answered() further presses return early, which keeps them from clearing the
    // listeners of the running call.
    sending_ = true;
    // A fresh call object per send: the last one may have been the one that failed.
    listeners_.clear();
    pv::EventLoop::releaseLater(std::move(data_));
    data_ = ServerData::forOneAnswer(listeners_, [this](bool ok) { answered(ok); });
    // The report is collected at the moment of sending. The spinner's value is rounded to the
    // nearest whole number, halves away from zero, so 7.5 is sent as 8.
    data_->submitFeedback(feedbackText(question_, input_->text(), systemInfo()), int(std::lround(rating_->value())));
}

void FeedbackDialog::answered(bool ok) {
    sending_ = false;
    if (!ok) {
        InstantDialog::show(GetText::message("feedback_failed_title"), GetText::message("feedback_failed_message"),
                            false, true);
        return;
    }
    InstantDialog::show(GetText::message("feedback_thankyou_title"), GetText::message("feedback_thankyou_message"),
                        true, false);
    hide();
}

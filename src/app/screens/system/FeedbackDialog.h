#pragma once
#include "app/screens/system/SendUsDataScreen.h"
#include "platform/core/Connection.h"

#include <memory>
#include <string>

class BookButton;
class PowerInput;
class ServerData;
class SpinnerControl;

// A free text with a rating, sent with the support report. The thanks come
// only with the service's answer; offline or a failed call shows the
// failure box and keeps the dialog and its text.
class FeedbackDialog : public SendUsDataScreen {
public:
    static constexpr double DIALOG_WIDTH = 500;
    static constexpr double DIALOG_HEIGHT = 250;

    FeedbackDialog(const std::string& titleKey, const std::string& questionKey);
    ~FeedbackDialog() override;

    PowerInput& input() { return *input_; }
    SpinnerControl& rating() { return *rating_; }
    BookButton& sendButton() { return *send_; }
    bool sending() const { return sending_; }

    // What is sent as the feedback's text.
    static std::string feedbackText(const std::string& question, const std::string& typed, const std::string& report);

private:
    void send();
    void answered(bool ok);

    std::string question_;
    std::shared_ptr<PowerInput> input_;
    std::shared_ptr<SpinnerControl> rating_;
    std::shared_ptr<BookButton> send_;
    std::unique_ptr<ServerData> data_;
    pv::Connections listeners_;
    bool sending_ = false;
};

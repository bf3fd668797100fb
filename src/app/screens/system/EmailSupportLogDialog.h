#pragma once
#include "app/screens/system/SendUsDataScreen.h"
#include "platform/core/Connection.h"

#include <memory>

class BookButton;
class BookText;
class ServerData;

// Shows the support report and sends it. Only the service's answer counts
// as sent: offline or a failed call shows the failure box and keeps the
// dialog for another try; presses while a send is under way are ignored.
class EmailSupportLogDialog : public SendUsDataScreen {
public:
    static constexpr double DIALOG_WIDTH = 420;
    static constexpr double DIALOG_HEIGHT = 480;
    static constexpr int SCROLL_LINES = 20;

    EmailSupportLogDialog();
    ~EmailSupportLogDialog() override;

    BookText& reportText() { return *text_; }
    BookButton& sendButton() { return *send_; }
    bool sending() const { return sending_; }

private:
    void send();
    void answered(bool ok);

    std::shared_ptr<BookText> text_;
    std::shared_ptr<BookButton> send_;
    std::unique_ptr<ServerData> data_;
    pv::Connections listeners_;
    bool sending_ = false;
    bool sent_ = false;
};

#pragma once
#include "app/ui/dialogs/DialogBase.h"
#include "platform/core/Connection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class BookButton;
class BookText;
class TextButton;
namespace pv {
class EventLoop;
class URLLoader;
} // namespace pv

// The terms of use: fetched anew each time they are shown, reduced to the
// small HTML subset that text fields render, and accepted with the tick.
// The tick accepts only terms that are on show; when the page cannot be
// loaded the dialog says so, offers a retry, and its tick goes on without
// the terms counting as accepted.
class TandCs : public DialogBase {
public:
    static constexpr const char* MSG_TERMS_ACCEPTED = "msg_terms_accepted";
    // The tick after a failed load: start-up goes on, nothing is stored.
    static constexpr const char* MSG_TERMS_SKIPPED = "msg_terms_skipped";
    static constexpr int DIALOG_WIDTH = 480;
    static constexpr int DIALOG_HEIGHT = 520;
    static constexpr int SCROLL_LINES = 20;
    // Larger pages are refused: a text field cannot lay out megabytes.
    static constexpr uint64_t MAX_PAGE_BYTES = uint64_t(1) << 20;

    enum class State { Loading, Showing, Failed, Done };

    // Builds the dialog and starts the fetch at once.
    explicit TandCs(std::string address);
    ~TandCs() override;

    State state() const { return state_; }
    BookText& text() { return *text_; }

    // The bottom bar's buttons: scroll down and up at the left, the retry
    // (shown only after a failed load) and the tick at the right.
    void tick();
    void retry();
    void scrollDown();
    void scrollUp();
    bool retryShown() const;
    BookButton& scrollDownButton() { return *down_; }
    BookButton& scrollUpButton() { return *up_; }
    BookButton& tickButton() { return *tick_; }
    TextButton& retryButton() { return *retry_; }

    // The page reduced for a text field: page tags dropped, everything
    // before the first <div> dropped, headings and paragraphs turned into
    // line breaks, line ends and runs of blanks folded.
    static std::string simplify(std::string_view html);

private:
    void fetch();
    void failed(const std::string& why);

    pv::EventLoop& loop_;
    std::string address_;
    std::shared_ptr<BookText> text_;
    std::shared_ptr<BookButton> down_, up_, tick_;
    std::shared_ptr<TextButton> retry_;
    std::unique_ptr<pv::URLLoader> loader_;
    pv::Connections listeners_;
    State state_ = State::Loading;
};

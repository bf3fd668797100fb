#pragma once
#include "platform/core/Connection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pv {
class EventLoop;
class TextField;
class URLLoader;
} // namespace pv

// The terms of use: fetched anew each time they are shown, reduced to the
// small HTML subset that text fields render, and accepted with the tick.
// The tick accepts only terms that are on show; when the page cannot be
// loaded the dialog says so, offers a retry, and its tick goes on without
// the terms counting as accepted.
class TandCs {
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

    TandCs(pv::EventLoop& loop, std::string address);
    ~TandCs();
    TandCs(const TandCs&) = delete;
    TandCs& operator=(const TandCs&) = delete;

    State state() const { return state_; }
    pv::TextField& text() { return *text_; }
    const std::shared_ptr<pv::TextField>& textField() const { return text_; }

    // The bottom bar's buttons.
    void tick();
    void retry();
    void scrollDown();
    void scrollUp();
    bool retryShown() const { return state_ == State::Failed; }

    // The page reduced for a text field: page tags dropped, everything
    // before the first <div> dropped, headings and paragraphs turned into
    // line breaks, line ends and runs of blanks folded.
    static std::string simplify(std::string_view html);

private:
    void fetch();
    void failed(const std::string& why);

    pv::EventLoop& loop_;
    std::string address_;
    std::shared_ptr<pv::TextField> text_;
    std::unique_ptr<pv::URLLoader> loader_;
    pv::Connections listeners_;
    State state_ = State::Loading;
};

/*
 * Loads the terms page into a scrolling text field and moves through the states Loading, Showing
 * or Failed, and Done. A completed load passes through simplify to the field; an error, an empty
 * page or one with a zero byte goes to failed, which puts up the retry button. The state decides
 * what the tick and the retry do, so handlers must set it together with what is on display.
 */
#include "app/screens/system/TandCs.h"

#include "app/bus/VantrelBus.h"
#include "app/regionalise/GetText.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/URLLoader.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/TextButton.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"

#include <algorithm>

namespace {
const LogSource& source() {
    static const LogSource s = LogSource::ofClass("screens.system::TandCs");
    return s;
}

// Every occurrence, one pass from left to right (replacements are not
// searched again).
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    // An empty search text would match at the same place for ever, since the position moves on by
    // its length.
    if (from.empty() || s.find(from) == std::string::npos) return;
    std::string out;
    out.reserve(s.size());
    std::size_t at = 0;
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, at)) {
        out.append(s, at, p - at);
        out.append(to);
        at = p + from.size();
    }
    out.append(s, at, std::string::npos);
    s = std::move(out);
}
} // namespace

// The steps depend on their order, as later ones work on the output of earlier ones.
// "<p>Hi</p>\n<p>Yo</p>" first becomes "<br>Hi\n<br>Yo", then loses the line end, and finally has
// its breaks doubled to "<br><br>Hi<br><br>Yo".
std::string TandCs::simplify(std::string_view html) {
    std::string s(html);
    for (auto tag : {"<html>", "</html>", "<head>", "</head>", "<body>", "</body>", "<ul>", "</ul>"})
        replaceAll(s, tag, "");
    if (auto div = s.find("<div>"); div != std::string::npos && div > 0) s.erase(0, div);
    // Leaving out the opening bracket lets one replacement serve both "<strong>" and "</strong>".
    replaceAll(s, "strong>", "b>");
    replaceAll(s, "align=", "none=");
    replaceAll(s, "<h1 ", "<p font-size=\"16\" ");
    // Has to run before the "</p>" step, which then removes this closing tag too.
    replaceAll(s, "</h1>", "</p>");
    replaceAll(s, "<p>", "<br>");
    replaceAll(s, "</p>", "");
    replaceAll(s, "<h2>", "<br>");
    replaceAll(s, "</h2>", "");
    replaceAll(s, "<h3>", "<br>");
    replaceAll(s, "</h3>", "");
    replaceAll(s, "\n", "");
    replaceAll(s, "  ", " ");
    replaceAll(s, "\r", "");
    // A second pass is needed because one pass turns four blanks into two, and because removing
    // carriage returns can bring blanks together.
    replaceAll(s, "  ", " ");
    replaceAll(s, " <br>", "<br>");
    replaceAll(s, "<br> ", "<br>");
    // Blanks beside the breaks must be gone by now, or they would end up at the line starts and
    // ends.
    replaceAll(s, "<br>", "<br><br>");
    replaceAll(s, "<a name", "<br><br><a name");
    return s;
}

TandCs::TandCs(std::string address)
    : DialogBase(IconJustLogo, true, true, DIALOG_WIDTH, DIALOG_HEIGHT, true, 20, false, true, "screens.system::TandCs"),
      loop_(pv::EventLoop::current()), address_(std::move(address)) {
    topText("Terms of use");
    text_ = std::make_shared<BookText>(14, 0x474747);
    text_->setMultiline(true);
    text_->setWordWrap(true);
    text_->setSelectable(false);
    addContentChild(text_, Alignment::ALIGN_FULL);
    down_ = std::make_shared<BookButton>(IconMoveDown, true, [this](pv::MouseEvent*) { scrollDown(); });
    up_ = std::make_shared<BookButton>(IconMoveUp, true, [this](pv::MouseEvent*) { scrollUp(); });
    addBottomButton(down_, Alignment::ALIGN_LEFT);
    addBottomButton(up_, Alignment::ALIGN_LEFT);
    // No cross: the only way on is the tick.
    tick_ = std::make_shared<BookButton>(IconTick, true, [this](pv::MouseEvent*) { tick(); });
    addBottomButton(tick_, Alignment::ALIGN_RIGHT);
    retry_ = std::make_shared<TextButton>(GetText::message("tandcs_retry_button"), [this](pv::MouseEvent*) { retry(); });
    // Comes last because fetch already uses the text field and asks the retry button for its
    // parent.
    fetch();
}

TandCs::~TandCs() {
    // Listeners go before the loader, so nothing it does while being destroyed can call back into
    // this dialog.
    listeners_.clear();
    loader_.reset();
}

void TandCs::fetch() {
    if (retry_->parent() && toolbarBottom) toolbarBottom->removeChild(retry_.get());
    state_ = State::Loading;
    text_->setText("Loading terms...");
    pv::HttpRequest request(address_);
    request.noCache = true;
    request.maxBodyBytes = MAX_PAGE_BYTES;
    loader_ = std::make_unique<pv::URLLoader>(loop_);
    listeners_ += loader_->addEventListener(pv::Event::COMPLETE, [this](pv::Event&) {
        std::string page = loader_->text();
        listeners_.clear();
        // The handler runs inside the loader's own event dispatch, so the loop is given the loader
        // to release later instead of destroying it here.
        loop_.postRelease(std::move(loader_));
        if (page.empty() || page.find('\0') != std::string::npos) {
            failed(page.empty() ? "empty page" : "not a text page");
            return;
        }
        text_->setHtmlText(simplify(page));
        text_->setScrollV(1);
        state_ = State::Showing;
    });
    listeners_ += loader_->addEventListener("ioError", [this](pv::Event& e) {
        auto* io = dynamic_cast<pv::IOErrorEvent*>(&e);
        listeners_.clear();
        loop_.postRelease(std::move(loader_));
        failed(io ? io->text : "failed");
    });
    loader_->load(request);
}

void TandCs::failed(const std::string& why) {
    SupportLog::report(source(), "terms page not loaded: " + why, 3);
    text_->setText(GetText::message("tandcs_load_failed"));
    state_ = State::Failed;
    if (toolbarBottom) toolbarBottom->addChildAligned(retry_, Alignment::ALIGN_RIGHT);
}

void TandCs::retry() {
    if (state_ == State::Failed) fetch();
}

void TandCs::tick() {
    if (state_ == State::Showing) {
        // Done is set before the message goes out, so a second press, or one caused by a receiver,
        // cannot send it twice. Presses while Loading do nothing.
        state_ = State::Done;
        VantrelBus::tell(MSG_TERMS_ACCEPTED);
        hide();
    } else if (state_ == State::Failed) {
        state_ = State::Done;
        VantrelBus::tell(MSG_TERMS_SKIPPED);
        hide();
    }
}

bool TandCs::retryShown() const { return retry_->parent() != nullptr; }

// Scroll positions count from 1 and are clamped: from 30 with a maximum of 45, a step of 20 down
// stops at 45.
void TandCs::scrollDown() { text_->setScrollV(std::min(text_->scrollV() + SCROLL_LINES, text_->maxScrollV())); }

void TandCs::scrollUp() { text_->setScrollV(std::max(text_->scrollV() - SCROLL_LINES, 1)); }

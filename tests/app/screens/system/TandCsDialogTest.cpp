/*
 * Checks how the terms dialog loads its page, what it shows on success and failure, and which
 * message its tick then sends. The fake server answers with a page and status that the test sets,
 * and can hold the answer back; the listeners on the bus write what they hear to told. The
 * server's handler runs on another thread, so page and noCache are guarded by a mutex, and status
 * and hold are atomic. A test sets the answer first, then opens the dialog, waits until it has
 * left the loading state, and presses.
 */
#include "UiFixture.h"
#include "app/bus/VantrelBus.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/TextButton.h"
#include "app/ui/controls/text/BookText.h"
#include "app/regionalise/GetText.h"
#include "app/screens/system/TandCs.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/net/FakeServer.h"
#include "platform/text/TextField.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

using testing_support::FakeServer;

namespace {

constexpr double kBound = 15000;

class TandCsDialogTest : public UiTest {
protected:
    void SetUp() override {
        SupportLog::resetRun();
        VantrelBus::init();
        // One listener for each outcome. The id is captured by value, so every listener adds its
        // own message to told, in the order they are sent.
        for (auto id : {TandCs::MSG_TERMS_ACCEPTED, TandCs::MSG_TERMS_SKIPPED})
            VantrelBus::listen(id, VantrelBus::fn([this, id](const BusData&) { told.push_back(id); }));
        server.server().Get("/terms.html", [this](const httplib::Request& q, httplib::Response& r) {
            {
                // Held just for this copy. If the lock were kept while the request waits at the
                // gate, setPage would block in the test's thread.
                std::lock_guard lock(mutex);
                noCache = q.get_header_value("Cache-Control");
            }
            // Keeps the dialog in its loading state until openGate. Status and page are read after
            // this, so a held request answers with the values set by then.
            if (hold) server.waitGate();
            r.status = status.load();
            std::lock_guard lock(mutex);
            r.set_content(page, "text/html");
        });
        server.start();
    }
    void TearDown() override { SupportLog::resetRun(); }
    void setPage(std::string p) {
        std::lock_guard lock(mutex);
        page = std::move(p);
    }
    // An ASSERT in a helper leaves the helper and not the test, so callers check the state they
    // need themselves.
    void waitSettled(TandCs& t) {
        ASSERT_TRUE(loop.runUntil([&] { return t.state() != TandCs::State::Loading; }, kBound));
    }
    // Shown full size on the display root, as the controller shows it.
    std::shared_ptr<TandCs> open() {
        auto t = std::make_shared<TandCs>(server.url("/terms.html"));
        stage().addChild(t);
        t->setWidth(1024);
        t->setHeight(768);
        loop.advance(600);
        return t;
    }

    testing_support::LogCapture capture;
    std::mutex mutex;
    std::string page = "<html><body><div><p>Be kind.</p></div></body></html>";
    std::string noCache;
    std::atomic<int> status{200};
    std::atomic<bool> hold{false};
    std::vector<std::string> told;
    // Last, so the server's thread stops before the data its handlers use goes.
    FakeServer server;
};

} // namespace

TEST_F(TandCsDialogTest, TickAcceptsOnlyTermsOnShow) {
    hold = true;
    auto dialog = open();
    TandCs& terms = *dialog;
    EXPECT_EQ(terms.text().text(), "Loading terms...");
    EXPECT_EQ(terms.titleLabel()->text(), "Terms of use");
    press(terms.tickButton()); // still loading: nothing to accept yet
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(terms.retryShown());
    server.openGate();
    waitSettled(terms);
    ASSERT_EQ(terms.state(), TandCs::State::Showing);
    // The opening tag of the paragraph has become two line breaks, its closing tag is gone, and so
    // are the html and body tags around it.
    EXPECT_EQ(terms.text().htmlText(), "<div><br><br>Be kind.</div>");
    EXPECT_EQ(noCache, "no-cache");
    press(terms.tickButton());
    // A second tick, by direct call after the press, must not send the message again: told holds
    // one entry.
    terms.tick();
    EXPECT_EQ(told, std::vector<std::string>{TandCs::MSG_TERMS_ACCEPTED});
    loop.advance(600);
    EXPECT_EQ(terms.parent(), nullptr);
    EXPECT_TRUE(DialogBase::dialogsOpen().empty());
}

TEST_F(TandCsDialogTest, FailuresSayThatTheTermsDidNotLoadAndTheTickSkips) {
    struct Case {
        const char* what;
        int status;
        std::string page;
    };
    // Three of the five answer with 200, so the content is judged too. The binary page is given
    // its length of 7, as the string would otherwise end at the first zero byte. The huge page is
    // one byte over the limit.
    const std::vector<Case> cases = {
        {"not found", 404, "<html>gone</html>"},
        {"server error", 500, "oops"},
        {"empty page", 200, ""},
        {"binary page", 200, std::string("\x89PNG\0\0\0", 7)},
        {"huge page", 200, std::string(TandCs::MAX_PAGE_BYTES + 1, 'a')},
    };
    for (const auto& c : cases) {
        // All cases share the list, so it must be empty before each one.
        told.clear();
        status = c.status;
        setPage(c.page);
        auto dialog = open();
    TandCs& terms = *dialog;
        waitSettled(terms);
        ASSERT_EQ(terms.state(), TandCs::State::Failed) << c.what;
        EXPECT_TRUE(terms.retryShown());
        EXPECT_EQ(terms.text().text(), GetText::message("tandcs_load_failed")) << c.what;
        // After a failure the same button sends the skipped message, so terms that were not shown
        // are never recorded as accepted.
        press(terms.tickButton());
        EXPECT_EQ(told, std::vector<std::string>{TandCs::MSG_TERMS_SKIPPED}) << c.what;
    }
    EXPECT_NE(SupportLog::getLog().find("terms page not loaded"), std::string::npos);
}

TEST_F(TandCsDialogTest, RetryLoadsTheTermsAfterAFailure) {
    status = 503;
    auto dialog = open();
    TandCs& terms = *dialog;
    waitSettled(terms);
    ASSERT_EQ(terms.state(), TandCs::State::Failed);
    // Set before the retry, whose new request then gets the page. The press itself puts the dialog
    // back into loading and hides the retry button.
    status = 200;
    press(terms.retryButton());
    EXPECT_EQ(terms.state(), TandCs::State::Loading);
    EXPECT_FALSE(terms.retryShown());
    waitSettled(terms);
    EXPECT_EQ(terms.state(), TandCs::State::Showing);
    terms.tick();
    EXPECT_EQ(told, std::vector<std::string>{TandCs::MSG_TERMS_ACCEPTED});
}

TEST_F(TandCsDialogTest, ScrollsTwentyLinesWithinTheText) {
    std::string p = "<div>";
    for (int i = 1; i <= 120; ++i) p += "line " + std::to_string(i) + "<br>";
    setPage(p + "</div>");
    auto dialog = open();
    TandCs& terms = *dialog;
    waitSettled(terms);
    auto& field = terms.text();
    int max = field.maxScrollV();
    ASSERT_GT(max, 41);
    press(terms.scrollUpButton()); // at the top: stays
    EXPECT_EQ(field.scrollV(), 1);
    press(terms.scrollDownButton());
    EXPECT_EQ(field.scrollV(), 21);
    terms.scrollDown();
    EXPECT_EQ(field.scrollV(), 41);
    terms.scrollUp();
    EXPECT_EQ(field.scrollV(), 21);
    // 50 steps would be 1000 lines, far past the 120 in the page, so the field must stop at its
    // last position.
    for (int i = 0; i < 50; ++i) terms.scrollDown();
    EXPECT_EQ(field.scrollV(), max); // at the end: stays
}

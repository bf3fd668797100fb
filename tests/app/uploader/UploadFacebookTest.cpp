/*
 * Takes the Facebook connector from sign-in to the last event of an upload, with a local HTTP
 * server as the video service and a fake web view as the sign-in page. The fixture points the
 * connector's static addresses at local ones and records its events by name; tests run the event
 * loop until the wanted name turns up. Request data and scripted answers pass between handler and
 * test under one mutex. The token outlives the connector that signed in, which the fourth test
 * relies on.
 */
#include "app/DrawGlobals.h"
#include "app/uploader/UploadFacebook.h"
#include "app/utilities/SupportLog.h"
#include "platform/net/FakeServer.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include "platform/core/Clock.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"
#include "platform/net/ProgressEvent.h"
#include "platform/shell/MouseEvent.h"
#include "platform/web/FakeWebView.h"
#include "platform/web/SocialNetworkKit.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using testing_support::FakeServer;

namespace {

// Limit for the waits on the event loop: an event that never comes fails the assertion around the
// wait instead of hanging the run.
constexpr double kBound = 15000;

class UploadFacebookTest : public ::testing::Test {
protected:
    void SetUp() override {
        SupportLog::resetRun();
        auto& s = graph.server();
        s.Post("/me/videos", [this](const httplib::Request& q, httplib::Response& r) {
            std::lock_guard lock(mutex);
            // The raw target keeps percent escapes as sent, so tests can check the encoding
            // itself. The stored text starts at the '?', which a post to this route must therefore
            // carry: without one, substr would throw.
            query = q.target.substr(q.target.find('?'));
            if (q.has_file("file")) received = q.get_file_value("file").content;
            r.status = answerStatus;
            r.set_content(answer, "application/json");
        });
        graph.start();
        // Static addresses outlast a test, and TearDown leaves them. Writing them here gives each
        // test its own server, even after UploadAddressAndCancel has changed GRAPH_VIDEO_URL.
        UploadFacebook::GRAPH_VIDEO_URL = graph.url("/me/videos");
        UploadFacebook::SUCCESS_URL = "http://127.0.0.1:9/connect/login_success.html";
        UploadFacebook::DIALOG_URL = "http://127.0.0.1:9/dialog/oauth";
    }
    void TearDown() override { SupportLog::resetRun(); }

    // Call before login, because views are made through makeWebView. The connector owns the view
    // it gets; the views list keeps plain pointers, for driving the page and counting how many
    // were made.
    pv::FakeWebView* attach(UploadFacebook& up) {
        up.makeWebView = [this] {
            auto v = std::make_unique<pv::FakeWebView>();
            views.push_back(v.get());
            return v;
        };
        for (const char* type : {UploadBase::LOGIN_OK, UploadBase::LOGIN_FAIL, UploadBase::UPLOAD_START,
                                 UploadBase::UPLOAD_COMPLETE, UploadBase::UPLOAD_FAIL, UploadBase::LOGGED_OUT})
            listeners += up.addEventListener(type, [this](pv::Event& e) { events.push_back(e.type()); });
        return nullptr;
    }
    // Searches the whole list, so a name left from an earlier step ends the wait at once. Clear
    // events before waiting for the same name again.
    bool await(const std::string& event) {
        return loop.runUntil([&] { return std::find(events.begin(), events.end(), event) != events.end(); }, kBound);
    }
    FilePro movie() {
        FilePro f = DrawGlobals::cachePath("output.data.mov");
        f.writeTextFile("movie bytes");
        return f;
    }

    testing_support::TempHome home;
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    std::mutex mutex;
    std::string query, received;
    int answerStatus = 200;
    std::string answer = R"({"id": "10150"})";
    std::vector<pv::FakeWebView*> views;
    std::vector<std::string> events;
    pv::Connections listeners;
    FakeServer graph; // last: it stops before what its handlers use goes
};

} // namespace

TEST_F(UploadFacebookTest, SignsInThroughTheViewThenUploadsWithTheToken) {
    testing_support::LogCapture log;
    UploadFacebook up;
    attach(up);
    up.logout();
    up.login();
    ASSERT_EQ(views.size(), 1u);
    pv::FakeWebView& view = *views[0];
    EXPECT_EQ(view.forgotten, std::vector<std::string>{UploadFacebook::WEB_HOME});
    ASSERT_EQ(view.requested.size(), 1u);
    EXPECT_NE(view.requested[0].find("scope=publish_stream"), std::string::npos);
    EXPECT_TRUE(view.hasViewPort());
    // A refused sign-in opens the page again.
    view.finishLoad(UploadFacebook::SUCCESS_URL + "?error=access_denied");
    EXPECT_EQ(view.requested.size(), 2u);
    // %26 is an escaped '&' within the token. It has to be %26 again in the upload query, since a
    // bare '&' would cut the token to EAAtok and begin a new parameter.
    view.finishLoad(UploadFacebook::SUCCESS_URL + "#access_token=EAAtok%26en&expires_in=60");
    EXPECT_EQ(events, (std::vector<std::string>{"logged_out", "login_ok"}));
    EXPECT_TRUE(up.loggedIn);

    up.uploadVideo(movie(), "My film", "");
    ASSERT_TRUE(await(UploadBase::UPLOAD_COMPLETE)) << SupportLog::getLog();
    std::lock_guard lock(mutex);
    // An empty description leaves its parameter out, and the blank in the title becomes %20.
    EXPECT_EQ(query, "?access_token=EAAtok%26en&title=My%20film");
    EXPECT_EQ(received, "movie bytes");
    for (const char* secret : {"EAAtok", "access_token"}) {
        EXPECT_EQ(SupportLog::getLog().find(secret), std::string::npos);
        EXPECT_FALSE(log.contains(secret));
    }
}

TEST_F(UploadFacebookTest, OnlyA2xxJsonReplyWithAnIdSucceeds) {
    struct Case {
        int status;
        const char* body;
        const char* end;
    };
    // Status and body must both be right: the 403 carries a proper id and still fails, while a 200
    // fails on an error object, HTML or cut-off JSON. The id may be text or a number, as the first
    // two rows show.
    const Case cases[] = {
        {200, R"({"id": "1"})", "upload_complete"},
        {201, R"({"id": 77})", "upload_complete"},
        {200, R"({"error": {"message": "no"}})", "upload_fail"},
        {200, "<html>ok</html>", "upload_fail"},
        {200, R"({"id": )", "upload_fail"},
        {302, "", "upload_fail"},
        {403, R"({"id": "1"})", "upload_fail"},
        {500, "", "upload_fail"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        {
            std::lock_guard lock(mutex);
            answerStatus = c.status;
            answer = c.body;
        }
        events.clear();
        UploadFacebook up;
        attach(up);
        // No sign-in comes first; the handler checks no token, so its scripted answer decides the
        // end.
        up.uploadVideo(movie(), "t", "d");
        ASSERT_TRUE(loop.runUntil([&] {
            return std::find(events.begin(), events.end(), "upload_complete") != events.end() ||
                   std::find(events.begin(), events.end(), "upload_fail") != events.end();
        }, kBound));
        EXPECT_EQ(events.back(), c.end);
        EXPECT_EQ(std::count(events.begin(), events.end(), "upload_complete") +
                      std::count(events.begin(), events.end(), "upload_fail"),
                  1);
    }
}

TEST_F(UploadFacebookTest, UploadAddressAndCancel) {
    UploadFacebook::GRAPH_VIDEO_URL = "https://g.example/me/videos";
    EXPECT_EQ(UploadFacebook::uploadURL("a b", "T&t", ""), "https://g.example/me/videos?access_token=a%20b&title=T%26t");
    EXPECT_EQ(UploadFacebook::uploadURL("x", "", "d/e"), "https://g.example/me/videos?access_token=x&description=d%2Fe");

    UploadFacebook up;
    attach(up);
    up.login();
    ASSERT_EQ(views.size(), 1u);
    pv::FakeWebView* view = views[0];
    // Cancelling disposes of the page, drops swv and sends none of the recorded events, not even
    // login_fail.
    up.cancelLogin();
    EXPECT_TRUE(view->disposed);
    EXPECT_EQ(up.swv, nullptr);
    EXPECT_TRUE(events.empty());
    // A new sign-in makes a new page.
    up.login();
    EXPECT_EQ(views.size(), 2u);
}

TEST_F(UploadFacebookTest, ALaterConnectorInTheRunUploadsWithoutSigningIn) {
    {
        // Destroyed at the end of the block, so the token used below cannot come from a living
        // connector.
        UploadFacebook first;
        attach(first);
        first.login();
        ASSERT_EQ(views.size(), 1u);
        views[0]->finishLoad(UploadFacebook::SUCCESS_URL + "#access_token=RunToken&expires_in=60");
        ASSERT_TRUE(await(UploadBase::LOGIN_OK));
    }
    events.clear();
    UploadFacebook later;
    attach(later);
    later.uploadVideo(movie(), "Second", "with words");
    ASSERT_TRUE(await(UploadBase::UPLOAD_COMPLETE));
    EXPECT_EQ(views.size(), 1u); // no new sign-in page
    std::lock_guard lock(mutex);
    EXPECT_EQ(query, "?access_token=RunToken&title=Second&description=with%20words");
}

TEST_F(UploadFacebookTest, TheCopyOfTheMovieReplacesAnOlderOne) {
    FilePro movie = DrawGlobals::cachePath("output.data");
    FilePro old = DrawGlobals::cachePath("output.data.mov");
    // Longer than the new text, so a copy that wrote over the old bytes without cutting the file
    // would leave a tail and fail the comparison.
    old.writeTextFile("an older, longer copy of another movie");
    movie.writeTextFile("new movie");
    auto copy = UploadFacebook::copyMovie(movie);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->file(), old.file());
    EXPECT_EQ(copy->readTextFile(), "new movie");
    // No movie: no copy, and no stale one left to be sent in its place.
    movie.deleteFile();
    EXPECT_FALSE(UploadFacebook::copyMovie(movie));
    EXPECT_FALSE(old.exists());
    EXPECT_NE(SupportLog::getLog().find("could not be copied"), std::string::npos);
}

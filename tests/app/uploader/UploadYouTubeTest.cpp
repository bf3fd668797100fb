/*
 * Exercises the YouTube connector against a local server that plays account sign-in, token
 * request, movie upload and sign-out. An upload needs the sign-in code first; the connector then
 * posts the Atom entry, gets an upload address and token back, sends the movie there and judges
 * the result by the address the site redirects to. Handlers store what they received under the
 * site's mutex, which tests take as well. Other tests call the static helpers directly and check
 * where remembered sign-in details are kept.
 */
#include "app/DrawGlobals.h"
#include "app/uploader/UploadYouTube.h"
#include "app/utilities/SupportLog.h"
#include "app/utilities/SecureString.h"
#include "platform/io/MemorySecureStore.h"
#include "platform/io/SharedRecord.h"
#include "platform/net/FakeServer.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include "platform/core/Clock.h"
#include "platform/core/EventLoop.h"
#include "platform/net/ProgressEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

using testing_support::FakeServer;

namespace {

constexpr double kBound = 15000;

// Returns what the command writes to standard output, or an empty string if it cannot be started.
// The exit status is dropped, so callers judge by the text and add 2>&1 to see error messages too.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// The video site: account sign-in, upload token and the browser-style
// upload that answers by redirecting to the return address.
class VideoSite {
public:
    VideoSite() {
        auto& s = server.server();
        s.Post("/youtube/accounts/ClientLogin", [this](const httplib::Request& q, httplib::Response& r) {
            std::lock_guard lock(mutex);
            ++signIns;
            signInForm = {q.get_param_value("Email"), q.get_param_value("Passwd"), q.get_param_value("service"),
                          q.get_param_value("source"), q.get_header_value("pragma")};
            if (q.get_param_value("Passwd") != "secret pw") {
                r.status = 403;
                r.set_content("Error=BadAuthentication\n", "text/plain");
                return;
            }
            r.set_content(authReply, "text/plain");
        });
        s.Post("/action/GetUploadToken", [this](const httplib::Request& q, httplib::Response& r) {
            std::lock_guard lock(mutex);
            tokenHeaders = {q.get_header_value("Authorization"), q.get_header_value("X-GData-Key"),
                            q.get_header_value("Content-Type")};
            entry = q.body;
            // Unless a test scripts tokenReply, the answer names this server's own /upload/7. The
            // token holds '+', '/' and '=', which need escaping in a query, so a missing escape
            // can show up when it is read back.
            r.set_content(tokenReply.empty() ? "<?xml version='1.0'?><response><url>" + server.url("/upload/7") +
                                                   "</url><token>t+k/=1</token></response>"
                                             : tokenReply,
                          "application/xml");
        });
        s.Post("/upload/7", [this](const httplib::Request& q, httplib::Response& r) {
            std::string next;
            {
                // Held only while the request is copied. The handler may wait at the gate next,
                // and keeping the mutex there would block the other handlers and the tests that
                // lock it.
                std::lock_guard lock(mutex);
                uploadQuery = {q.get_param_value("token"), q.get_param_value("nexturl")};
                if (q.has_file("file")) uploaded = q.get_file_value("file").content;
                next = q.get_param_value("nexturl");
            }
            if (hold) server.waitGate();
            std::lock_guard lock(mutex);
            // Only "ok" and "refused" go back to the return address, with status=200 and an id or
            // with status=400 and a code. "elsewhere" and "file" carry a good query on the wrong
            // address, so a check of the query alone would take them for success.
            if (uploadAnswer == "ok") r.set_redirect(next + "?status=200&id=Vid_42", 302);
            else if (uploadAnswer == "refused") r.set_redirect(next + "?status=400&code=INVALID_FILE", 302);
            else if (uploadAnswer == "elsewhere") r.set_redirect(server.url("/watch?status=200&id=x"), 302);
            else if (uploadAnswer == "file") r.set_redirect("file:///etc/passwd?status=200&id=x", 302);
            else if (uploadAnswer == "500") r.status = 500;
        });
        s.Post("/index", [this](const httplib::Request& q, httplib::Response& r) {
            std::lock_guard lock(mutex);
            signOuts.push_back(q.get_param_value("action_logout"));
            r.set_content("bye", "text/html");
        });
        s.Get("/", [this](const httplib::Request&, httplib::Response& r) {
            std::lock_guard lock(mutex);
            ++homeFetches;
            r.set_content("home", "text/html");
        });
        server.start();
    }
    std::mutex mutex;
    // The Auth line ends in a carriage return and line feed, the others in a line feed alone; the
    // code must come out without either.
    std::string authReply = "SID=s1\nLSID=l1\nAuth=DQAAAAuth\r\n";
    std::string tokenReply;
    std::string uploadAnswer = "ok";
    // Atomic because the upload handler reads it outside the mutex.
    std::atomic<bool> hold{false};
    int signIns = 0, homeFetches = 0;
    std::vector<std::string> signInForm, tokenHeaders, uploadQuery, signOuts;
    std::string entry, uploaded;
    // Last: it stops before what its handlers use goes.
    FakeServer server;
};

class UploadYouTubeTest : public ::testing::Test {
protected:
    void SetUp() override {
        SupportLog::resetRun();
        UploadYouTube::ACCOUNT_HOST = UploadYouTube::DATA_HOST = UploadYouTube::WEB_HOST = site.server.url("");
        savedHome = DrawGlobals::URL_PN_HOME;
        DrawGlobals::URL_PN_HOME = site.server.url("");
    }
    void TearDown() override {
        DrawGlobals::URL_PN_HOME = savedHome;
        UploadYouTube::ANSWER_TIMEOUT_MS = 120000;
        SupportLog::resetRun();
    }
    void record(UploadYouTube& up) {
        for (const char* type : {UploadBase::LOGIN_OK, UploadBase::LOGIN_FAIL, UploadBase::UPLOAD_START,
                                 UploadBase::UPLOAD_COMPLETE, UploadBase::UPLOAD_FAIL, UploadBase::LOGGED_OUT})
            listeners += up.addEventListener(type, [this](pv::Event& e) { events.push_back(e.type()); });
        listeners += up.on<pv::ProgressEvent>(pv::ProgressEvent::PROGRESS, [this](pv::ProgressEvent& e) {
            // back() needs an entry to look at: progress must follow another event, as it does
            // after upload_start. Runs of progress shrink to one entry.
            if (events.back() != "progress") events.push_back("progress");
            lastProgress = {e.bytesLoaded, e.bytesTotal};
        });
    }
    bool await(const std::string& event) {
        return loop.runUntil([&] { return std::find(events.begin(), events.end(), event) != events.end(); }, kBound);
    }
    FilePro movie() {
        FilePro f = DrawGlobals::cachePath("output.data");
        f.writeTextFile(std::string(300000, 'q'));
        return f;
    }
    // A failed ASSERT here ends only this helper, not the test that called it.
    void signIn(UploadYouTube& up) {
        up.login("  me@example.com ", "secret pw");
        ASSERT_TRUE(await(UploadBase::LOGIN_OK));
    }

    testing_support::TempHome home;
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    VideoSite site;
    std::string savedHome;
    std::vector<std::string> events;
    std::pair<uint64_t, uint64_t> lastProgress;
    pv::Connections listeners;
};

} // namespace

TEST_F(UploadYouTubeTest, SignsInAsksForATokenAndUploadsToTheAddressGiven) {
    testing_support::LogCapture log;
    UploadYouTube up;
    record(up);
    signIn(up);
    EXPECT_EQ(up.authCode, "DQAAAAuth");
    {
        std::lock_guard lock(site.mutex);
        // The name goes as typed, blanks and all.
        EXPECT_EQ(site.signInForm,
                  (std::vector<std::string>{"  me@example.com ", "secret pw", "youtube", "Vantrel Penvella", "no-cache"}));
    }
    up.uploadVideo(movie(), "Tom & Jerry <\"best\">", "", "");
    ASSERT_TRUE(await(UploadBase::UPLOAD_COMPLETE)) << SupportLog::getLog();
    EXPECT_EQ(events, (std::vector<std::string>{"login_ok", "upload_start", "progress", "upload_complete"}));
    EXPECT_EQ(lastProgress.first, lastProgress.second);
    std::lock_guard lock(site.mutex);
    EXPECT_EQ(site.tokenHeaders[0], "GoogleLogin auth=\"DQAAAAuth\"");
    EXPECT_EQ(site.tokenHeaders[1], "key=" + UploadYouTube::DEV_KEY);
    EXPECT_EQ(site.tokenHeaders[2], "application/atom+xml; charset=UTF-8");
    // The server has decoded these values. A '+' sent bare would arrive as a blank, so reading
    // t+k/=1 back proves it went out escaped.
    EXPECT_EQ(site.uploadQuery, (std::vector<std::string>{"t+k/=1", site.server.url("/")}));
    EXPECT_EQ(site.uploaded, std::string(300000, 'q'));
    // The redirect decides; the home page is never fetched.
    EXPECT_EQ(site.homeFetches, 0);

    // The entry the site got, judged by xmllint.
    std::string path = (home.path() / "entry.xml").string();
    // The temporary stream is closed at the end of this statement, so the entry is written out
    // before xmllint opens the file.
    std::ofstream(path) << site.entry;
    // The expression stands in double quotes on the command line, so it must use single quotes
    // itself. xmllint ends its output with a newline, which is cut off here before the comparison.
    auto xpath = [&](const std::string& expr) {
        std::string out = run("xmllint --xpath \"" + expr + "\" " + path + " 2>&1");
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    };
    // With --noout xmllint prints nothing but its complaints, so no output means the entry is
    // well-formed.
    EXPECT_EQ(run("xmllint --noout " + path + " 2>&1"), "");
    EXPECT_EQ(xpath("string(/*[local-name()='entry' and namespace-uri()='http://www.w3.org/2005/Atom'])").size() > 0, true);
    EXPECT_EQ(xpath("string(//*[namespace-uri()='http://search.yahoo.com/mrss/' and local-name()='title'])"),
              "Tom & Jerry <\"best\">");
    EXPECT_EQ(xpath("string(//*[local-name()='description'])"), UploadYouTube::MAKER_NAME + " " + UploadYouTube::PRODUCT_NAME);
    EXPECT_EQ(xpath("string(//*[local-name()='keywords'])"), UploadYouTube::DEFAULT_KEYWORDS);
    EXPECT_EQ(xpath("count(//*[local-name()='category'][@scheme='http://gdata.youtube.com/schemas/2007/developertags.cat'])"), "4");
    EXPECT_EQ(xpath("string(//*[local-name()='category'][@scheme='http://gdata.youtube.com/schemas/2007/categories.cat'])"), "Film");
    EXPECT_EQ(xpath("string(//*[local-name()='group']/*[5])"), UploadYouTube::PRODUCT_ONE_WORD);
    EXPECT_NE(run("xmllint --xpath \"namespace::*\" --xpath \"//namespace::yt\" " + path + " 2>&1").find("gdata.youtube.com"),
              std::string::npos);

    // Neither the password nor the sign-in token reached a log.
    for (const char* secret : {"secret pw", "DQAAAAuth", "t+k/=1", "t%2Bk"}) {
        EXPECT_EQ(SupportLog::getLog().find(secret), std::string::npos) << secret;
        EXPECT_FALSE(log.contains(secret)) << secret;
    }
}

TEST_F(UploadYouTubeTest, AuthIsReadUpToItsLineEnd) {
    struct Case {
        const char* reply;
        std::optional<std::string> auth;
    };
    // The value ends at a carriage return or line feed, whichever is first, or at the end of the
    // text. An empty value counts as none, and XAuth shows that the key must begin the line.
    const Case cases[] = {
        {"SID=a\nAuth=abc\nX=1", "abc"},
        {"Auth=abc\r\nSID=a", "abc"},
        {"Auth=abc\rmore", "abc"},
        {"SID=a\nLSID=b\n", std::nullopt},
        {"Auth=", std::nullopt},
        {"XAuth=abc", std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(UploadYouTube::readAuth(c.reply), c.auth) << c.reply;
}

TEST_F(UploadYouTubeTest, SignInFailures) {
    struct Case {
        const char* name;
        std::string password;
        std::string authReply;
    };
    const Case cases[] = {
        {"refused", "wrong", ""},
        {"no Auth in the reply", "secret pw", "SID=1\nLSID=2\n"},
        {"HTML", "secret pw", "<html>sign in</html>"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        {
            std::lock_guard lock(site.mutex);
            if (!c.authReply.empty()) site.authReply = c.authReply;
        }
        UploadYouTube up;
        record(up);
        up.login("me", c.password);
        ASSERT_TRUE(await(UploadBase::LOGIN_FAIL));
        EXPECT_EQ(events, std::vector<std::string>{"login_fail"});
        EXPECT_EQ(up.authCode, "");
    }
}

TEST_F(UploadYouTubeTest, TheRedirectTargetDecidesTheUpload) {
    struct Case {
        const char* answer;
        const char* tokenReply;
        const char* end;
    };
    // The first four rows change the answer to the movie upload; the last three change the token
    // reply, giving no url, unfinished markup or a url that is not a web address.
    const Case cases[] = {
        {"refused", "", "upload_fail"},
        {"elsewhere", "", "upload_fail"},
        {"file", "", "upload_fail"},
        {"500", "", "upload_fail"},
        {"ok", "<response><token>abc</token></response>", "upload_fail"},
        {"ok", "<html><body>", "upload_fail"},
        {"ok", "<response><url>file:///tmp/x</url><token>abc</token></response>", "upload_fail"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + " " + c.tokenReply);
        {
            std::lock_guard lock(site.mutex);
            site.uploadAnswer = c.answer;
            site.tokenReply = c.tokenReply;
        }
        events.clear();
        UploadYouTube up;
        record(up);
        signIn(up);
        up.uploadVideo(movie(), "t", "d", "k");
        ASSERT_TRUE(await(c.end));
        EXPECT_EQ(std::count(events.begin(), events.end(), "upload_complete"), 0);
    }
    std::lock_guard lock(site.mutex);
    EXPECT_EQ(site.homeFetches, 0);
}

TEST_F(UploadYouTubeTest, NoAnswerAfterTheLastByteIsAFailureNotASuccess) {
    UploadYouTube::ANSWER_TIMEOUT_MS = 1000;
    // The handler stops at the gate after the server has taken in the whole request, so the
    // connector has sent everything and waits for an answer that does not come within the 1000 ms.
    site.hold = true;
    UploadYouTube up;
    record(up);
    signIn(up);
    up.uploadVideo(movie(), "t", "d", "k");
    ASSERT_TRUE(await(UploadBase::UPLOAD_FAIL));
    EXPECT_EQ(std::count(events.begin(), events.end(), "upload_complete"), 0);
    // Lets the held handler finish, so the server can stop when the fixture goes.
    site.server.openGate();
}

TEST_F(UploadYouTubeTest, CancelDuringTheTokenRequestLeavesTheMovieUnsentAndSignOutStillGoes) {
    UploadYouTube up;
    record(up);
    up.login("me", "wrong");
    ASSERT_TRUE(await(UploadBase::LOGIN_FAIL));
    {
        auto other = std::make_unique<UploadYouTube>();
        other->logout();
        other.reset(); // the dialog drops its connector at once
    }
    // The connector is already destroyed, so the sign-out request has to live on without it.
    // signOuts is filled by the server, hence the lock at each look.
    ASSERT_TRUE(loop.runUntil([&] {
        std::lock_guard lock(site.mutex);
        return site.signOuts.size() == 1;
    }, kBound));
    EXPECT_EQ(site.signOuts[0], "1");

    signIn(up);
    up.uploadVideo(movie(), "t", "d", "k");
    // Called before the loop runs again, so the token request is still open as far as the
    // connector knows.
    up.cancelUpload();
    // Runs the full 300 so that a late token reply has time to arrive and would show by starting
    // the upload.
    loop.runUntil([] { return false; }, 300);
    EXPECT_EQ(std::count(events.begin(), events.end(), "upload_start"), 0);
    std::lock_guard lock(site.mutex);
    EXPECT_EQ(site.uploaded, "");
}

TEST_F(UploadYouTubeTest, EntryTextsAndUploadAddress) {
    // A blank title is not empty: it is sent as it is.
    std::string entry = UploadYouTube::atomEntry(" ", "desc", "a, b");
    EXPECT_NE(entry.find("<media:title type=\"plain\"> </media:title>"), std::string::npos) << entry;
    EXPECT_NE(entry.find("<media:keywords>a, b</media:keywords>"), std::string::npos);
    EXPECT_EQ(entry.find("private"), std::string::npos);
    // Token and return address are escaped as whole values, so '+' becomes %2B and even the ':'
    // and '/' of the address become %3A and %2F.
    EXPECT_EQ(UploadYouTube::uploadAddress("http://u.example/up", "a b+/", "https://home.example/"),
              "http://u.example/up?token=a%20b%2B%2F&nexturl=https%3A%2F%2Fhome.example%2F");
    struct Case {
        const char* target;
        std::optional<std::string> id;
    };
    const std::string ret = "https://home.example/";
    // Success needs the return address as prefix, plus status=200 and an id in either order. The
    // slash that ends ret matters: without it, the host with .evil added would begin with the same
    // text and pass.
    const Case cases[] = {
        {"https://home.example/?status=200&id=abc", "abc"},
        {"https://home.example/?id=abc&status=200", "abc"},
        {"https://home.example/?status=400&code=x", std::nullopt},
        {"https://home.example/?status=200", std::nullopt},
        {"https://home.example.evil/?status=200&id=abc", std::nullopt},
        {"https://other.example/?status=200&id=abc", std::nullopt},
        {"", std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(UploadYouTube::readUploadResult(c.target, ret), c.id) << c.target;
}

TEST_F(UploadYouTubeTest, RememberedDetailsLiveInTheSecureStore) {
    pv::MemorySecureStore store;
    // Takes a pointer to a local object, so the last line of the test withdraws it before the
    // store goes.
    UploadBase::setSecureStore(&store);
    EXPECT_FALSE(UploadYouTube::rememberedDetails());

    // Earlier versions: the password scrambled in the record.
    struct Case {
        bool available;
        std::string password;
    };
    // Reading an old record moves the password to the store if it can. With the store unavailable
    // the password is still handed out this once, but it leaves the record and is not in the store
    // afterwards.
    for (const Case& c : {Case{true, "old pw"}, Case{false, "old pw"}}) {
        SCOPED_TRACE(c.available);
        // Switched on for the removal, so an entry left by the previous round does not falsify
        // this one.
        store.setAvailable(true);
        store.remove(UploadYouTube::YOUTUBE_SO_KEY);
        store.setAvailable(c.available);
        auto record = pv::SharedRecord::open(UploadYouTube::YOUTUBE_SO_KEY);
        record.setString("loginName", "me");
        record.setString("loginPass", SecureString::encode("old pw"));
        ASSERT_TRUE(record.flush());
        auto details = UploadYouTube::rememberedDetails();
        ASSERT_TRUE(details);
        EXPECT_EQ(details->loginName, "me");
        EXPECT_EQ(details->password, c.password);
        EXPECT_FALSE(pv::SharedRecord::open(UploadYouTube::YOUTUBE_SO_KEY).has("loginPass"));
        store.setAvailable(true);
        EXPECT_EQ(store.load(UploadYouTube::YOUTUBE_SO_KEY).has_value(), c.available);
    }

    UploadYouTube::rememberDetails(true, "new@example.com", "new pw");
    auto details = UploadYouTube::rememberedDetails();
    ASSERT_TRUE(details);
    EXPECT_EQ(details->loginName, "new@example.com");
    EXPECT_EQ(details->password, "new pw");
    EXPECT_EQ(pv::SharedRecord::open(UploadYouTube::YOUTUBE_SO_KEY).fieldNames(), std::vector<std::string>{"loginName"});
    // Unticked: what was remembered goes.
    UploadYouTube::rememberDetails(false, "new@example.com", "new pw");
    EXPECT_FALSE(UploadYouTube::rememberedDetails());
    EXPECT_FALSE(store.load(UploadYouTube::YOUTUBE_SO_KEY));
    // A refusing store remembers nothing at all.
    store.setAvailable(false);
    UploadYouTube::rememberDetails(true, "x", "y");
    // Back on before the check, so an empty result means nothing was remembered and not just that
    // the store cannot be read.
    store.setAvailable(true);
    EXPECT_FALSE(UploadYouTube::rememberedDetails());
    UploadBase::setSecureStore(nullptr);
}

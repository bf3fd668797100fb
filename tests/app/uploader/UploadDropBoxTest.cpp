/*
 * Runs the Dropbox uploader against a fake server and checks sign-in, token storage, uploads,
 * image listing and cancelling. The fixture points the uploader's static settings at the fake,
 * keeps tokens in a memory store and records events in order. A typical test stores a token pair,
 * builds an uploader, attaches the simulated sign-in overlay, and runs the loop until an expected
 * event arrives. The server answers on its own thread, so the tests hold fake.lock() while they
 * touch its request records, stored files or override.
 */
#include "app/DrawGlobals.h"
#include "app/uploader/UploadDropBox.h"
#include "app/utilities/SupportLog.h"
#include "platform/net/FakeDropbox.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include "platform/core/Clock.h"
#include "platform/core/EventLoop.h"
#include "platform/io/MemorySecureStore.h"
#include "platform/io/SharedRecord.h"
#include "platform/net/DropboxClient.h"
#include "platform/net/URLLoader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using testing_support::FakeDropbox;

namespace {

// The longest a test waits for a condition, in milliseconds. A wait ends as soon as its condition
// holds.
constexpr double kBound = 15000;

class UploadDropBoxTest : public ::testing::Test {
protected:
    // These settings are static and must be in place before an uploader is built, because its
    // constructor already reads the remembered tokens. The one fake server plays all three hosts.
    void SetUp() override {
        SupportLog::resetRun();
        UploadBase::setSecureStore(&store);
        UploadDropBox::APP_KEY = fake.appKey;
        UploadDropBox::APP_SECRET = fake.appSecret;
        UploadDropBox::API_HOST = UploadDropBox::CONTENT_HOST = UploadDropBox::WEB_HOST = fake.url();
        UploadDropBox::accpeted = false;
    }
    void TearDown() override {
        // The store is a member of the fixture, so the static pointer to it must not outlive the
        // test. The two limits are put back because some tests change them.
        UploadBase::setSecureStore(nullptr);
        UploadDropBox::SINGLE_PUT_LIMIT = pv::DropboxClient::kDefaultSinglePutLimit;
        UploadDropBox::STALL_TIMEOUT_MS = pv::DropboxClient::kDefaultStallTimeoutMs;
        UploadDropBox::accpeted = false;
        SupportLog::resetRun();
    }

    // The overlay as the sign-in screen would drive it: the page address it
    // was given, and the user's choice.
    void attach(UploadDropBox& up, bool allow = true) {
        up.showLoginScreen = [this, &up, allow](const std::string& url) {
            shownPages.push_back(url);
            // "oauth_token=" is 12 characters long. All that follows is taken as the token, so it
            // must be the last parameter of the address.
            std::string token = url.substr(url.find("oauth_token=") + 12);
            if (allow) {
                fake.approve(token);
                // Posted and not called directly, so that showLoginScreen returns before the
                // uploader hears of the choice. The uploader is held by reference and must still
                // exist when the loop runs this.
                loop.post([&up] { up.loginSuccess(); });
            } else {
                loop.post([&up] { up.loginFailOrCancel(); });
            }
        };
        up.closeLoginScreen = [this] { ++closedOverlays; };
        for (const char* type : {UploadBase::LOGIN_OK, UploadBase::LOGIN_FAIL, UploadBase::UPLOAD_START,
                                 UploadBase::UPLOAD_COMPLETE, UploadBase::UPLOAD_FAIL, UploadDropBox::FOUND_FILES})
            listeners += up.addEventListener(type, [this](pv::Event& e) { events.push_back(e.type()); });
    }
    // Looks at the last event only. If that is already the wanted one the call returns at once, so
    // clear events before waiting for the same type again.
    bool await(const std::string& event) {
        return loop.runUntil([&] { return !events.empty() && events.back() == event; }, kBound);
    }
    // Stores the pairs in the form the uploader reads, so call it before building the uploader
    // that should find them.
    void remember(const std::string& requestKey, const std::string& requestSecret, const std::string& accessKey,
                  const std::string& accessSecret) {
        nlohmann::json j = {{"requestTokenKey", requestKey},
                            {"requestTokenSecret", requestSecret},
                            {"accessTokenKey", accessKey},
                            {"accessTokenSecret", accessSecret}};
        store.store(UploadDropBox::SOName, j.dump());
    }
    // Gives a null value when nothing is stored. Looking up a key in that yields null, which is
    // not equal to "", so a missing record is not mistaken for an emptied one.
    nlohmann::json remembered() {
        auto s = store.load(UploadDropBox::SOName);
        return s ? nlohmann::json::parse(*s) : nlohmann::json();
    }
    FilePro movie(const std::string& content) {
        // The path is the same on each call, so one movie replaces the one before.
        FilePro f = DrawGlobals::cachePath("output.data");
        f.writeTextFile(content);
        return f;
    }
    // No token, secret or signature reached either log.
    void expectNoSecretsLogged(const testing_support::LogCapture& log) {
        std::string support = SupportLog::getLog();
        auto lock = fake.lock();
        for (auto& header : fake.authorizations) {
            for (auto& [name, value] : pv::OAuth1::headerParameters(header)) {
                // Header fields other than the token and the signature are not secret and may
                // appear in a log.
                if (name != "oauth_token" && name != "oauth_signature") continue;
                EXPECT_EQ(support.find(value), std::string::npos) << value;
                EXPECT_FALSE(log.contains(value)) << value;
            }
        }
        auto j = remembered();
        for (auto& [k, v] : j.items()) {
            std::string value = v.get<std::string>();
            // An empty string is found in any text, so checking it would fail on every log.
            if (value.empty()) continue;
            EXPECT_EQ(support.find(value), std::string::npos);
            EXPECT_FALSE(log.contains(value));
        }
    }

    testing_support::TempHome home;
    // The order matters: the loop is built on the clock, and the listeners come last so that they
    // are dropped before the lists their handlers write to.
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    FakeDropbox fake;
    pv::MemorySecureStore store;
    std::vector<std::string> events, shownPages;
    int closedOverlays = 0;
    pv::Connections listeners;
};

} // namespace

TEST_F(UploadDropBoxTest, FirstUseSignsInThroughTheOverlayAndRemembersOnlyTheAccessPair) {
    testing_support::LogCapture log;
    UploadDropBox up;
    attach(up);
    up.testLogin(true);
    ASSERT_TRUE(await(UploadBase::LOGIN_OK));
    ASSERT_EQ(shownPages.size(), 1u);
    // rfind with position 0 matches only at the start, so this checks the beginning of the address
    // and leaves the token open.
    EXPECT_EQ(shownPages[0].rfind(fake.url("/1/oauth/authorize?oauth_token="), 0), 0u);
    EXPECT_EQ(closedOverlays, 1);
    EXPECT_TRUE(UploadDropBox::checkAccpetState());
    auto j = remembered();
    // The request pair has served its purpose once it is exchanged, so it is stored as empty
    // strings.
    EXPECT_EQ(j["requestTokenKey"], "");
    EXPECT_EQ(j["requestTokenSecret"], "");
    EXPECT_EQ(j["accessTokenKey"], up.dropAPI->accessTokenKey);
    EXPECT_FALSE(j["accessTokenSecret"].get<std::string>().empty());
    // Signed in: both sign-ins answer at once.
    up.login();
    up.testLogin();
    EXPECT_EQ(events, (std::vector<std::string>{"login_ok", "login_ok", "login_ok"}));
    expectNoSecretsLogged(log);
}

TEST_F(UploadDropBoxTest, RememberedAccessPairSignsInWithoutTheOverlay) {
    auto [key, secret] = fake.issueAccess();
    // An old request token too: it is never exchanged again.
    auto old = fake.issueApprovedRequest();
    remember(old.first, old.second, key, secret);
    UploadDropBox up;
    attach(up);
    up.testLogin(true);
    ASSERT_TRUE(await(UploadBase::LOGIN_OK));
    // The overlay would have allowed the sign-in, so LOGIN_OK alone does not prove that the
    // remembered pair was used. The empty page list does.
    EXPECT_TRUE(shownPages.empty());
    auto lock = fake.lock();
    EXPECT_EQ(fake.refusedExchanges, 0);
    EXPECT_EQ(fake.badSignatures, 0);
    // A header holding the old request key would mean that it had been sent to the server after
    // all.
    for (auto& h : fake.authorizations) EXPECT_EQ(h.find(old.first), std::string::npos);
}

TEST_F(UploadDropBoxTest, ARevokedPairIsForgottenAndLeadsToTheFullSignInOnlyWhenAsked) {
    struct Case {
        bool loginAfter;
        std::vector<std::string> events;
        std::size_t pages;
    };
    // With loginAfter the refused pair leads on to the overlay, so one page and one login_ok
    // follow. Without it the uploader stays silent.
    const Case cases[] = {{true, {"login_ok"}, 1}, {false, {}, 0}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.loginAfter);
        events.clear();
        shownPages.clear();
        auto [key, secret] = fake.issueAccess();
        fake.revoke(key);
        remember("", "", key, secret);
        UploadDropBox up;
        attach(up);
        up.testLogin(c.loginAfter);
        if (c.loginAfter) {
            ASSERT_TRUE(await(UploadBase::LOGIN_OK));
        } else {
            // No event tells of the refusal here, so the test waits for the stored key to become
            // empty.
            ASSERT_TRUE(loop.runUntil([&] { return remembered()["accessTokenKey"] == ""; }, kBound));
            // The condition never holds, so this just lets 200 ms pass in which an unwanted event
            // or page could turn up.
            loop.runUntil([] { return false; }, 200);
        }
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(shownPages.size(), c.pages);
        // Either a new key from the second sign-in or an empty one.
        EXPECT_NE(remembered()["accessTokenKey"], key);
    }
}

TEST_F(UploadDropBoxTest, CancellingTheOverlayIsASignInFailure) {
    UploadDropBox up;
    attach(up, false);
    up.login();
    ASSERT_TRUE(await(UploadBase::LOGIN_FAIL));
    EXPECT_EQ(shownPages.size(), 1u);
    EXPECT_EQ(closedOverlays, 1);
    EXPECT_FALSE(up._loggedin);
    EXPECT_FALSE(UploadDropBox::checkAccpetState());
    // Without a way to show the page the sign-in fails rather than waits.
    UploadDropBox bare;
    // Uses a name of its own because LOGIN_FAIL is already the last event, and waiting for that
    // would return at once.
    listeners += bare.addEventListener(UploadBase::LOGIN_FAIL, [this](pv::Event&) { events.push_back("bare fail"); });
    bare.login();
    ASSERT_TRUE(await("bare fail"));
}

TEST_F(UploadDropBoxTest, LegacyPlainRecordMovesIntoTheSecureStore) {
    auto [key, secret] = fake.issueAccess();
    for (bool available : {true, false}) {
        SCOPED_TRACE(available);
        // Comes before the store is made unavailable, so that the second round does not find the
        // record left by the first.
        store.remove(UploadDropBox::SOName);
        store.setAvailable(available);
        auto record = pv::SharedRecord::open(UploadDropBox::SOName);
        record.setString("requestTokenKey", "oldRequest");
        record.setString("requestTokenSecret", "oldRequestSecret");
        record.setString("accessTokenKey", key);
        record.setString("accessTokenSecret", secret);
        // Writes the record out before the uploader opens it by name for itself.
        ASSERT_TRUE(record.flush());
        UploadDropBox up;
        // The constructor alone picks up the old pair, and it does so even when the secure store
        // refuses to keep it.
        EXPECT_EQ(up.dropAPI->accessTokenKey, key);
        // The plain copy is gone either way; a refusing store keeps nothing.
        EXPECT_FALSE(pv::SharedRecord::open(UploadDropBox::SOName).has("accessTokenSecret"));
        // The store must be available again for load() to show whether anything was written while
        // it was not.
        store.setAvailable(true);
        EXPECT_EQ(store.load(UploadDropBox::SOName).has_value(), available);
    }
}

TEST_F(UploadDropBoxTest, UploadsIntoTheVideoFolderUnderASafeName) {
    auto [key, secret] = fake.issueAccess();
    remember("", "", key, secret);
    struct Case {
        const char* title;
        const char* path;
        uint64_t limit;
    };
    // Slashes, backslashes and control characters each become "_", and a title of just two dots
    // becomes "___". In the last row the limit of 1000 is below the 5000 bytes of the movie, so it
    // cannot go up in a single put, while 1 << 20 leaves room for that.
    const Case cases[] = {
        {"My film", "/Penvella Videos/My film.mov", 1 << 20},
        {"a/b\\c\x01..", "/Penvella Videos/a_b_c_...mov", 1 << 20},
        {"..", "/Penvella Videos/___.mov", 1 << 20},
        {"Big & long", "/Penvella Videos/Big & long.mov", 1000},
    };
    std::string content(5000, 'v');
    for (auto& c : cases) {
        SCOPED_TRACE(c.title);
        UploadDropBox::SINGLE_PUT_LIMIT = c.limit;
        events.clear();
        UploadDropBox up;
        attach(up);
        up.testLogin();
        ASSERT_TRUE(await(UploadBase::LOGIN_OK));
        up.uploadVideo(movie(content), c.title);
        ASSERT_TRUE(await(UploadBase::UPLOAD_COMPLETE));
        EXPECT_EQ(events, (std::vector<std::string>{"login_ok", "upload_complete"}));
        auto lock = fake.lock();
        EXPECT_EQ(fake.files[c.path], content);
    }
}

TEST_F(UploadDropBoxTest, FailedOrStalledUploadsTellUploadFail) {
    auto [key, secret] = fake.issueAccess();
    remember("", "", key, secret);
    // Shortened so that the stalled case fails well within kBound.
    UploadDropBox::STALL_TIMEOUT_MS = 1000;
    using Answer = FakeDropbox::Answer;
    struct Case {
        const char* name;
        std::function<std::optional<Answer>(const httplib::Request&)> answer;
    };
    // The three failures are an error status, a good status with a body that is not JSON, and a
    // request that gets no answer while the gate is shut.
    const Case cases[] = {
        {"refused", [](const httplib::Request&) { return std::optional<Answer>(Answer{500, "oops"}); }},
        {"HTML", [](const httplib::Request&) { return std::optional<Answer>(Answer{200, "<html/>", "text/html"}); }},
        {"stall after the last byte",
         [this](const httplib::Request&) {
             fake.server.waitGate();
             return std::optional<Answer>();
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        UploadDropBox up;
        attach(up);
        up.testLogin();
        ASSERT_TRUE(await(UploadBase::LOGIN_OK));
        {
            // The override is set after the sign-in, which still needs the normal answers. The
            // block releases the lock before the upload starts, so the server is free to take it.
            auto lock = fake.lock();
            fake.override = c.answer;
        }
        up.uploadVideo(movie("movie bytes"), "film");
        ASSERT_TRUE(await(UploadBase::UPLOAD_FAIL));
        EXPECT_NE(SupportLog::getLog().find("upload failed"), std::string::npos);
        auto lock = fake.lock();
        fake.override = nullptr;
    }
    // Lets go of the handler still waiting from the stalled case, so the server is not left with a
    // blocked thread.
    fake.server.openGate();
}

TEST_F(UploadDropBoxTest, ListsImagesInFourSearchesAndFetchesFiles) {
    auto [key, secret] = fake.issueAccess();
    remember("", "", key, secret);
    UploadDropBox up;
    attach(up);
    up.testLogin();
    ASSERT_TRUE(await(UploadBase::LOGIN_OK));
    // An account with no images: four empty lists.
    up.getImageFileAndFolderList();
    ASSERT_TRUE(await(UploadDropBox::FOUND_FILES));
    ASSERT_EQ(up.dropBoxFiles.size(), 4u);
    for (auto& list : up.dropBoxFiles) EXPECT_TRUE(list.empty());

    fake.addFile("/pics/cat one.svg", "<svg/>");
    fake.addFile("/dog.png", "PNG!");
    fake.addFile("/x.jpeg", "JPEG");
    // FOUND_FILES is still the last event from the empty listing, so without this the next wait
    // would end before the new lists arrive.
    events.clear();
    up.getImageFileAndFolderList();
    ASSERT_TRUE(await(UploadDropBox::FOUND_FILES));
    ASSERT_EQ(up.dropBoxFiles.size(), 4u);
    // One list per search, in a fixed order: the SVG file is in the first, nothing matches the
    // second, and the PNG and JPEG files take one each of the last two.
    EXPECT_EQ(up.dropBoxFiles[0].size(), 1u);
    EXPECT_EQ(up.dropBoxFiles[1].size(), 0u);
    EXPECT_EQ(up.dropBoxFiles[2].size(), 1u);
    EXPECT_EQ(up.dropBoxFiles[3].size(), 1u);
    EXPECT_EQ(up.dropBoxFiles[0][0].path, "/pics/cat one.svg");

    // The path contains a space, so the fetch also shows that such a name reaches the server
    // intact.
    auto loader = up.getURL(up.dropBoxFiles[0][0].path);
    bool done = false;
    auto c = loader->addEventListener(pv::Event::COMPLETE, [&](pv::Event&) { done = true; });
    ASSERT_TRUE(loop.runUntil([&] { return done; }, kBound));
    EXPECT_EQ(loader->text(), "<svg/>");

    // A search fault ends the listing silently.
    {
        auto lock = fake.lock();
        // The status is good, so the fault lies in the body alone: an object with nothing in it.
        fake.override = [](const httplib::Request&) { return std::optional<FakeDropbox::Answer>({200, "{}"}); };
    }
    events.clear();
    up.getImageFileAndFolderList();
    // No event is expected, so the loop runs for a fixed 300 ms to give one the chance to appear.
    loop.runUntil([] { return false; }, 300);
    EXPECT_TRUE(events.empty());
    auto lock = fake.lock();
    fake.override = nullptr;
}

TEST_F(UploadDropBoxTest, CancelledUploadTellsNothing) {
    auto [key, secret] = fake.issueAccess();
    remember("", "", key, secret);
    UploadDropBox up;
    attach(up);
    up.testLogin();
    ASSERT_TRUE(await(UploadBase::LOGIN_OK));
    {
        auto lock = fake.lock();
        // Holds the answer back until the gate opens and then reports success, so that a good
        // answer arrives after the cancel.
        fake.override = [this](const httplib::Request&) -> std::optional<FakeDropbox::Answer> {
            fake.server.waitGate();
            return FakeDropbox::Answer{200, R"({"path": "/Penvella Videos/film.mov"})"};
        };
    }
    up.uploadVideo(movie("movie bytes"), "film");
    ASSERT_TRUE(loop.runUntil([&] {
        // Locked anew on each check, so the server can record requests in between. The first
        // signed request belongs to the sign-in, and a second means that the upload has reached
        // the server.
        auto lock = fake.lock();
        return fake.authorizations.size() >= 2;
    }, kBound));
    up.cancelUpload();
    up.cancelUpload(); // twice is harmless
    // The success answer is let through now and must not turn into an upload_complete.
    fake.server.openGate();
    loop.runUntil([] { return false; }, 300);
    EXPECT_EQ(events, std::vector<std::string>{"login_ok"});
    auto lock = fake.lock();
    fake.override = nullptr;
}

/*
 * Drives DropboxClient against a local fake service, covering sign-in, account check, uploads,
 * search, download and failures. A test starts an operation, then await() runs the event loop
 * until a RESULT or FAULT handler stores the event in one shared slot. The service side is then
 * inspected under the fake's lock. Failure tests install an override that replaces the fake's
 * normal answers.
 */
#include "FakeDropbox.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include "platform/core/Clock.h"
#include "platform/core/EventLoop.h"
#include "platform/net/DropboxClient.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/URLLoader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

using namespace pv;
using testing_support::FakeDropbox;

namespace {

// Bounds the loop runs below, so an answer that does not come fails the test instead of hanging
// it.
constexpr double kBound = 15000;

// Member order matters: the loop is built on the clock, and the client on the loop and the fake's
// keys, so those must be declared before it.
class DropboxClientTest : public ::testing::Test {
protected:
    DropboxClientTest() : client(loop, fake.appKey, fake.appSecret) {
        // API, content and web addresses all lead to the fake, so the operations stay on the local
        // server.
        client.apiHost = client.contentHost = client.webHost = fake.url();
        // Both outcomes land in the same slot; tests tell them apart by type().
        results = client.on<DropboxEvent>(DropboxEvent::RESULT, [this](DropboxEvent& e) { answer = e; });
        faults = client.on<DropboxEvent>(DropboxEvent::FAULT, [this](DropboxEvent& e) { answer = e; });
    }
    // Runs the loop to the operation's one answer.
    DropboxEvent await() {
        // Clearing here drops the previous operation's event. It also means the answer must come
        // on a later loop turn: one delivered inside the starting call would be wiped and the wait
        // would run out.
        answer.reset();
        EXPECT_TRUE(loop.runUntil([&] { return answer.has_value(); }, kBound));
        // After a timeout a made-up FAULT is returned, so the caller can go on to its own checks
        // without reading an empty optional.
        return answer.value_or(DropboxEvent(DropboxEvent::FAULT, DropboxEvent::Operation::Search));
    }
    std::string writeFile(const std::string& name, const std::string& content) {
        auto path = (home.path() / name).string();
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // Skips the token exchange by taking an access pair straight from the fake. Calling it again
    // replaces the pair.
    void signIn() {
        auto [key, secret] = fake.issueAccess();
        client.accessTokenKey = key;
        client.accessTokenSecret = secret;
    }

    ManualClock clock;
    EventLoop loop{clock};
    testing_support::TempHome home;
    FakeDropbox fake;
    DropboxClient client;
    std::optional<DropboxEvent> answer;
    Connection results, faults;
};

} // namespace

TEST_F(DropboxClientTest, FullSignInExchangesTheApprovedRequestTokenOnce) {
    testing_support::LogCapture log;
    client.requestToken();
    auto e = await();
    ASSERT_EQ(std::string(e.type()), DropboxEvent::RESULT) << e.message;
    EXPECT_EQ(client.requestTokenKey, fake.lastRequestToken);
    EXPECT_EQ(client.authorizationURL(), fake.url("/1/oauth/authorize?oauth_token=" + fake.lastRequestToken));

    // Not yet approved: the service refuses the exchange.
    client.accessToken();
    EXPECT_EQ(std::string(await().type()), DropboxEvent::FAULT);

    fake.approve(client.requestTokenKey);
    // Copied now because a successful exchange clears both fields in the client.
    std::string usedKey = client.requestTokenKey, usedSecret = client.requestTokenSecret;
    client.accessToken();
    e = await();
    ASSERT_EQ(std::string(e.type()), DropboxEvent::RESULT) << e.message;
    EXPECT_FALSE(client.accessTokenKey.empty());
    EXPECT_EQ(client.accessTokenSecret.substr(0, 2), "as");
    EXPECT_TRUE(client.requestTokenKey.empty() && client.requestTokenSecret.empty());

    // A request token serves once, even with a correct signature.
    client.requestTokenKey = usedKey;
    client.requestTokenSecret = usedSecret;
    client.accessToken();
    EXPECT_EQ(await().status, 401);
    // The refused second exchange must leave the access pair from the first one usable.
    client.accountInfo();
    EXPECT_EQ(std::string(await().type()), DropboxEvent::RESULT);

    auto lock = fake.lock();
    EXPECT_EQ(fake.badSignatures, 0);
    // One refusal for the unapproved token and one for the reused token. With no bad signatures
    // counted, both were about the token's state.
    EXPECT_EQ(fake.refusedExchanges, 2);
    for (auto& line : log.lines())
        for (auto& secret : {usedKey, usedSecret, client.accessTokenKey, client.accessTokenSecret})
            EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
    // Takes the header from its last 'oauth_signature' to the end. If that text were absent,
    // substr would throw and fail the test.
    for (auto& header : fake.authorizations) EXPECT_FALSE(log.contains(header.substr(header.rfind("oauth_signature"))));
}

TEST_F(DropboxClientTest, AccountInfoTellsWhetherTheAccessPairStillWorks) {
    signIn();
    client.accountInfo();
    EXPECT_EQ(std::string(await().type()), DropboxEvent::RESULT);
    fake.revoke(client.accessTokenKey);
    client.accountInfo();
    auto e = await();
    EXPECT_EQ(std::string(e.type()), DropboxEvent::FAULT);
    EXPECT_EQ(e.status, 401);
    // A wrong secret is a bad signature to the service.
    signIn();
    client.accessTokenSecret += "x";
    client.accountInfo();
    EXPECT_EQ(await().status, 401);
    auto lock = fake.lock();
    // Exactly one, so the revoked token above was refused for its state and not for its signature.
    EXPECT_EQ(fake.badSignatures, 1);
}

TEST_F(DropboxClientTest, PutsFilesWholeOrInChunksUnderEncodedPaths) {
    signIn();
    std::string content(10000, '\0');
    // 7 is odd, so any 256 bytes in a row hold all byte values, including zero and newline, which
    // text handling would damage.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7);
    std::string file = writeFile("output.data", content);
    struct Case {
        const char* name;
        uint64_t limit;
        const char* path;
        int chunkPuts;
    };
    // 10000 bytes in chunks of 4096 give 4096 + 4096 + 1808, three puts. Chunks of 2500 divide it
    // exactly into four, and no empty fifth may follow.
    const Case cases[] = {
        {"single put", 1 << 20, "Penvella Videos/My #1 film?&%.mov", 0},
        {"chunked", 4096, "Penvella Videos/big one.mov", 3},
        {"chunked, last chunk full", 2500, "Penvella Videos/even.mov", 4},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        client.singlePutLimit = c.limit;
        client.chunkBytes = c.limit == 2500 ? 2500 : 4096;
        int chunkPuts = 0;
        {
            auto lock = fake.lock();
            // The counter runs on across cases, so its starting value is kept and the difference
            // compared. The lock is released before the upload begins.
            chunkPuts = fake.chunkPuts;
        }
        client.putFile(c.path, file);
        auto e = await();
        ASSERT_EQ(std::string(e.type()), DropboxEvent::RESULT) << e.message;
        auto lock = fake.lock();
        // The service stores paths with a leading slash, which the path given to putFile lacks.
        EXPECT_EQ(fake.files[std::string("/") + c.path], content);
        EXPECT_EQ(fake.chunkPuts - chunkPuts, c.chunkPuts);
    }
    // Overwrite is the rule: a second put replaces the first.
    client.singlePutLimit = 1 << 20;
    // Same path as the last case, but much shorter content, so bytes left over from the old file
    // would show.
    client.putFile("Penvella Videos/even.mov", writeFile("small", "new"));
    EXPECT_EQ(std::string(await().type()), DropboxEvent::RESULT);
    auto lock = fake.lock();
    EXPECT_EQ(fake.files["/Penvella Videos/even.mov"], "new");
    EXPECT_EQ(fake.badSignatures, 0);
}

TEST_F(DropboxClientTest, SearchListsRecordsAndGetFileFetchesEncodedPaths) {
    signIn();
    fake.addFile("/Pictures/a cat.svg", "<svg/>");
    fake.addFile("/b%c.svg", "<svg id='b'/>");
    fake.addFile("/photo.png", "PNG");
    client.search("", ".svg");
    auto e = await();
    ASSERT_EQ(std::string(e.type()), DropboxEvent::RESULT) << e.message;
    ASSERT_EQ(e.entries.size(), 2u);
    EXPECT_EQ(e.entries[0].path, "/Pictures/a cat.svg");
    EXPECT_EQ(e.entries[1].bytes, 13u);
    {
        auto lock = fake.lock();
        // An empty folder leaves nothing between 'dropbox/' and the query.
        EXPECT_EQ(fake.searches.back(), "/1/search/dropbox/?query=.svg&file_limit=1000&include_deleted=false");
    }
    client.search("", ".gif");
    EXPECT_TRUE(await().entries.empty());

    for (auto& [path, content] : {std::pair<std::string, std::string>{"Pictures/a cat.svg", "<svg/>"},
                                  {"b%c.svg", "<svg id='b'/>"}}) {
        // getFile answers through the returned loader and not through a DropboxEvent, so await()
        // does not apply. The listener is added before the loop runs and its connection is held
        // for the whole wait.
        auto loader = client.getFile(path);
        bool done = false;
        auto c = loader->addEventListener(Event::COMPLETE, [&](Event&) { done = true; });
        ASSERT_TRUE(loop.runUntil([&] { return done; }, kBound)) << path;
        EXPECT_EQ(loader->text(), content);
    }
}

TEST_F(DropboxClientTest, BadAnswersAreFaults) {
    signIn();
    using Answer = FakeDropbox::Answer;
    struct Case {
        const char* name;
        std::function<void()> call;
        Answer answer;
    };
    std::string file = writeFile("movie", "bytes");
    auto search = [&] { client.search("", ".svg"); };
    auto put = [&] { client.putFile("Penvella Videos/x.mov", file); };
    auto token = [&] { client.requestToken(); };
    // Most rows arrive with status 200, so the client has to judge the body as well: wrong shape,
    // cut-off JSON or a missing field must all end in FAULT.
    const Case cases[] = {
        {"forbidden", search, {403, R"({"error": "no"})"}},
        {"server error", put, {500, ""}},
        {"HTML page", search, {200, "<html><body>Maintenance</body></html>", "text/html"}},
        {"truncated list", search, {200, R"([{"path": "/a.svg"}, {"pa)"}},
        {"JSON that is no list", search, {200, R"({"path": "/a.svg"})"}},
        {"record without a path", search, {200, R"([{"bytes": 3}])"}},
        {"put reply without a record", put, {200, "[]"}},
        {"token reply without a secret", token, {200, "oauth_token=abc", "text/plain"}},
        {"redirect to another host", search, {302, ""}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto lock = fake.lock();
            fake.override = [&c](const httplib::Request&) -> std::optional<Answer> { return c.answer; };
        }
        // A new capture for each case, so a 'failed' line from an earlier one cannot satisfy the
        // check.
        testing_support::LogCapture log;
        c.call();
        auto e = await();
        EXPECT_EQ(std::string(e.type()), DropboxEvent::FAULT);
        EXPECT_TRUE(log.contains("failed")) << e.message;
    }
    auto lock = fake.lock();
    // The override refers to an element of the local cases array, while the fake outlives this
    // function, so it is removed first.
    fake.override = nullptr;
}

TEST_F(DropboxClientTest, RedirectsAreNeverFollowed) {
    signIn();
    int landed = 0;
    fake.server.server().Get("/elsewhere", [&](const httplib::Request&, httplib::Response& r) {
        ++landed;
        // An empty list is a valid search reply, so a client that followed the redirect would
        // report RESULT here.
        r.set_content("[]", "application/json");
    });
    {
        auto lock = fake.lock();
        fake.override = [this](const httplib::Request& q) -> std::optional<FakeDropbox::Answer> {
            // Other paths, /elsewhere among them, fall through to the server's normal handling.
            if (q.path.rfind("/1/search", 0) != 0) return std::nullopt;
            return FakeDropbox::Answer{302, "", "text/plain"};
        };
    }
    fake.server.server().set_post_routing_handler([this](const httplib::Request&, httplib::Response& r) {
        // The override's answer carries status, body and content type; the Location header is
        // added here, after routing.
        if (r.status == 302) r.set_header("Location", fake.url("/elsewhere"));
    });
    client.search("", ".svg");
    EXPECT_EQ(await().status, 302);
    EXPECT_EQ(landed, 0);
    auto lock = fake.lock();
    fake.override = nullptr;
}

TEST_F(DropboxClientTest, AStalledAnswerIsAFault) {
    signIn();
    client.stallTimeoutMs = 1000;
    {
        auto lock = fake.lock();
        fake.override = [this](const httplib::Request&) -> std::optional<FakeDropbox::Answer> {
            // Holds the request open without sending a reply until the gate opens.
            fake.server.waitGate();
            return std::nullopt;
        };
    }
    client.putFile("Penvella Videos/x.mov", writeFile("movie", std::string(1000, 'm')));
    auto e = await();
    EXPECT_EQ(std::string(e.type()), DropboxEvent::FAULT);
    // The handler may still be waiting at the gate; opening it lets the handler return before the
    // fixture is torn down.
    fake.server.openGate();
}

TEST_F(DropboxClientTest, AMissingFileOrTokenFailsOnALaterTurn) {
    client.putFile("Penvella Videos/x.mov", (home.path() / "none").string());
    // The missing file is not reported from inside putFile, so callers see failures the same way
    // as network answers.
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(std::string(await().type()), DropboxEvent::FAULT);
    // No request token was fetched in this test, so there is nothing to exchange.
    client.accessToken();
    EXPECT_EQ(await().message, "no request token to exchange");
}

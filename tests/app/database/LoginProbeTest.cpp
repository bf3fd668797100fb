/*
 * Checks how LoginManager decides whether the site counts the user as connected. The fixture
 * serves /login on a loopback server with a body and status that answer() can change between
 * requests, and notes the "time" parameter of each request. A test starts a check, runs the loop
 * until the static state leaves CONNECTED_UNKNOWN, and then looks at the state and at how often
 * the callback ran. URL_PN_HOME is static, so its old value is saved and put back.
 */
#include "app/DrawGlobals.h"
#include "app/database/LoginManager.h"
#include "platform/net/FakeServer.h"
#include "support/TempHome.h"

#include "platform/core/Clock.h"
#include "platform/core/EventLoop.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using testing_support::FakeServer;

namespace {

constexpr double kBound = 15000;

class LoginProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoginManager::reset();
        savedHome = DrawGlobals::URL_PN_HOME;
        // The query is noted before the status is applied, so failed requests count in asked()
        // too.
        server.server().Get("/login", [this](const httplib::Request& q, httplib::Response& r) {
            std::lock_guard lock(mutex);
            queries.push_back(q.get_param_value("time"));
            if (status != 200) r.status = status;
            r.set_content(body, "text/plain");
        });
        server.start();
        DrawGlobals::URL_PN_HOME = server.url("");
    }
    void TearDown() override {
        LoginManager::reset();
        DrawGlobals::URL_PN_HOME = savedHome;
    }
    // Body and status change under one lock, so the handler cannot pair a new body with an old
    // status.
    void answer(std::string b, int s = 200) {
        std::lock_guard lock(mutex);
        body = std::move(b);
        status = s;
    }
    std::size_t asked() {
        std::lock_guard lock(mutex);
        return queries.size();
    }
    // Useful only for a first answer or after checkConnection, which puts the state back to
    // unknown. A recheck keeps the old state meanwhile, so waiting on this would end at once.
    bool settled() { return LoginManager::connected != LoginManager::CONNECTED_UNKNOWN; }

    testing_support::TempHome home;
    pv::ManualClock clock{1700000000000};
    pv::EventLoop loop{clock};
    FakeServer server;
    std::mutex mutex;
    std::string body = "connected";
    int status = 200;
    std::vector<std::string> queries;
    std::string savedHome;
};

TEST_F(LoginProbeTest, OnlyABodyStartingWithTheWordCountsAsConnected) {
    struct Case {
        std::string body;
        int status;
        std::string expected;
    };
    // The match is on the start of the body and respects case: trailing text is accepted, while a
    // capital, a leading space or a missing last letter is not. The right word with status 500
    // fails as well.
    const Case cases[] = {
        {"connected", 200, LoginManager::CONNECTED},
        {"connected, welcome back", 200, LoginManager::CONNECTED},
        {"Connected", 200, LoginManager::NOT_CONNECTED},
        {" connected", 200, LoginManager::NOT_CONNECTED},
        {"connecte", 200, LoginManager::NOT_CONNECTED},
        {"", 200, LoginManager::NOT_CONNECTED},
        {"connected", 500, LoginManager::NOT_CONNECTED},
    };
    for (const Case& c : cases) {
        answer(c.body, c.status);
        int calls = 0;
        LoginManager::checkConnection([&] { ++calls; });
        // Checked before the loop runs: starting a check drops the previous case's result at once,
        // so the wait below cannot succeed on an old state.
        EXPECT_EQ(LoginManager::connected, LoginManager::CONNECTED_UNKNOWN);
        ASSERT_TRUE(loop.runUntil([&] { return settled(); }, kBound)) << c.body;
        EXPECT_EQ(LoginManager::connected, c.expected) << "'" << c.body << "' " << c.status;
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(LoginProbeTest, TheAskCarriesTheTimeAndRechecksMoveTheState) {
    LoginManager::recheckConnection(); // before any check: nothing is asked
    loop.advance(123);
    EXPECT_EQ(asked(), 0u);

    answer("nope");
    int calls = 0;
    LoginManager::checkConnection([&] { ++calls; });
    ASSERT_TRUE(loop.runUntil([&] { return settled(); }, kBound));
    EXPECT_EQ(LoginManager::connected, LoginManager::NOT_CONNECTED);

    answer("connected");
    loop.advance(5000 - clock.nowMs());
    LoginManager::recheckConnection();
    EXPECT_EQ(LoginManager::connected, LoginManager::NOT_CONNECTED); // no step back to unknown
    ASSERT_TRUE(loop.runUntil([&] { return LoginManager::connected == LoginManager::CONNECTED; }, kBound));
    EXPECT_EQ(calls, 1); // the function hears the first answer only

    answer("", 404);
    LoginManager::recheckConnection();
    ASSERT_TRUE(loop.runUntil([&] { return LoginManager::connected == LoginManager::NOT_CONNECTED; }, kBound));
    // Held until the test ends because queries is read directly. Calling asked() or answer() from
    // here on would lock the same mutex twice.
    std::lock_guard lock(mutex);
    // One check and two rechecks make three; the early recheck added none.
    ASSERT_EQ(queries.size(), 3u);
    // The clock's start of 1700000000000 plus the 123 advanced before the check.
    EXPECT_EQ(queries[0], "1700000000123");
    EXPECT_EQ(queries[1], "1700000005000");
}

// A refused connection must end like a bad answer: the state settles and the callback still runs
// once, so a caller is not left waiting.
TEST_F(LoginProbeTest, AnUnreachableSiteIsNotConnected) {
    DrawGlobals::URL_PN_HOME = "http://127.0.0.1:1";
    int calls = 0;
    LoginManager::checkConnection([&] { ++calls; });
    ASSERT_TRUE(loop.runUntil([&] { return settled(); }, kBound));
    EXPECT_EQ(LoginManager::connected, LoginManager::NOT_CONNECTED);
    EXPECT_EQ(calls, 1);
}

} // namespace

/*
 * Drives ConnectionManager against a local fake HTTP server and checks how many online or offline
 * answers one check cycle gives. A test picks how the probe and the manifest fetch are answered,
 * calls checkNow, then pumps the event loop until the bus listener has put a value into told.
 * Server handlers run beside the test thread, so they share only atomics and the gate with it,
 * while told is filled on the bus. The modes must be set before checkNow, because a handler reads
 * its mode when the request arrives.
 */
#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/AppData.h"
#include "app/utilities/ConnectionManager.h"
#include "app/utilities/SupportLog.h"
#include "platform/net/FakeServer.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include "platform/core/EventLoop.h"

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <string>
#include <vector>

using testing_support::FakeServer;

namespace {

// Limit handed to runUntil, so an answer that does not come ends in a failed ASSERT rather than an
// endless wait.
constexpr double kBound = 15000;

// Hold blocks the handler until the gate opens and then sends the same body as Ok, which lets a
// test decide which of the two requests answers first.
enum Mode { Ok, NotFound, Redirect, Hold };

class ConnectionManagerTest : public ::testing::Test {
protected:
    // The server has to be started before its URLs are put into the globals. The old values are
    // saved first so that TearDown can put them back for later tests.
    void SetUp() override {
        SupportLog::resetRun();
        VantrelBus::init();
        DrawGlobals::connection = false;
        server.server().Get("/pn_ok.txt", [this](const httplib::Request&, httplib::Response& r) {
            // Hits rise on arrival and done rises once the answer is filled in; under Hold the two
            // differ until the gate opens.
            ++probeHits;
            answer(probe.load(), r);
            ++probeDone;
        });
        server.server().Get("/moved", [this](const httplib::Request&, httplib::Response& r) {
            ++movedHits;
            r.set_content("ok", "text/plain");
        });
        server.server().Get("/library/penvella20.xml", [this](const httplib::Request&, httplib::Response& r) {
            ++manifestHits;
            answer(manifest.load(), r);
            ++manifestDone;
        });
        server.start();
        savedProbe = DrawGlobals::URL_CHECK_CONNECTION;
        savedManifest = AppData::HANDDRAWN_ONLINE;
        DrawGlobals::URL_CHECK_CONNECTION = server.url("/pn_ok.txt");
        AppData::HANDDRAWN_ONLINE = server.url("/library/penvella20.xml");
        // Keeps each broadcast in order, so comparing told with a whole vector also catches a
        // repeated or extra message.
        VantrelBus::listen(ConnectionManager::MSG_ONLINE_STATUS_CHANGED,
                           VantrelBus::fn([this](const BusData& d) { told.push_back(std::any_cast<bool>(d)); }));
    }
    void TearDown() override {
        // Opened first, so a handler still waiting in Hold can finish before the server member is
        // destroyed.
        server.openGate();
        DrawGlobals::URL_CHECK_CONNECTION = savedProbe;
        AppData::HANDDRAWN_ONLINE = savedManifest;
        DrawGlobals::connection = false;
        SupportLog::resetRun();
    }

    void answer(Mode m, httplib::Response& r) {
        switch (m) {
        case Ok: r.set_content("<content/>", "text/plain"); break;
        case NotFound: r.status = 404; break;
        case Redirect: r.set_redirect(server.url("/moved")); break;
        case Hold:
            server.waitGate();
            r.set_content("<content/>", "text/plain");
            break;
        }
    }

    // Lets late answers arrive (or not) and the loop run their handlers.
    void settle(std::atomic<int>& done, int count) {
        // done rises inside the handler, before the client has handled the response, so 20 further
        // steps of 100 give the loop 2000 of clock time to deliver it. A failed ASSERT here leaves
        // only settle, not the calling test.
        ASSERT_TRUE(loop.runUntil([&] { return done >= count; }, kBound));
        for (int i = 0; i < 20; ++i) loop.advance(100);
    }

    int logCount(const std::string& fragment) {
        std::string log = SupportLog::getLog();
        int n = 0;
        for (auto p = log.find(fragment); p != std::string::npos; p = log.find(fragment, p + 1)) ++n;
        return n;
    }

    testing_support::TempHome home;
    testing_support::LogCapture capture;
    pv::ManualClock clock;
    // Takes the clock by reference, so clock must stay declared above it.
    pv::EventLoop loop{clock};
    FakeServer server;
    std::atomic<Mode> probe{Ok}, manifest{Ok};
    std::atomic<int> probeHits{0}, probeDone{0}, manifestHits{0}, manifestDone{0}, movedHits{0};
    std::vector<bool> told;
    std::string savedProbe, savedManifest;
};

} // namespace

TEST_F(ConnectionManagerTest, ProbeFoundAnswersOnlineOnce) {
    // With the manifest held, only the probe can be the source of the first answer.
    manifest = Hold;
    ConnectionManager cm(loop);
    EXPECT_FALSE(cm.monitor().running());
    cm.checkNow();
    ASSERT_TRUE(loop.runUntil([&] { return !told.empty(); }, kBound));
    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_TRUE(DrawGlobals::connection);
    EXPECT_FALSE(cm.monitor().running());
    EXPECT_FALSE(cm.recheckRunning());
    server.openGate();
    settle(manifestDone, 1);
    // The manifest has completed by now; a long stretch of clock time shows that neither it nor a
    // leftover timer sends a second message.
    loop.advance(60000);
    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_EQ(logCount("Connection checkNow() = false"), 1);
}

TEST_F(ConnectionManagerTest, ManifestFirstThenTheMonitorChangesNothing) {
    // The mirror case: the probe is held, so the first true can only come from the manifest fetch.
    probe = Hold;
    ConnectionManager cm(loop);
    cm.checkNow();
    ASSERT_TRUE(loop.runUntil([&] { return !told.empty(); }, kBound));
    EXPECT_EQ(told, std::vector<bool>{true});
    server.openGate();
    // The late probe also says online, and told must still hold a single entry.
    settle(probeDone, 1);
    loop.advance(30000);
    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_TRUE(DrawGlobals::connection);
}

TEST_F(ConnectionManagerTest, UnavailableFirstWinsAndTheNextCycleCanAnswerOnline) {
    // A 404 from the probe settles the cycle as offline although the manifest request is still
    // open.
    probe = NotFound;
    manifest = Hold;
    ConnectionManager cm(loop);
    cm.checkNow();
    ASSERT_TRUE(loop.runUntil([&] { return !told.empty(); }, kBound));
    EXPECT_EQ(told, std::vector<bool>{false});
    EXPECT_FALSE(DrawGlobals::connection);
    server.openGate(); // the held manifest now completes, unheard
    settle(manifestDone, 1);
    EXPECT_EQ(told, std::vector<bool>{false});

    probe = Ok;
    // Passing true starts a fresh cycle in a manager that has already answered; the next test
    // shows that a plain checkNow stays silent there.
    cm.checkNow(true);
    ASSERT_TRUE(loop.runUntil([&] { return told.size() == 2; }, kBound));
    EXPECT_EQ(told, (std::vector<bool>{false, true}));
    EXPECT_TRUE(DrawGlobals::connection);
}

TEST_F(ConnectionManagerTest, WithoutResetAnAnsweredManagerTellsNothing) {
    ConnectionManager cm(loop);
    cm.checkNow();
    ASSERT_TRUE(loop.runUntil([&] { return !told.empty(); }, kBound));
    ASSERT_EQ(told, std::vector<bool>{true});
    probe = NotFound;
    manifest = NotFound;
    // probeDone counts over the whole test, so the wait is for one more than the present value,
    // not for 1.
    int probes = probeDone;
    cm.checkNow();
    settle(probeDone, probes + 1);
    loop.advance(20000);
    EXPECT_EQ(told, std::vector<bool>{true});
}

// Both requests are held, so no answer can stop the repeating check while its log lines are
// counted. One check logs 1 line after 5000 and 2 after 10000; if the second checkNow left the
// first check running as well, the counts would be 2 and 4.
TEST_F(ConnectionManagerTest, TwoQuickCyclesLeaveOneRepeatingCheck) {
    probe = Hold;
    manifest = Hold;
    ConnectionManager cm(loop);
    cm.checkNow();
    cm.checkNow(true);
    EXPECT_TRUE(cm.recheckRunning());
    loop.advance(5000);
    EXPECT_EQ(logCount("Connection checkConnection() = false"), 1);
    loop.advance(5000);
    EXPECT_EQ(logCount("Connection checkConnection() = false"), 2);
    EXPECT_TRUE(told.empty());
    // The held probe answers: the next repeating check finds it.
    server.openGate();
    ASSERT_TRUE(loop.runUntil([&] { return !told.empty(); }, kBound));
    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_FALSE(cm.recheckRunning());
}

// A captive portal answers with a redirect: that is offline, and neither
// the probe nor the last-resort fetch follows it.
TEST_F(ConnectionManagerTest, RedirectsAreOfflineAndNotFollowed) {
    probe = Redirect;
    manifest = Redirect;
    ConnectionManager cm(loop);
    EXPECT_FALSE(cm.monitor().urlRequest().followRedirects);
    EXPECT_EQ(cm.monitor().urlRequest().timeoutMs, ConnectionManager::PROBE_TIMEOUT_MS);
    cm.checkNow();
    ASSERT_TRUE(loop.runUntil([&] { return !told.empty(); }, kBound));
    // Waits until the manifest request has been answered too, so the movedHits check covers both
    // redirects. The moved page would answer with success, so following either one would raise the
    // counter.
    settle(manifestDone, 1);
    EXPECT_EQ(told, std::vector<bool>{false});
    EXPECT_EQ(movedHits, 0);
}

// Nothing listens on the service's port: the last-resort fetch fails.
TEST_F(ConnectionManagerTest, NoServerAnswersOffline) {
    // Replaces the URLs from SetUp before the manager is built; TearDown still restores the
    // originals, which were saved earlier.
    std::string closed = "http://127.0.0.1:" + std::to_string(FakeServer::unusedPort());
    DrawGlobals::URL_CHECK_CONNECTION = closed + "/pn_ok.txt";
    AppData::HANDDRAWN_ONLINE = closed + "/library/penvella20.xml";
    ConnectionManager cm(loop);
    cm.checkNow();
    ASSERT_TRUE(loop.runUntil([&] { return !told.empty(); }, kBound));
    EXPECT_EQ(told, std::vector<bool>{false});
    EXPECT_FALSE(DrawGlobals::connection);
}

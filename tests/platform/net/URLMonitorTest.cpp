/*
 * Polls a fake route through URLMonitor and checks when listeners are told that a service is
 * available or not. The fixture's answer sets the status of the next reply, and hits counts the
 * polls that reached the server; both are atomic because httplib runs handlers on its own threads.
 * Polls follow the manual clock, so advancing the loop brings the next one on without waiting,
 * while the replies are awaited in real time.
 */
#include "FakeServer.h"

#include "platform/core/Clock.h"
#include "platform/core/EventLoop.h"
#include "platform/net/StatusEvent.h"
#include "platform/net/URLMonitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using namespace pv;
using testing_support::FakeServer;

namespace {

constexpr double kBound = 15000;

// The application's monitors add a way to ask at once.
class AskableMonitor : public URLMonitor {
public:
    using URLMonitor::URLMonitor;
    void checkNow() { checkStatus(); }
};

class URLMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.server().Get("/probe", [this](const httplib::Request&, httplib::Response& r) {
            ++hits;
            r.status = answer.load();
            r.set_content("ok", "text/plain");
        });
        server.start();
    }

    ManualClock clock;
    EventLoop loop{clock};
    FakeServer server;
    std::atomic<int> answer{200};
    std::atomic<int> hits{0};
};

} // namespace

TEST_F(URLMonitorTest, TellsTheFirstAnswerAndThenOnlyChanges) {
    AskableMonitor monitor(loop, HttpRequest(server.url("/probe")), 10000);
    std::vector<std::string> codes;
    auto c = monitor.on<StatusEvent>(StatusEvent::STATUS, [&](StatusEvent& e) { codes.push_back(e.code); });
    monitor.start();
    ASSERT_TRUE(loop.runUntil([&] { return codes.size() == 1; }, kBound));
    EXPECT_EQ(codes[0], "Service.available");
    EXPECT_TRUE(monitor.available());
    EXPECT_GT(monitor.lastStatusUpdate(), 0);

    // Same answer on the next poll: nothing told.
    double firstUpdate = monitor.lastStatusUpdate();
    loop.advance(10000);
    // An unchanged answer sends no event, so the later update time is the only sign that the
    // second poll has finished.
    ASSERT_TRUE(loop.runUntil([&] { return monitor.lastStatusUpdate() > firstUpdate; }, kBound));
    EXPECT_EQ(hits, 2);
    EXPECT_EQ(codes.size(), 1u);

    // The URL starts failing: the next poll tells the change.
    answer = 404;
    loop.advance(10000);
    ASSERT_TRUE(loop.runUntil([&] { return codes.size() == 2; }, kBound));
    EXPECT_EQ(codes[1], "Service.unavailable");
    EXPECT_FALSE(monitor.available());

    // Stopped: time passes, nobody asks.
    monitor.stop();
    int before = hits;
    // Six intervals of 10000 go by without a request reaching the server.
    loop.advance(60000);
    EXPECT_EQ(hits, before);
    EXPECT_FALSE(monitor.running());
}

TEST_F(URLMonitorTest, StatusesOutsideTheListAndTransportErrorsAreUnavailable) {
    // 204 counts as available although it is not 200. The 302 is sent without a Location, so there
    // is nothing to follow and it is judged as it stands.
    for (int status : {204, 302, 500}) {
        SCOPED_TRACE(status);
        answer = status;
        // With an interval of 0, start() still makes one check.
        URLMonitor monitor(loop, HttpRequest(server.url("/probe")), 0);
        std::vector<std::string> codes;
        auto c = monitor.on<StatusEvent>(StatusEvent::STATUS, [&](StatusEvent& e) { codes.push_back(e.code); });
        monitor.start();
        ASSERT_TRUE(loop.runUntil([&] { return !codes.empty(); }, kBound));
        EXPECT_EQ(codes[0], status == 204 ? "Service.available" : "Service.unavailable");
    }
    // Nothing listens on this port, so no status comes back at all, and the monitor has to report
    // that like a bad status.
    URLMonitor dead(loop, HttpRequest("http://127.0.0.1:" + std::to_string(FakeServer::unusedPort()) + "/probe"), 0);
    std::vector<std::string> codes;
    auto c = dead.on<StatusEvent>(StatusEvent::STATUS, [&](StatusEvent& e) { codes.push_back(e.code); });
    dead.start();
    ASSERT_TRUE(loop.runUntil([&] { return !codes.empty(); }, kBound));
    EXPECT_EQ(codes[0], "Service.unavailable");
}

TEST_F(URLMonitorTest, ZeroIntervalChecksOnlyWhenAsked) {
    AskableMonitor monitor(loop, HttpRequest(server.url("/probe")), 10000);
    int told = 0;
    auto c = monitor.addEventListener(StatusEvent::STATUS, [&](Event&) { ++told; });
    monitor.start();
    ASSERT_TRUE(loop.runUntil([&] { return told == 1; }, kBound));
    // Takes back the 10000 interval of a running monitor, so the 60000 that pass next bring no
    // poll and hits stays at 1.
    monitor.setPollInterval(0);
    loop.advance(60000);
    EXPECT_EQ(hits, 1);
    answer = 500;
    monitor.checkNow();
    monitor.checkNow(); // a check under way is not doubled
    ASSERT_TRUE(loop.runUntil([&] { return told == 2; }, kBound));
    // One hit from start() and one from the two calls to checkNow.
    EXPECT_EQ(hits, 2);
    EXPECT_FALSE(monitor.available());
}

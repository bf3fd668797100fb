/*
 * Checks what the app reports about its use on two channels: activity records, which reach a fake
 * gateway as AMF calls, and analytics hits, which a /collect handler on the same loopback server
 * stores as field maps. SetUp clears static state, points the static addresses at that server and
 * turns the connection on; TearDown clears state again, because statics outlive a test. A test
 * logs something, drives the event loop until the request has arrived, then compares the recorded
 * fields.
 */
#include "app/DrawGlobals.h"
#include "app/dataStore/ActivityLog.h"
#include "app/dataStore/GoogleLog.h"
#include "app/database/FakeGateway.h"
#include "app/database/LoginManager.h"
#include "app/database/ServerDataBase.h"
#include "app/utilities/SupportLog.h"
#include "support/TempHome.h"

#include "platform/codec/Utf16.h"
#include "platform/core/Clock.h"
#include "platform/core/EventLoop.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

using testing_support::FakeGateway;
using testing_support::FakeServer;

namespace {

constexpr double kBound = 15000;

class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SupportLog::resetRun();
        LoginManager::reset();
        ActivityLog::reset();
        GoogleLog::reset();
        // Each request becomes one map; a repeated parameter would keep its last value, since the
        // map is filled by assignment. The lock is needed because httplib runs handlers on its own
        // threads while the test polls received().
        server.server().Post("/collect", [this](const httplib::Request& q, httplib::Response& r) {
            std::lock_guard lock(mutex);
            std::map<std::string, std::string> fields;
            for (auto& [k, v] : q.params) fields[k] = v;
            hits.push_back(fields);
            r.set_content("", "image/gif");
        });
        server.start();
        ServerDataBase::SERVICE_HOST = server.url("");
        ServerDataBase::resetConnection();
        GoogleLog::COLLECTOR_URL = server.url("/collect");
        GoogleLog::PROPERTY_ID = "UA-1-2";
        GoogleLog::APPLICATION_ID = "app.id";
        GoogleLog::currentScreen = nullptr;
        DrawGlobals::machineID = "abc123-1000";
        DrawGlobals::connection = true;
    }
    void TearDown() override {
        DrawGlobals::connection = false;
        GoogleLog::currentScreen = nullptr;
        ActivityLog::reset();
        GoogleLog::reset();
        LoginManager::reset();
        ServerDataBase::resetConnection();
        SupportLog::resetRun();
    }
    std::vector<std::map<std::string, std::string>> received() {
        std::lock_guard lock(mutex);
        return hits;
    }

    testing_support::TempHome home;
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    FakeServer server;
    FakeGateway gateway{server};
    std::mutex mutex;
    std::vector<std::map<std::string, std::string>> hits;
};

TEST_F(RecordsTest, ActivityRecordCarriesUserEnvironmentAndValuesInOrder) {
    LoginManager::UID = 31;
    DrawGlobals::deviceResolutionX = 1920;
    DrawGlobals::deviceResolutionY = 1080;
    ActivityLog::log("plotlet", "open", "My trip", "local");
    ASSERT_TRUE(loop.runUntil([&] { return gateway.received().size() == 1; }, kBound));
    auto call = gateway.received()[0].call;
    EXPECT_EQ(call.target, "morvane.logActivity");
    // User and environment go in front of the caller's arguments. Four arguments were passed to
    // log, yet seven values arrive: an omitted fifth still takes its place, so positions stay
    // fixed.
    std::vector<pv::AmfValue> expected = {31, ActivityLog::environment(), "plotlet", "open", "My trip", "local", ""};
    EXPECT_EQ(call.body.asArray().dense, expected);
    EXPECT_EQ(ActivityLog::environment(), DrawGlobals::runtimeVersion + " " + DrawGlobals::osText + " 1920x1080");
}

TEST_F(RecordsTest, NothingIsSentWhileOffline) {
    ActivityLog::log("plotlet", "create");
    ASSERT_TRUE(ActivityLog::holdsServerData());
    DrawGlobals::connection = false;
    ActivityLog::log("authentication", "loginFail", "a@b.c", "refused");
    GoogleLog::logEvent("loginFail", "tryLogin", "refused", 0);
    GoogleLog::logScreen("VantrelLogin");
    EXPECT_FALSE(ActivityLog::holdsServerData());
    EXPECT_EQ(GoogleLog::hitsInFlight(), 0u);
    // This condition cannot hold, so the loop runs up to the limit of 200 and gives a stray
    // request time to arrive.
    loop.runUntil([] { return false; }, 200);
    EXPECT_TRUE(received().empty());
    // The record logged while online may have arrived, so the gateway need not be empty. Index 2
    // is the first logged argument, after user and environment.
    for (auto& r : gateway.received()) EXPECT_NE(r.call.body.at(2)->asString(), "authentication");
}

TEST_F(RecordsTest, EventHitCarriesEveryFieldCutToItsLength) {
    GoogleLog::currentScreen = [] { return "EditScreen"; };
    // The 499 letters leave room for one UTF-16 unit, but the emoji takes two. It is dropped
    // whole, so "el" ends at 499 units, not 500.
    std::string label = std::string(499, 'l') + "\U0001F600" + "tail"; // the emoji would straddle unit 500
    GoogleLog::logEvent(std::string(200, 'c'), std::string(600, 'a'), label, 3);
    ASSERT_TRUE(loop.runUntil([&] { return received().size() == 1; }, kBound));
    auto f = received()[0];
    // "cid" joins machine ID and user with a dash, so user -1 gives "abc123-1000--1". The whole
    // map is compared, so an additional field fails too.
    std::map<std::string, std::string> expected = {
        {"v", "1"}, {"tid", "UA-1-2"}, {"cid", "abc123-1000--1"}, {"uid", "-1"}, {"an", "Penvella"},
        {"av", DrawGlobals::getVersionNumber()}, {"cd3", "-1"}, {"aid", "app.id"}, {"aiid", "com.android.vending"},
        {"t", "event"}, {"cd", "EditScreen"}, {"ec", std::string(150, 'c')}, {"ea", std::string(500, 'a')},
        {"el", std::string(499, 'l')}, {"ev", "3"}};
    EXPECT_EQ(f, expected);
}

TEST_F(RecordsTest, ScreenViewAndEventWithoutAnOpenScreen) {
    LoginManager::UID = 0;
    GoogleLog::currentScreen = [] { return std::string(); };
    GoogleLog::logScreen("BrowseProjects");
    GoogleLog::logEvent("url", "help", "About");
    ASSERT_TRUE(loop.runUntil([&] { return received().size() == 2; }, kBound));
    auto hitsSeen = received();
    // The two requests may arrive in either order, so "t" tells them apart.
    const auto& screen = hitsSeen[0].at("t") == "screenview" ? hitsSeen[0] : hitsSeen[1];
    const auto& event = hitsSeen[0].at("t") == "event" ? hitsSeen[0] : hitsSeen[1];
    EXPECT_EQ(screen.at("cd"), "BrowseProjects");
    EXPECT_EQ(screen.at("cid"), "abc123-1000-0");
    EXPECT_EQ(event.count("cd"), 0u);
    EXPECT_EQ(event.at("ev"), "1");
    EXPECT_EQ(event.at("uid"), "0");
}

} // namespace

/*
 * Checks the message bus by registering listeners under string ids, telling those ids and
 * comparing what was called, in which order and with what data. Many listeners push a name into
 * the fixture's shared list of calls. The harder cases change the listeners, tell again or throw
 * from inside a running listener. The bus is static, so each test starts it anew.
 */
#include "app/bus/VantrelBus.h"
#include "app/utilities/SupportLog.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Gives the log test a class of its own to name when a shared pointer is told.
struct BusRecord {};

class VantrelBusTest : public ::testing::Test {
protected:
    // The bus and the log are static and outlive a test object, so what an earlier test left in
    // them must go first.
    void SetUp() override {
        SupportLog::resetRun();
        VantrelBus::init();
    }
    void TearDown() override { SupportLog::resetRun(); }

    testing_support::TempHome home;
    std::vector<std::string> calls;

    // Each call makes a new function, so a test that wants to forget one by function has to keep
    // the returned handle.
    BusFunction record(const std::string& name) {
        return VantrelBus::fn([this, name](const BusData&) { calls.push_back(name); });
    }
};

TEST_F(VantrelBusTest, TellCallsListenersOfTheIdInRegistrationOrderWithTheDataOnly) {
    std::vector<std::string> seen;
    VantrelBus::listen("msg_a", VantrelBus::fn([&](const BusData& d) { seen.push_back("1:" + std::any_cast<std::string>(d)); }));
    VantrelBus::listen("msg_b", record("other"));
    VantrelBus::listen("msg_a", VantrelBus::fn([&](const BusData& d) { seen.push_back("2:" + std::any_cast<std::string>(d)); }));
    VantrelBus::tell("msg_a", std::string("x"));
    VantrelBus::tell("msg_a", "y"); // a literal arrives as a std::string
    EXPECT_EQ(seen, (std::vector<std::string>{"1:x", "2:x", "1:y", "2:y"}));
    EXPECT_TRUE(calls.empty());
}

// One handle is registered twice, so the first tell adds two calls. A single forget removes both
// registrations, and the second tell leaves the count at 2.
TEST_F(VantrelBusTest, SameFunctionTwiceIsCalledTwiceAndForgottenTogether) {
    auto f = record("f");
    VantrelBus::listen("msg_a", f);
    VantrelBus::listen("msg_a", f);
    VantrelBus::tell("msg_a");
    EXPECT_EQ(calls.size(), 2u);
    VantrelBus::forget("msg_a", f);
    VantrelBus::tell("msg_a");
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(VantrelBus::listenerCount("msg_a"), 0u);
}

// The first tell gives A then B although A removed itself midway, and the second gives only B. A
// walk that stepped over an entry after the removal would lose the first B.
TEST_F(VantrelBusTest, ListenerForgettingItselfStillLetsTheNextOneRunOnce) {
    BusFunction a;
    a = VantrelBus::fn([&](const BusData&) {
        calls.push_back("A");
        VantrelBus::forget("msg_a", a);
    });
    VantrelBus::listen("msg_a", a);
    VantrelBus::listen("msg_a", record("B"));
    VantrelBus::tell("msg_a");
    VantrelBus::tell("msg_a");
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B", "B"}));
    a.reset();
}

TEST_F(VantrelBusTest, ListenerForgettingALaterOneStopsItInThatTell) {
    auto b = record("B");
    // The removal comes after the tell began but before B's turn, so a tell may not simply run a
    // copy of the list taken at its start.
    VantrelBus::listen("msg_a", VantrelBus::fn([&](const BusData&) {
        calls.push_back("A");
        VantrelBus::forget("msg_a", b);
    }));
    VantrelBus::listen("msg_a", b);
    VantrelBus::tell("msg_a");
    EXPECT_EQ(calls, (std::vector<std::string>{"A"}));
}

// The first tell makes one call and registers the function again. The second runs both
// registrations, giving 1 + 2 = 3 calls, and the size check keeps it from adding more.
TEST_F(VantrelBusTest, ListenerAddedDuringATellWaitsForTheNextTell) {
    BusFunction a;
    a = VantrelBus::fn([&](const BusData&) {
        calls.push_back("A");
        if (calls.size() == 1) VantrelBus::listen("msg_a", a);
    });
    VantrelBus::listen("msg_a", a);
    VantrelBus::tell("msg_a");
    EXPECT_EQ(calls.size(), 1u);
    VantrelBus::tell("msg_a");
    EXPECT_EQ(calls.size(), 3u);
    // The listener refers to the local variable, so both registrations are dropped while that
    // variable still exists.
    VantrelBus::forget("msg_a");
    a.reset();
}

TEST_F(VantrelBusTest, InnerTellRunsToItsEndBeforeTheOuterGoesOn) {
    VantrelBus::listen("msg_outer", VantrelBus::fn([&](const BusData&) {
        calls.push_back("outer1");
        VantrelBus::tell("msg_inner");
    }));
    VantrelBus::listen("msg_outer", record("outer2"));
    VantrelBus::listen("msg_inner", record("inner"));
    VantrelBus::tell("msg_outer");
    EXPECT_EQ(calls, (std::vector<std::string>{"outer1", "inner", "outer2"}));
}

TEST_F(VantrelBusTest, ErrorInAListenerEndsTheTellAndReachesTheTeller) {
    VantrelBus::listen("msg_a", record("A"));
    VantrelBus::listen("msg_a", VantrelBus::fn([](const BusData&) { throw std::runtime_error("boom"); }));
    VantrelBus::listen("msg_a", record("C"));
    EXPECT_THROW(VantrelBus::tell("msg_a"), std::runtime_error);
    EXPECT_EQ(calls, (std::vector<std::string>{"A"}));
    // The bus is still usable, and the listeners are all still there.
    EXPECT_EQ(VantrelBus::listenerCount("msg_a"), 3u);
}

TEST_F(VantrelBusTest, ForgetWithoutFunctionRemovesEveryOwnersListenersOfThatIdOnly) {
    VantrelBus::listen("msg_a", record("first"));
    VantrelBus::listen("msg_b", record("b"));
    VantrelBus::listen("msg_a", record("second"));
    VantrelBus::forget("msg_a");
    VantrelBus::forget("msg_never"); // nothing registered: no effect
    VantrelBus::tell("msg_a");
    VantrelBus::tell("msg_b");
    EXPECT_EQ(calls, (std::vector<std::string>{"b"}));
}

TEST_F(VantrelBusTest, ActionFilterAndExactCaseIds) {
    struct Case {
        std::string listenId, listenAction, tellId, tellAction;
        bool heard;
    };
    const Case cases[] = {
        {"msg_a", "x", "msg_a", "", false},
        {"msg_a", "", "msg_a", "x", true},
        {"msg_a", "x", "msg_a", "x", true},
        {"msg_a", "x", "msg_a", "y", false},
        {"MSG_APPLY_PROJECTS_FILTER", "", "msg_apply_projects_filter", "", false},
        {"MSG_APPLY_PROJECTS_FILTER", "", "MSG_APPLY_PROJECTS_FILTER", "", true},
    };
    for (const auto& c : cases) {
        // Each row needs an empty bus. Otherwise the unfiltered msg_a listener of the second row
        // would hear the fourth row's tell with action y, which must go unheard.
        VantrelBus::init();
        calls.clear();
        VantrelBus::listen(c.listenId, record("L"), c.listenAction);
        VantrelBus::tell(c.tellId, {}, c.tellAction);
        EXPECT_EQ(!calls.empty(), c.heard) << c.listenId << "/" << c.listenAction << " told " << c.tellId << "/"
                                           << c.tellAction;
    }
}

TEST_F(VantrelBusTest, EveryTellWritesOneLogLineNamingItsData) {
    VantrelBus::tell("msg_nobody");
    VantrelBus::tell("msg_flag", true);
    VantrelBus::tell("msg_text", std::string("hello"));
    VantrelBus::tell("msg_number", 2.5);
    // The number is above 2147483647, the largest signed 32-bit value, so a log that went through
    // int would not print it as told.
    VantrelBus::tell("msg_id", uint32_t(4000000000u));
    VantrelBus::tell("msg_record", std::make_shared<BusRecord>());
    std::string log = SupportLog::getLog();
    EXPECT_NE(log.find(": (BUS TELL: msg_nobody)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Boolean=true (BUS TELL: msg_flag)"), std::string::npos) << log;
    EXPECT_NE(log.find("String=hello (BUS TELL: msg_text)"), std::string::npos) << log;
    EXPECT_NE(log.find("Number=2.5 (BUS TELL: msg_number)"), std::string::npos) << log;
    EXPECT_NE(log.find("Number=4000000000 (BUS TELL: msg_id)"), std::string::npos) << log;
    // The class name must follow the colon directly, with no namespace before it.
    EXPECT_NE(log.find(": BusRecord (BUS TELL: msg_record)"), std::string::npos) << log;
    EXPECT_EQ(log.find("shared_ptr"), std::string::npos) << log;
}

} // namespace

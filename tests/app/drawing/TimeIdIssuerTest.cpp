#include "app/drawing/CustomHand.h"
#include "app/drawing/TimeIdIssuer.h"
#include "platform/core/EventLoop.h"

#include <gtest/gtest.h>

TEST(TimeIdIssuer, FollowsOnWithinTheWindowAndRestartsFromTheClockOutsideIt) {
    struct Case {
        uint32_t last, now, expected;
    } cases[] = {
        {0, 5000, 5000},           // first id: the clock
        {5000, 5000, 5001},        // same millisecond
        {5001, 5000, 5002},        // ids already ahead of the clock
        {5000, 5003, 5003},        // clock moved on
        {700000, 100001, 700001},  // clock set back by less than ten minutes
        {700000, 100000, 100000},  // ... by ten minutes or more
    };
    for (const Case& c : cases) {
        TimeIdIssuer ids;
        if (c.last != 0) ids.next(c.last);
        EXPECT_EQ(ids.next(c.now), c.expected) << "last " << c.last << " now " << c.now;
        EXPECT_EQ(ids.last(), c.expected);
    }
}

TEST(TimeIdIssuer, HandsMadeInOneMillisecondGetDistinctIds) {
    // An hour past the other tests' clocks, so hands they made do not count.
    pv::ManualClock clock{1767225600000.0 + 3600000};
    pv::EventLoop loop{clock};
    CustomHand a, b;
    EXPECT_EQ(a.uniqueID, uint32_t(uint64_t(clock.epochMs())));
    EXPECT_EQ(b.uniqueID, a.uniqueID + 1);
    loop.advance(50);
    EXPECT_EQ(CustomHand().uniqueID, a.uniqueID + 50);
}

/*
 * Checks that one call moves the listed service addresses to a given base address, then puts the
 * old values back, since they are globals shared with other tests.
 */
#include "app/DrawGlobals.h"
#include "app/dataStore/AppData.h"
#include "app/dataStore/GoogleLog.h"
#include "app/dataStore/ServiceEndpoints.h"
#include "app/database/ServerDataBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Scripted runs must reach nothing but the address given: every endpoint moves.
TEST(ServiceEndpoints, AllPointAtOneAddress) {
    // Pointers let the same list serve for saving, checking and restoring.
    std::vector<std::string*> all = {&DrawGlobals::URL_PN_HOME,       &DrawGlobals::URL_HELP,
                                     &DrawGlobals::URL_ACCOUNT,       &DrawGlobals::URL_SIGN_UP,
                                     &DrawGlobals::URL_FORGOT_PASS,   &DrawGlobals::URL_CHECK_CONNECTION,
                                     &DrawGlobals::URL_SHARES,        &DrawGlobals::URL_HANDS,
                                     &DrawGlobals::URL_ONLINE_IMAGES, &AppData::HANDDRAWN_ONLINE,
                                     &ServerDataBase::SERVICE_HOST,   &GoogleLog::COLLECTOR_URL};
    std::vector<std::string> saved;
    for (auto* s : all) saved.push_back(*s);
    ServiceEndpoints::pointAt("http://127.0.0.1:9");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means
    // "begins with". EXPECT, unlike ASSERT, goes on after a failure, so the restore below is still
    // reached.
    for (auto* s : all) EXPECT_EQ(s->rfind("http://127.0.0.1:9", 0), 0u) << *s;
    EXPECT_EQ(DrawGlobals::URL_CHECK_CONNECTION, "http://127.0.0.1:9/pn_ok.txt");
    EXPECT_EQ(AppData::HANDDRAWN_ONLINE, "http://127.0.0.1:9/library/penvella20.xml");
    for (std::size_t i = 0; i < all.size(); ++i) *all[i] = saved[i];
}

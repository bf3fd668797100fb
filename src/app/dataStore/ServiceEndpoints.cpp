/*
 * Rewrites the global service addresses from one base by plain joining, so the base should not end
 * in a slash. The fields are shared statics: code that copied an address before pointAt ran keeps
 * the earlier one. Nothing here connects or checks the base.
 */
#include "app/dataStore/ServiceEndpoints.h"

#include "app/DrawGlobals.h"
#include "app/dataStore/AppData.h"
#include "app/dataStore/GoogleLog.h"
#include "app/database/ServerDataBase.h"

void ServiceEndpoints::pointAt(const std::string& base) {
    DrawGlobals::URL_PN_HOME = base;
    DrawGlobals::URL_HELP = base + "/help";
    DrawGlobals::URL_ACCOUNT = base + "/account";
    DrawGlobals::URL_SIGN_UP = base + "/signup";
    DrawGlobals::URL_FORGOT_PASS = base + "/forgotten-password";
    DrawGlobals::URL_CHECK_CONNECTION = base + "/pn_ok.txt";
    DrawGlobals::URL_SHARES = base + "/share/";
    DrawGlobals::URL_HANDS = base + "/library/hands/";
    DrawGlobals::URL_ONLINE_IMAGES = base + "/library/images/online/";
    AppData::HANDDRAWN_ONLINE = base + "/library/penvella20.xml";
    ServerDataBase::SERVICE_HOST = base;
    GoogleLog::COLLECTOR_URL = base + "/collect";
}

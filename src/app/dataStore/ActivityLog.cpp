/*
 * Hands each record to a single ServerData object that is created by the first log call made while
 * connected and then reused. The connection is checked on every call, and a call made offline
 * releases the object as well as dropping the record.
 */
#include "app/dataStore/ActivityLog.h"

#include "app/DrawGlobals.h"
#include "app/database/ServerData.h"

std::unique_ptr<ServerData>& ActivityLog::serverData() {
    static std::unique_ptr<ServerData> d;
    return d;
}

bool ActivityLog::holdsServerData() { return serverData() != nullptr; }

void ActivityLog::reset() { serverData().reset(); }

std::string ActivityLog::environment() {
    return DrawGlobals::runtimeVersion + " " + DrawGlobals::osText + " " + std::to_string(DrawGlobals::deviceResolutionX) +
           "x" + std::to_string(DrawGlobals::deviceResolutionY);
}

void ActivityLog::log(const std::string& category, const std::string& action, const std::string& value1,
                      const std::string& value2, const std::string& value3) {
    auto& data = serverData();
    if (!DrawGlobals::connection) {
        data.reset();
        return;
    }
    // After an offline call has released the object, the next online call builds a new one here.
    if (!data) data = std::make_unique<ServerData>();
    data->logActivity(environment(), category, action, value1, value2, value3);
}

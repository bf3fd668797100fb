#pragma once
#include <memory>
#include <string>

class ServerData;

// Activity records sent to the maker's service, only while online; what
// comes while offline is dropped.
class ActivityLog {
public:
    ActivityLog() = delete;

    static void log(const std::string& category, const std::string& action, const std::string& value1 = "",
                    const std::string& value2 = "", const std::string& value3 = "");
    // Runtime version, operating system and screen size ("1.0 Linux 1920x1080").
    static std::string environment();
    // True while a remote-call object is kept (tests).
    static bool holdsServerData();
    static void reset();

private:
    static std::unique_ptr<ServerData>& serverData();
};

#pragma once
#include "app/database/ServerDataBase.h"
#include "platform/core/Connection.h"

#include <functional>
#include <memory>
#include <string>

// One operation per remote method of the maker's service. A caller keeps
// its own object, listens for ServerDataEvent on it and may make any
// number of calls; each answered call raises one "event_got_data".
class ServerData : public ServerDataBase {
public:
    void tryLogin(const std::string& email, const std::string& password, const std::string& env = "",
                  const std::string& version = "0");
    void createPNShare(int userId, const std::string& title, bool flag1, bool flag2, bool flag3,
                       const std::string& uploadFileName, const std::string& env, double sizeMB, int shareKind);
    void deleteShare(int userId, const std::string& title, const std::string& shareName);
    void notifySupportOfError(const std::string& report);
    void submitFeedback(const std::string& text, int rating);
    void logActivity(const std::string& env, const std::string& category, const std::string& action,
                     const std::string& value1 = "", const std::string& value2 = "", const std::string& value3 = "");
    // Sends nothing while the current user id is 0 or below.
    void getPNShares();
    void getOnlineHands();

    // A fresh object for one call whose only interest is whether it was
    // answered: `answered(true)` on its data, `answered(false)` on failure.
    // The handles go into `listeners`, which the caller clears before its next call.
    static std::unique_ptr<ServerData> forOneAnswer(pv::Connections& listeners, std::function<void(bool)> answered);

private:
    void sent(const char* text);
};

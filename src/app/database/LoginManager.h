#pragma once
#include "platform/net/AmfValue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class ServerData;

namespace pv {
class URLLoader;
}

// The account state of the run, the probe of the maker's web site and the
// sign-in through the gateway. (The remembered sign-in is LocalLoginDetails'.)
class LoginManager {
public:
    LoginManager() = delete;

    static constexpr const char* CONNECTED_UNKNOWN = "connected_unknown";
    static constexpr const char* NOT_CONNECTED = "not_connected";
    static constexpr const char* CONNECTED = "connected";

    static std::string connected;
    static int UID;
    static std::string loginName;
    static std::string password; // this run's last attempt, memory only
    static bool rememberPassword;
    static bool loggedIn;
    static std::string firstName;
    static std::string surname;
    static std::string companyName;
    static bool noOnlineStore;

    // What a sign-in answer says: the account, or none for a refusal (no
    // list, an empty list, a row without "UID" or with a negative one).
    struct Account {
        int uid = 0;
        std::string firstName, surname, companyName;
        bool noOnlineStore = false;
    };
    static std::optional<Account> readAnswer(const pv::AmfValue& answer);

    // Asks the web site's "/login" page whether it answers; the function is
    // called once, on the first answer.
    static void checkConnection(std::function<void()> answered = {});
    // Asks again on the same loader; nothing before the first check.
    static void recheckConnection();

    using Callback = std::function<void(bool success, const std::string& text)>;
    // Starts a sign-in; the callback is called once with the outcome (a
    // call that fails in transport is a failure too).
    static void tryLogin(Callback callback, bool remember, const std::string& email, const std::string& password,
                         const std::string& env, const std::string& version);

    // Back to the start of a run (tests).
    static void reset();

private:
    static std::unique_ptr<ServerData>& loginData();
    static std::unique_ptr<pv::URLLoader>& probeLoader();
    static void askProbe();
    static void probeAnswered(bool connectedNow);
};

#include "app/database/LoginManager.h"

#include "app/database/FileInfoVO.h"
#include "app/database/ServerData.h"
#include "app/database/ServerDataEvent.h"
#include "app/regionalise/GetText.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/Connection.h"

#include <cmath>

std::string LoginManager::connected = LoginManager::CONNECTED_UNKNOWN;
int LoginManager::UID = -1;
std::string LoginManager::loginName;
std::string LoginManager::password;
bool LoginManager::rememberPassword = false;
bool LoginManager::loggedIn = false;
std::string LoginManager::firstName;
std::string LoginManager::surname;
std::string LoginManager::companyName;
bool LoginManager::noOnlineStore = false;

namespace {
pv::Connections& answerListeners() {
    static pv::Connections c;
    return c;
}
} // namespace

std::unique_ptr<ServerData>& LoginManager::loginData() {
    static std::unique_ptr<ServerData> d;
    return d;
}

std::optional<LoginManager::Account> LoginManager::readAnswer(const pv::AmfValue& answer) {
    auto rows = FileInfoVO::rowsOf(answer);
    if (rows.empty()) return std::nullopt;
    const FileInfoVO& row = rows[0];
    // A row that does not name the user is a refusal, never user 0.
    const pv::AmfValue* uid = row.getValue("UID");
    if (!uid) return std::nullopt;
    double id = row.number("UID", std::nan(""));
    if (std::isnan(id) || id < 0 || id > 2147483647.0) return std::nullopt;
    Account a;
    a.uid = int(id);
    a.firstName = row.text("Firstname");
    a.surname = row.text("Surname");
    a.companyName = row.text("CompanyName");
    a.noOnlineStore = row.text("noOnlineStore") == "1";
    return a;
}

void LoginManager::tryLogin(Callback callback, bool /*remember*/, const std::string& email,
                            const std::string& pass, const std::string& env, const std::string& version) {
    auto& data = loginData();
    if (!data) data = std::make_unique<ServerData>();
    loginName = email;
    password = pass;
    auto& listeners = answerListeners();
    listeners.clear();
    auto shared = std::make_shared<Callback>(std::move(callback));
    auto finish = [shared](bool ok, const std::string& text) {
        answerListeners().clear();
        if (auto cb = std::exchange(*shared, nullptr)) cb(ok, text);
    };
    listeners += data->on<ServerDataEvent>(ServerDataEvent::EVENT_GOT_DATA, [finish](ServerDataEvent& e) {
        auto account = readAnswer(e.value1);
        if (!account) {
            finish(false, GetText::message("loginmanager_invalid_message"));
            return;
        }
        UID = account->uid;
        firstName = account->firstName;
        surname = account->surname;
        companyName = account->companyName;
        noOnlineStore = account->noOnlineStore;
        loggedIn = true;
        finish(true, "Welcome, " + firstName);
    });
    listeners += data->on<ServerDataEvent>(ServerDataEvent::EVENT_CALL_FAILED, [finish](ServerDataEvent&) {
        finish(false, GetText::message("loginmanager_no_answer"));
    });
    data->tryLogin(email, pass, env, version);
}

void LoginManager::reset() {
    answerListeners().clear();
    loginData().reset();
    connected = CONNECTED_UNKNOWN;
    UID = -1;
    loginName.clear();
    password.clear();
    rememberPassword = false;
    loggedIn = false;
    firstName.clear();
    surname.clear();
    companyName.clear();
    noOnlineStore = false;
}

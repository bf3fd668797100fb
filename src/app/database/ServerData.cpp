/*
 * Maps each operation to one remote call by packing its arguments, in order, for
 * ServerDataBase::send. Nothing is returned here: the outcome arrives later as a ServerDataEvent
 * on the same object. Several operations also log the method name once the call is handed over.
 */
#include "app/database/ServerData.h"

#include "app/database/LoginManager.h"
#include "app/database/ServerDataEvent.h"
#include "app/utilities/SupportLog.h"

using pv::AmfValue;

// The call runs on the returned object's own connection, so the caller has to keep that object
// while it waits. Each handler holds its own copy of `answered`.
std::unique_ptr<ServerData> ServerData::forOneAnswer(pv::Connections& listeners, std::function<void(bool)> answered) {
    auto data = std::make_unique<ServerData>();
    listeners += data->on<ServerDataEvent>(ServerDataEvent::EVENT_GOT_DATA, [answered](ServerDataEvent&) { answered(true); });
    listeners += data->on<ServerDataEvent>(ServerDataEvent::EVENT_CALL_FAILED, [answered](ServerDataEvent&) { answered(false); });
    return data;
}

void ServerData::sent(const char* text) { SupportLog::report(LogSource::ofClass("database::ServerData"), text, 0); }

void ServerData::tryLogin(const std::string& email, const std::string& password, const std::string& env,
                          const std::string& version) {
    // Apostrophes are doubled, so "O'Neil" is sent as "O''Neil". The log line below names the
    // method only, which keeps the password out of it.
    send("tryLogin3", {quoteSafe(email), quoteSafe(password), quoteSafe(env), quoteSafe(version)});
    sent("tryLogin3");
}

void ServerData::createPNShare(int userId, const std::string& title, bool flag1, bool flag2, bool flag3,
                               const std::string& uploadFileName, const std::string& env, double sizeMB,
                               int shareKind) {
    send("createPNShare", {userId, quoteSafe(title), dbBool(flag1), dbBool(flag2), dbBool(flag3),
                           quoteSafe(uploadFileName), quoteSafe(env), AmfValue(sizeMB), shareKind});
    sent("createPNShare");
}

void ServerData::deleteShare(int userId, const std::string& title, const std::string& shareName) {
    send("deleteShare", {userId, quoteSafe(title), shareName});
    sent("deleteShare");
}

void ServerData::notifySupportOfError(const std::string& report) {
    // The user id is read at the moment of the call, so a report made before any sign-in carries
    // -1.
    send("notifySupportOfError", {LoginManager::UID, report});
    sent("notifySupportOfError");
}

void ServerData::submitFeedback(const std::string& text, int rating) {
    send("submitFeedback", {LoginManager::UID, text, rating});
}

void ServerData::logActivity(const std::string& env, const std::string& category, const std::string& action,
                             const std::string& value1, const std::string& value2, const std::string& value3) {
    send("logActivity", {LoginManager::UID, env, category, action, value1, value2, value3});
}

void ServerData::getPNShares() {
    // A skipped call raises no event, so a caller must not wait for one.
    if (LoginManager::UID <= 0) return;
    send("getPNShares", {LoginManager::UID});
    sent("getPNShares");
}

void ServerData::getOnlineHands() {
    // The remote method is getCustomHands, but the log shows this call as getOnlineHands.
    send("getCustomHands", {});
    sent("getOnlineHands");
}

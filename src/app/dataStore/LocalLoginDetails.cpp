/*
 * Keeps the last account between runs by copying it between LoginManager and two stores: a shared
 * record for names and flags, and secure storage for the password. Loading fills LoginManager but
 * returns the password to the caller. Saving does not write the "rememberPassword" flag; that is
 * done by rememberLoginDetails(true) and undone by forgetPassword.
 */
#include "app/dataStore/LocalLoginDetails.h"

#include "app/DrawGlobals.h"
#include "app/database/LoginManager.h"
#include "app/uploader/UploadBase.h"
#include "app/utilities/LogSource.h"
#include "app/utilities/SecureString.h"
#include "app/utilities/SupportLog.h"
#include "platform/io/SecureStore.h"
#include "platform/io/SharedRecord.h"

#include <cmath>

namespace {

LogSource source() { return LogSource::ofClass("dataStore::LocalLoginDetails"); }

int readUid(const pv::SharedRecord& record) {
    double v = record.getNumber("UID", 0);
    // Converting a double that int cannot hold is undefined, so NaN, infinities and values out of
    // range become 0: 12.9 gives 12, 3000000000 gives 0.
    if (!std::isfinite(v) || v < -2147483648.0 || v > 2147483647.0) return 0;
    return int(v);
}

} // namespace

std::string LocalLoginDetails::loadLoginDetails() {
    pv::SharedRecord record = pv::SharedRecord::open(RECORD_NAME);
    LoginManager::UID = readUid(record);
    LoginManager::loginName = record.getString("loginName");
    LoginManager::rememberPassword = record.getBool("rememberPassword");
    LoginManager::firstName = record.getString("firstName");
    LoginManager::surname = record.getString("surname");
    LoginManager::companyName = record.getString("companyName");

    pv::SecureStore& store = UploadBase::secureStore();
    std::string password;
    // Secure storage comes first; the record's "checkID" is decoded only when nothing is kept
    // there. If moving it fails, the caller still gets the password for this run.
    if (auto kept = store.load(PASSWORD_ITEM)) {
        password = *kept;
    } else if (record.has("checkID")) {
        password = SecureString::decode(record.getString("checkID"));
        if (!store.store(PASSWORD_ITEM, password))
            SupportLog::report(source(), "no secure storage answers: the remembered password is not kept", 2);
    }
    // The scrambled copy is as good as plain text: it never stays on disk.
    if (record.has("checkID")) {
        record.remove("checkID");
        record.flush();
    }
    return password;
}

void LocalLoginDetails::saveLoginDetails() {
    if (LoginManager::connected != LoginManager::CONNECTED) return;
    pv::SharedRecord record = pv::SharedRecord::open(RECORD_NAME);
    record.setNumber("UID", LoginManager::UID);
    record.setString("loginName", LoginManager::loginName);
    record.setString("firstName", LoginManager::firstName);
    record.setString("surname", LoginManager::surname);
    record.setString("companyName", LoginManager::companyName);
    record.setNumber("lastOnlineLogin", DrawGlobals::getTimeMs());
    // A failure here is only logged; the names and UID are still flushed below.
    if (!UploadBase::secureStore().store(PASSWORD_ITEM, LoginManager::password))
        SupportLog::report(source(), "no secure storage answers: the password is not remembered", 2);
    record.remove("checkID");
    record.flush();
}

bool LocalLoginDetails::rememberLoginDetails() {
    return pv::SharedRecord::open(RECORD_NAME).getBool("rememberPassword");
}

void LocalLoginDetails::rememberLoginDetails(bool remember) {
    if (!remember) return;
    pv::SharedRecord record = pv::SharedRecord::open(RECORD_NAME);
    record.setBool("rememberPassword", true);
    record.flush();
}

void LocalLoginDetails::forgetPassword() {
    UploadBase::secureStore().remove(PASSWORD_ITEM);
    pv::SharedRecord record = pv::SharedRecord::open(RECORD_NAME);
    // The record is flushed only when there was something to remove.
    if (record.has("rememberPassword") || record.has("checkID")) {
        record.remove("rememberPassword");
        record.remove("checkID");
        record.flush();
    }
    // The flag in memory must follow the record, or this run would still count as remembered.
    LoginManager::rememberPassword = false;
}

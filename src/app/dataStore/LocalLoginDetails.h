#pragma once
#include <string>

// The remembered sign-in: the shared-storage record "penvellaDesktop" for
// the account's names and flags, the secure storage for its password (the
// password never goes into the record).
class LocalLoginDetails {
public:
    LocalLoginDetails() = delete;

    static constexpr const char* RECORD_NAME = "penvellaDesktop";
    static constexpr const char* PASSWORD_ITEM = "penvellaDesktop.password";

    // Copies the remembered account into LoginManager and gives the
    // remembered password ("" when none). An old record's scrambled copy is
    // moved into the secure storage on the way and leaves the record.
    static std::string loadLoginDetails();
    // Once the probe said "connected": the account of LoginManager and its
    // password are remembered.
    static void saveLoginDetails();
    // The record's "remember me" flag; writing false changes nothing.
    static bool rememberLoginDetails();
    static void rememberLoginDetails(bool remember);
    // A sign-in confirmed without "remember me": the stored password goes
    // and the flag is cleared.
    static void forgetPassword();
};

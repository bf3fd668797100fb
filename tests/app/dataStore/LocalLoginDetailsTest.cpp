/*
 * Checks how a sign-in is remembered between runs: the names and the user ID in a shared record on
 * disk, the password in a secure store, replaced here by one in memory. Data passes through the
 * static fields of LoginManager, which the tests fill, save, blank with reset() and load again, so
 * that a value seen afterwards came from storage. Because those fields, the support log and the
 * store pointer outlive a single test, the fixture resets them on both sides of each one. It also
 * gives each test a temporary home folder, which can be searched for leaked passwords.
 */
#include "app/dataStore/LocalLoginDetails.h"
#include "app/database/LoginManager.h"
#include "app/uploader/UploadBase.h"
#include "app/utilities/SecureString.h"
#include "app/utilities/SupportLog.h"
#include "platform/io/MemorySecureStore.h"
#include "platform/io/SharedRecord.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const std::string kPassword = "it's p\xC3\xA4ss"; // a quote and a non-ASCII letter

class LocalLoginDetailsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SupportLog::resetRun();
        LoginManager::reset();
        UploadBase::setSecureStore(&store);
    }
    void TearDown() override {
        // The store is a fixture member and dies soon after TearDown, so the pointer is cleared
        // first; a later user would otherwise reach a destroyed object.
        UploadBase::setSecureStore(nullptr);
        LoginManager::reset();
        SupportLog::resetRun();
    }
    // Every byte written under the home folder.
    std::string everythingOnDisk() {
        std::string all;
        for (auto& e : std::filesystem::recursive_directory_iterator(home.path())) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            // A fresh stream for each file matters: inserting the buffer of an empty file sets
            // failbit, and a shared stream would then drop the files that follow.
            std::ostringstream s;
            s << in.rdbuf();
            all += s.str();
        }
        return all;
    }
    // Fills the fields as a successful sign-in would, without a server. rememberPassword is left
    // alone, so a test that needs it must set it.
    void signedIn(const std::string& password) {
        LoginManager::connected = LoginManager::CONNECTED;
        LoginManager::UID = 42;
        LoginManager::loginName = "ann@example.com";
        LoginManager::password = password;
        LoginManager::firstName = "Ann";
        LoginManager::surname = "Lee";
        LoginManager::companyName = "Inks";
    }

    testing_support::TempHome home;
    pv::MemorySecureStore store;
};

TEST_F(LocalLoginDetailsTest, NothingRememberedReadsAsUserZeroAndBlanks) {
    EXPECT_EQ(LocalLoginDetails::loadLoginDetails(), "");
    EXPECT_EQ(LoginManager::UID, 0);
    EXPECT_EQ(LoginManager::loginName, "");
    EXPECT_FALSE(LoginManager::rememberPassword);
    EXPECT_FALSE(LocalLoginDetails::rememberLoginDetails());
}

TEST_F(LocalLoginDetailsTest, ASavedSignInComesBackWithThePasswordOnlyInSecureStorage) {
    signedIn(kPassword);
    LocalLoginDetails::rememberLoginDetails(true);
    LocalLoginDetails::saveLoginDetails();
    // Blanks the fields, so the checks below can pass only through the load.
    LoginManager::reset();
    EXPECT_EQ(LocalLoginDetails::loadLoginDetails(), kPassword);
    EXPECT_EQ(LoginManager::UID, 42);
    EXPECT_EQ(LoginManager::loginName, "ann@example.com");
    EXPECT_EQ(LoginManager::firstName, "Ann");
    EXPECT_EQ(LoginManager::surname, "Lee");
    EXPECT_EQ(LoginManager::companyName, "Inks");
    EXPECT_TRUE(LoginManager::rememberPassword);
    auto record = pv::SharedRecord::open(LocalLoginDetails::RECORD_NAME);
    EXPECT_GT(record.getNumber("lastOnlineLogin"), 0);
    EXPECT_FALSE(record.has("password"));
    std::string disk = everythingOnDisk();
    // Finding the name proves that the scan reaches the record; without this hit the two misses
    // below would prove nothing.
    EXPECT_NE(disk.find("ann@example.com"), std::string::npos);
    // The tail after the quote is enough, and still matches if the record format escapes the
    // quote.
    EXPECT_EQ(disk.find("p\xC3\xA4ss"), std::string::npos);
    EXPECT_EQ(disk.find(SecureString::encode(kPassword)), std::string::npos);
}

TEST_F(LocalLoginDetailsTest, NothingIsSavedUnlessTheProbeSaidConnected) {
    for (const char* state : {LoginManager::CONNECTED_UNKNOWN, LoginManager::NOT_CONNECTED}) {
        signedIn(kPassword);
        // Must follow signedIn, which sets CONNECTED itself.
        LoginManager::connected = state;
        LocalLoginDetails::saveLoginDetails();
        EXPECT_FALSE(pv::SharedRecord::open(LocalLoginDetails::RECORD_NAME).has("loginName")) << state;
        EXPECT_FALSE(store.load(LocalLoginDetails::PASSWORD_ITEM)) << state;
    }
}

TEST_F(LocalLoginDetailsTest, TheRememberFlagIsOnlyEverSet) {
    LocalLoginDetails::rememberLoginDetails(false);
    EXPECT_FALSE(LocalLoginDetails::rememberLoginDetails());
    LocalLoginDetails::rememberLoginDetails(true);
    // A false after a true changes nothing. Clearing the flag is the work of forgetPassword,
    // tested next.
    LocalLoginDetails::rememberLoginDetails(false);
    EXPECT_TRUE(LocalLoginDetails::rememberLoginDetails());
}

TEST_F(LocalLoginDetailsTest, ForgettingRemovesThePasswordAndTheFlag) {
    signedIn(kPassword);
    LocalLoginDetails::rememberLoginDetails(true);
    LocalLoginDetails::saveLoginDetails();
    LocalLoginDetails::forgetPassword();
    EXPECT_FALSE(store.load(LocalLoginDetails::PASSWORD_ITEM));
    EXPECT_FALSE(LocalLoginDetails::rememberLoginDetails());
    EXPECT_EQ(LocalLoginDetails::loadLoginDetails(), "");
    EXPECT_EQ(LoginManager::loginName, "ann@example.com"); // the names stay remembered
}

TEST_F(LocalLoginDetailsTest, AnOldScrambledPasswordMovesOutOfTheRecord) {
    struct Case {
        bool keyring;
        std::string secondRead;
    };
    // With a keyring the password moves to the secure store and the second read finds it there.
    // Without one the first read still returns it, but the scrambled copy is erased all the same,
    // so the second read is blank.
    for (const Case& c : {Case{true, kPassword}, Case{false, ""}}) {
        pv::SharedRecord::erase(LocalLoginDetails::RECORD_NAME);
        // Both rounds share one home and one store. The removal comes before setAvailable, while
        // the store still answers.
        store.remove(LocalLoginDetails::PASSWORD_ITEM);
        store.setAvailable(c.keyring);
        auto old = pv::SharedRecord::open(LocalLoginDetails::RECORD_NAME);
        old.setString("loginName", "old@example.com");
        old.setBool("rememberPassword", true);
        old.setString("checkID", SecureString::encode(kPassword));
        // The old record has to be on disk before the load, or the case would test an empty start.
        ASSERT_TRUE(old.flush());

        EXPECT_EQ(LocalLoginDetails::loadLoginDetails(), kPassword) << c.keyring;
        auto after = pv::SharedRecord::open(LocalLoginDetails::RECORD_NAME);
        EXPECT_FALSE(after.has("checkID")) << c.keyring;
        EXPECT_EQ(after.getString("loginName"), "old@example.com");
        EXPECT_EQ(everythingOnDisk().find(SecureString::encode(kPassword)), std::string::npos);
        EXPECT_EQ(LocalLoginDetails::loadLoginDetails(), c.secondRead) << c.keyring;
        if (!c.keyring) {
            EXPECT_NE(SupportLog::getLog().find("no secure storage answers"), std::string::npos);
        }
    }
}

TEST_F(LocalLoginDetailsTest, WithoutAKeyringTheSignInIsRememberedButNotThePassword) {
    store.setAvailable(false);
    signedIn(kPassword);
    LocalLoginDetails::saveLoginDetails();
    LoginManager::reset();
    EXPECT_EQ(LocalLoginDetails::loadLoginDetails(), "");
    EXPECT_EQ(LoginManager::loginName, "ann@example.com");
    EXPECT_EQ(LoginManager::UID, 42);
    EXPECT_NE(SupportLog::getLog().find("the password is not remembered"), std::string::npos);
    EXPECT_EQ(everythingOnDisk().find("p\xC3\xA4ss"), std::string::npos);
}

TEST_F(LocalLoginDetailsTest, ADamagedRecordReadsAsNothingRemembered) {
    std::filesystem::path file;
    {
        // The inner scope ends the handle's life before the file is overwritten, so nothing it
        // does on closing can undo the damage.
        auto r = pv::SharedRecord::open(LocalLoginDetails::RECORD_NAME);
        r.setString("loginName", "x");
        ASSERT_TRUE(r.flush());
    }
    for (auto& e : std::filesystem::recursive_directory_iterator(home.path()))
        if (e.is_regular_file() && e.path().string().find(LocalLoginDetails::RECORD_NAME) != std::string::npos)
            file = e.path();
    // An empty path means that no file name held the record name; going on would damage nothing
    // and the test would pass for the wrong reason.
    ASSERT_FALSE(file.empty());
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // the load reads it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "\x01\xFFnot a record<<";
    EXPECT_EQ(LocalLoginDetails::loadLoginDetails(), "");
    EXPECT_EQ(LoginManager::UID, 0);
    EXPECT_EQ(LoginManager::loginName, "");
}

} // namespace

// The remembered password against a real keyring: gnome-keyring in a
// private D-Bus session of its own, with its own home, so that nothing of
// the developer's session is touched. The test starts that session and runs
// itself inside it.
#include "support/TempHome.h"
#include "app/DrawGlobals.h"
#include "app/dataStore/LocalLoginDetails.h"
#include "app/database/LoginManager.h"
#include "app/uploader/UploadBase.h"
#include "app/utilities/SupportLog.h"
#include "platform/io/FileUrl.h"
#include "platform/io/KeyringSecureStore.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Set to 1 by the outer run when it starts the test a second time. Its presence is what sends that
// run into checkInsideTheSession; without it the child would start a session of its own, and so on
// without end.
constexpr const char* kChildFlag = "PENVELLA_KEYRING_CHILD";
// Shared by both sides: the shell line's exit 77 and the _Exit in the child give this status, and
// the outer run turns it into a skip. The two numbers must stay equal.
constexpr int kNoKeyring = 77;
const std::string kPassword = "it's p\xC3\xA4ss";

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Encodes whole groups of three bytes and drops a rest of one or two, with no padding. kPassword
// has 10 bytes, so the first 9 give 12 characters. The full encoding begins with the same 12, so a
// search for them finds it whatever its ending.
std::string base64(const std::string& s) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i + 2 < s.size(); i += 3) {
        unsigned v = (unsigned char)s[i] << 16 | (unsigned char)s[i + 1] << 8 | (unsigned char)s[i + 2];
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
    }
    return out;
}

std::string everythingUnder(const std::filesystem::path& root) {
    std::string all;
    for (auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        all += s.str();
    }
    return all;
}

// Inside the private session.
void checkInsideTheSession() {
    // Holds the app's files, apart from the keyringHome given to the daemon, so the scan below
    // does not read the keyring's own store.
    testing_support::TempHome home;
    DrawGlobals::setStoragePaths();
    SupportLog::resetRun();
    pv::KeyringSecureStore keyring;
    if (!keyring.store("penvella.probe", "probe")) std::_Exit(kNoKeyring);
    keyring.remove("penvella.probe");
    UploadBase::setSecureStore(nullptr); // the real keyring

    LoginManager::reset();
    LoginManager::connected = LoginManager::CONNECTED;
    LoginManager::UID = 42;
    LoginManager::loginName = "ann@example.com";
    LoginManager::password = kPassword;
    LocalLoginDetails::rememberLoginDetails(true);
    LocalLoginDetails::saveLoginDetails();
    EXPECT_EQ(keyring.load(LocalLoginDetails::PASSWORD_ITEM), kPassword);

    // Clears the login held in memory, so the name and password checked next must come from what
    // was saved.
    LoginManager::reset();
    EXPECT_EQ(LocalLoginDetails::loadLoginDetails(), kPassword);
    EXPECT_EQ(LoginManager::loginName, "ann@example.com");

    const std::string disk = everythingUnder(home.path()) + SupportLog::getLog();
    for (const std::string& form : {kPassword, base64(kPassword), pv::FileUrl::percentEncode(kPassword, "")})
        EXPECT_EQ(disk.find(form), std::string::npos) << form;

    LoginManager::connected = LoginManager::CONNECTED;
    LocalLoginDetails::forgetPassword();
    EXPECT_FALSE(keyring.load(LocalLoginDetails::PASSWORD_ITEM));
    LoginManager::reset();
}

TEST(RealKeyring, RememberedPasswordLivesInTheKeyringAloneAndIsForgotten) {
    if (std::getenv(kChildFlag)) {
        checkInsideTheSession();
        return;
    }
    if (!testing_support::haveTool("dbus-run-session") || !testing_support::haveTool("gnome-keyring-daemon"))
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon missing: the real keyring is not tried";
    testing_support::TempHome keyringHome;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The pipeline's status is that of the daemon, so a failed unlock leaves with 77. exec then
    // puts the test in the shell's place, which makes the test's result the exit status. The
    // filter repeats this test's name and must change with it: by default gtest exits with 0 when
    // no test matches, and the outer run would take that for a pass.
    const std::string inner = "printf 'unlock-pass' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 "
                              "|| exit 77; exec " + quoted(self) +
                              " --gtest_filter=RealKeyring.RememberedPasswordLivesInTheKeyringAloneAndIsForgotten";
    const std::string home = keyringHome.path().string();
    const std::string command = "env -u DBUS_SESSION_BUS_ADDRESS -u GNOME_KEYRING_CONTROL HOME=" + quoted(home) +
                                " XDG_DATA_HOME=" + quoted(home + "/data") + " XDG_RUNTIME_DIR=" +
                                quoted(home) + " " + kChildFlag + "=1 dbus-run-session -- sh -c " + quoted(inner) +
                                " > " + quoted(home + "/child.log") + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream logIn(home + "/child.log");
    std::stringstream childLog;
    childLog << logIn.rdbuf();
    // WEXITSTATUS has a meaning only after a normal exit, so a child ended by a signal must stop
    // the test here.
    ASSERT_TRUE(WIFEXITED(status)) << childLog.str();
    if (WEXITSTATUS(status) == kNoKeyring) GTEST_SKIP() << "gnome-keyring did not start here:\n" << childLog.str();
    EXPECT_EQ(WEXITSTATUS(status), 0) << childLog.str();
}

} // namespace

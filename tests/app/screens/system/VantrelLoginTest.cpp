/*
 * Runs the VantrelLogin dialog against a local fake server and gateway, from typing and pressing
 * the tick to the outcome heard on the bus. The fixture points the program's static addresses at
 * that server and collects outcomes, opened links and collector posts in its own lists. A
 * connection probe has to succeed before a sign-in can, so tests that expect an answer from the
 * gateway call probe first. The last test also searches the disk and the outgoing requests for any
 * form of the password.
 */
#include "UiFixture.h"
#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/ActivityLog.h"
#include "app/dataStore/GoogleLog.h"
#include "app/dataStore/LocalLoginDetails.h"
#include "app/database/FakeGateway.h"
#include "app/database/LoginManager.h"
#include "app/database/ServerDataBase.h"
#include "app/regionalise/GetText.h"
#include "app/screens/system/VantrelLogin.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/TextButton.h"
#include "app/ui/controls/TickboxControl.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/PowerInput.h"
#include "app/ui/controls/text/TextLink.h"
#include "app/uploader/UploadBase.h"
#include "app/utilities/SecureString.h"
#include "platform/io/MemorySecureStore.h"
#include "platform/io/SharedRecord.h"
#include "platform/shell/SystemBrowser.h"
#include "platform/text/TextField.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

using testing_support::FakeGateway;
using testing_support::FakeServer;

namespace {

// Upper limit handed to the runUntil waits; they sit in ASSERT_TRUE, so running out of time ends
// the function that waits.
constexpr double kBound = 15000;
const std::string kPassword = "it's p\xC3\xA4ss"; // a quote and a non-ASCII letter

std::string percentEncoded(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The loop variable is unsigned because isalnum is undefined for negative values and the shift
    // below must give an index from 0 to 15. The byte 0xC3 becomes "%C3": 0xC3 >> 4 is 12 and 0xC3
    // & 15 is 3.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Encodes whole three-byte groups and drops a rest of one or two bytes, with no padding. The ten
// bytes of kPassword give three groups, so twelve characters without the last "s". Padding or a
// partial group would make the search text depend on what follows the password.
std::string base64(const std::string& s) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < s.size(); i += 3) {
        // Without the casts, bytes from 0x80 up could be sign-extended and overwrite the bits of
        // their neighbours in the group.
        unsigned v = (unsigned char)s[i] << 16 | (unsigned char)s[i + 1] << 8 | (unsigned char)s[i + 2];
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
    }
    return out; // the full groups are enough to find the password's bytes
}

// The login state, the logs, the bus and the service addresses are static and outlive a test, so
// the fixture resets them on the way in and again on the way out.
class VantrelLoginTest : public UiTest {
protected:
    VantrelLoginTest() {
        LoginManager::reset();
        ActivityLog::reset();
        GoogleLog::reset();
        UploadBase::setSecureStore(&store);
        server.server().Get("/login", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("connected", "text/plain");
        });
        server.server().Post("/collect", [this](const httplib::Request& q, httplib::Response&) {
            // The handler runs on the server's thread while the test reads hits on its own, so
            // both sides take this mutex.
            std::lock_guard lock(mutex);
            hits.push_back(q.body);
        });
        server.start();
        // The old addresses must be kept before the next lines overwrite them; the destructor puts
        // them back by index in this same order.
        saved = {DrawGlobals::URL_PN_HOME, GoogleLog::COLLECTOR_URL, ServerDataBase::SERVICE_HOST};
        DrawGlobals::URL_PN_HOME = server.url("");
        GoogleLog::COLLECTOR_URL = server.url("/collect");
        ServerDataBase::SERVICE_HOST = server.url("");
        // Drops a connection made for the earlier host, so it has to come after SERVICE_HOST
        // changes; the destructor keeps the same order.
        ServerDataBase::resetConnection();
        DrawGlobals::connection = true;
        // Replaces starting a real browser: the last argument, the address, is noted and the
        // launch is reported as done.
        pv::SystemBrowser::of(loop).setLauncher([this](const std::vector<std::string>& argv) {
            opened.push_back(argv.back());
            return true;
        });
        VantrelBus::init();
        // The by-value any_cast throws if the message carries another type, so the payload's type
        // is checked along with its arrival.
        VantrelBus::listen(VantrelLogin::MSG_LOGIN_DONE, VantrelBus::fn([this](const BusData& d) {
            outcomes.push_back(std::any_cast<VantrelLogin::LoginDone>(d));
        }));
        VantrelBus::listen("msg_override", VantrelBus::fn([this](const BusData& d) {
            overrides.push_back(std::any_cast<VantrelLogin::LoginDone>(d));
        }));
    }
    // The bus listeners capture this fixture and the store is one of its members, so both are
    // detached here, before the members are destroyed.
    ~VantrelLoginTest() override {
        VantrelBus::forget(VantrelLogin::MSG_LOGIN_DONE);
        VantrelBus::forget("msg_override");
        LoginManager::reset();
        ActivityLog::reset();
        GoogleLog::reset();
        UploadBase::setSecureStore(nullptr);
        DrawGlobals::URL_PN_HOME = saved[0];
        GoogleLog::COLLECTOR_URL = saved[1];
        ServerDataBase::SERVICE_HOST = saved[2];
        ServerDataBase::resetConnection();
        DrawGlobals::connection = false;
    }

    // Puts a new dialog on the stage and moves the loop on by 600 ms, so tests look at it after
    // what it schedules in that time. An empty override id leaves the outcome on MSG_LOGIN_DONE.
    std::shared_ptr<VantrelLogin> open(const std::string& overrideID = "") {
        auto d = std::make_shared<VantrelLogin>("", "", "", overrideID);
        stage().addChild(d);
        loop.advance(600);
        return d;
    }
    // Starts the connection check and waits for the static state to become CONNECTED. The
    // assertion returns from this helper alone; the calling test goes on after a failure.
    void probe() {
        LoginManager::checkConnection();
        ASSERT_TRUE(loop.runUntil([] { return LoginManager::connected == LoginManager::CONNECTED; }, kBound));
    }
    // Finds the confirm button by its icon among the bottom toolbar's children; the result is null
    // when none has it.
    std::shared_ptr<BookButton> tick(VantrelLogin& d) {
        for (auto& c : d.toolbarBottom->children())
            if (auto b = std::dynamic_pointer_cast<BookButton>(c); b && b->iconClass() == IconTick) return b;
        return nullptr;
    }
    // Types into the inputs, sets the box and presses the tick; waits for the outcome.
    void signIn(VantrelLogin& d, const std::string& email, const std::string& password, bool remember) {
        d.emailInput().setText(email);
        d.passwordInput().setText(password);
        d.rememberBox().setValue(remember);
        // Counted before the press because a refusal for lack of connection may arrive at once.
        // Both lists are added up since a dialog with an override id reports to the other one, and
        // comparing with the earlier total lets a test sign in several times.
        std::size_t before = outcomes.size() + overrides.size();
        press(*tick(d));
        ASSERT_TRUE(loop.runUntil([&] { return outcomes.size() + overrides.size() > before; }, kBound));
        loop.advance(600);
    }
    // Joins the bytes of the regular files below the temporary home into one string for searching.
    // Binary mode keeps the bytes as stored.
    std::string everythingOnDisk() {
        std::string all;
        for (auto& e : std::filesystem::recursive_directory_iterator(home.path())) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            all += s.str();
        }
        return all;
    }
    // Collects the values logged under one action, in the order the gateway received them. The
    // action is item 3 of the call's body and the value item 4; calls where either is missing or
    // not a string are skipped.
    std::vector<std::string> activities(const std::string& action) {
        std::vector<std::string> values;
        for (auto& r : gateway.received()) {
            if (r.call.target != "morvane.logActivity") continue;
            const auto* a = r.call.body.at(3);
            const auto* v = r.call.body.at(4);
            if (a && a->isString() && a->asString() == action && v && v->isString()) values.push_back(v->asString());
        }
        return values;
    }

    pv::MemorySecureStore store;
    std::mutex mutex;
    std::vector<std::string> hits, opened;
    std::vector<VantrelLogin::LoginDone> outcomes, overrides;
    std::vector<std::string> saved;
    // Last, so the server's thread stops before the data its handlers use goes.
    FakeServer server;
    // Needs the server at construction, so it must be declared after it; it is then also destroyed
    // before it.
    FakeGateway gateway{server};
};

TEST_F(VantrelLoginTest, FirstRunOpensEmptyAsUserZero) {
    auto d = open();
    EXPECT_EQ(LoginManager::UID, 0);
    EXPECT_EQ(d->emailInput().text(), "");
    EXPECT_EQ(d->passwordInput().text(), "");
    EXPECT_FALSE(d->rememberBox().value());
    EXPECT_DOUBLE_EQ(d->width(), 340);
    EXPECT_DOUBLE_EQ(d->height(), 290);
    // With nothing stored the cursor starts in the email field; the remembered login further down
    // expects it in the password field instead.
    EXPECT_EQ(stage().focus(), &d->emailInput().field());
    EXPECT_EQ(d->forgotLink().url(), DrawGlobals::URL_FORGOT_PASS);
    press(d->signUpButton());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], DrawGlobals::URL_SIGN_UP);
}

TEST_F(VantrelLoginTest, TheTickFailsAtOnceUntilTheProbeSaidConnected) {
    auto d = open();
    signIn(*d, "ann@example.com", kPassword, false);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].success);
    EXPECT_EQ(outcomes[0].message, GetText::message("vantrellogin_no_connection"));
    EXPECT_EQ(d->parent(), &stage()); // stays for another try
    // Accepts two timings: no call has reached the gateway yet, or the failure has already been
    // logged exactly once.
    EXPECT_TRUE(gateway.methods().empty() || activities("loginFail").size() == 1);

    probe();
    signIn(*d, "ann@example.com", kPassword, false);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_TRUE(outcomes[1].success);
    EXPECT_EQ(outcomes[1].message, "Welcome, Ann");
    EXPECT_TRUE(LoginManager::loggedIn);
    // The 600 ms after the outcome may leave the dialog still hiding or already off the stage;
    // both count as closed.
    EXPECT_TRUE(d->hiding() || d->parent() == nullptr);
}

TEST_F(VantrelLoginTest, RefusalsStayOpenAndAreRecordedInLowerCase) {
    probe();
    auto d = open();
    for (const char* email : {"Negative@Example.com", "EMPTY@example.com"}) {
        signIn(*d, email, "pw", false);
        EXPECT_FALSE(outcomes.back().success) << email;
        EXPECT_EQ(outcomes.back().message, GetText::message("loginmanager_invalid_message"));
        EXPECT_EQ(d->parent(), &stage());
        EXPECT_FALSE(d->hiding());
    }
    // The log calls may reach the gateway after the outcome is told. Waiting for both also keeps
    // the two index reads below within the list.
    ASSERT_TRUE(loop.runUntil([&] { return activities("loginFail").size() == 2; }, kBound));
    EXPECT_EQ(activities("loginFail")[0], "negative@example.com");
    EXPECT_EQ(activities("loginFail")[1], "empty@example.com");
    EXPECT_FALSE(LoginManager::loggedIn);
}

TEST_F(VantrelLoginTest, AnOverrideIdIsToldInsteadOfTheDoneMessage) {
    probe();
    auto d = open("msg_override");
    signIn(*d, "ann@example.com", "pw", false);
    // The override message replaces the usual one, so nothing may arrive on MSG_LOGIN_DONE as
    // well.
    EXPECT_TRUE(outcomes.empty());
    ASSERT_EQ(overrides.size(), 1u);
    EXPECT_TRUE(overrides[0].success);
}

TEST_F(VantrelLoginTest, RememberedThenUntickedAndTheSecretNeverLeavesTheKeyring) {
    {
        // An older build's record, with the password scrambled in it.
        auto old = pv::SharedRecord::open(LocalLoginDetails::RECORD_NAME);
        old.setString("loginName", "ann@example.com");
        old.setBool("rememberPassword", true);
        old.setString("checkID", SecureString::encode("older secret"));
        // Written out before any dialog opens, since the first dialog is expected to fill its
        // fields from this record and show the password decoded.
        ASSERT_TRUE(old.flush());
    }
    probe();
    auto d = open();
    EXPECT_EQ(d->emailInput().text(), "ann@example.com");
    EXPECT_EQ(d->passwordInput().text(), "older secret");
    EXPECT_TRUE(d->rememberBox().value());
    EXPECT_EQ(stage().focus(), &d->passwordInput().field());

    // Signs in with a different password, so the next dialog shows whether the new one replaced
    // the old.
    signIn(*d, "ann@example.com", kPassword, true);
    ASSERT_TRUE(outcomes.back().success);
    auto again = open();
    EXPECT_EQ(again->emailInput().text(), "ann@example.com");
    EXPECT_EQ(again->passwordInput().text(), kPassword);
    EXPECT_TRUE(again->rememberBox().value());

    // Confirmed without "remember me": the stored password and the tick go.
    signIn(*again, "ann@example.com", kPassword, false);
    ASSERT_TRUE(outcomes.back().success);
    EXPECT_FALSE(store.load(LocalLoginDetails::PASSWORD_ITEM));
    EXPECT_FALSE(LocalLoginDetails::rememberLoginDetails());
    // Clears the copy held in memory, so an empty field in the third dialog speaks for the stored
    // data.
    LoginManager::password.clear();
    auto third = open();
    EXPECT_EQ(third->emailInput().text(), "ann@example.com");
    EXPECT_EQ(third->passwordInput().text(), "");
    EXPECT_FALSE(third->rememberBox().value());

    // Both logins must be logged and no collector hit may be under way, or a late request would
    // escape the search below.
    ASSERT_TRUE(loop.runUntil([&] { return activities("login").size() == 2 && GoogleLog::hitsInFlight() == 0; },
                              kBound));
    // The forms cover plain, scrambled, base64 and percent-encoded text. The short pieces without
    // the quote still match where the quote was escaped in some other way, and the old password is
    // listed with its blank as "+" and as "%20".
    std::vector<std::string> forms = {"p\xC3\xA4ss", "older secret", SecureString::encode(kPassword),
                                      SecureString::encode("older secret"), base64(kPassword),
                                      percentEncoded(kPassword), "p%C3%A4ss", "older+secret", "older%20secret"};
    std::string disk = everythingOnDisk();
    for (auto& f : forms) EXPECT_EQ(disk.find(f), std::string::npos) << f;
    // Raw bodies of the gateway calls other than morvane.tryLogin3, the one call exempt from the
    // search, joined with the collector's posts.
    std::vector<std::string> sent;
    for (auto& r : gateway.received())
        if (r.call.target != "morvane.tryLogin3") sent.push_back(r.raw);
    {
        std::lock_guard lock(mutex);
        sent.insert(sent.end(), hits.begin(), hits.end());
    }
    // With nothing collected the loops below would pass without checking anything.
    EXPECT_FALSE(sent.empty());
    for (auto& body : sent)
        for (auto& f : forms) EXPECT_EQ(body.find(f), std::string::npos) << f;
}

} // namespace

/*
 * Checks the calls ServerData makes to the remote service, from the exact request bytes to the
 * events and account state that come out of the replies. Golden builds the expected bytes without
 * using the app's encoder, so a mistake there cannot hide in both sides of a comparison. Requests
 * go over loopback to FakeGateway, whose reply comes back through the event loop as an
 * EVENT_GOT_DATA or EVENT_CALL_FAILED event, or as a LoginManager outcome. Host, time-out and
 * account are static, so the fixture resets them around each test.
 */
#include "app/database/FakeGateway.h"
#include "app/database/FileInfoVO.h"
#include "app/database/LoginManager.h"
#include "app/database/ServerData.h"
#include "app/database/ServerDataEvent.h"
#include "app/utilities/SupportLog.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include "platform/core/Clock.h"
#include "platform/core/EventLoop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using pv::AmfValue;
using testing_support::FakeGateway;
using testing_support::FakeServer;

namespace {

constexpr double kBound = 15000;

// An independent writer of the request bytes the gateway must receive:
// the AMF0 envelope with one message whose body is a strict array of
// AMF3 values (strings referenced by index when repeated).
class Golden {
public:
    // Writes 0x11, the AMF0 marker that switches to AMF3, then the string type 0x06. In the header
    // that follows, a low bit of 1 means the text comes inline and 0 means a table index: "env"
    // gives 3 << 1 | 1 = 7 and three bytes, while a repeat of the string at index 1 is just 2. An
    // empty string is the single byte 1 and gets no table entry, as AMF3 requires; an entry would
    // shift later indexes.
    Golden& str(const std::string& s) {
        args_ += '\x11';
        args_ += '\x06';
        if (s.empty()) {
            args_ += '\x01';
        } else if (auto it = table_.find(s); it != table_.end()) {
            u29(uint32_t(it->second << 1));
        } else {
            // Since C++17 the right side is evaluated first, so the size is taken before the new
            // entry exists and the first string gets index 0.
            table_[s] = int(table_.size());
            u29(uint32_t(s.size() << 1) | 1);
            args_ += s;
        }
        ++count_;
        return *this;
    }
    // AMF3 integers have 29 bits, so the mask keeps the low 29 of the two's complement form. The
    // -1 passed to deleteShare becomes 0x1FFFFFFF, which u29 writes as four 0xFF bytes.
    Golden& integer(int v) {
        args_ += '\x11';
        args_ += '\x04';
        u29(uint32_t(v) & 0x1FFFFFFF);
        ++count_;
        return *this;
    }
    // Shifting from the top byte down gives network order whatever the host's own order is: 1.5 is
    // written as 3F F8 followed by six zero bytes.
    Golden& dbl(double v) {
        args_ += '\x11';
        args_ += '\x05';
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 7; i >= 0; --i) args_ += char((bits >> (i * 8)) & 0xFF);
        ++count_;
        return *this;
    }
    // Wraps the collected arguments without changing them. The body length counts the array
    // marker, the four count bytes and the arguments: a lone integer 42 takes three bytes, 11 04
    // 2A, so the length is 1 + 4 + 3 = 8.
    std::string packet(const std::string& target) const {
        // Version 3, no headers, one message. The explicit length of 6 is required, because a
        // plain literal would end at its first zero byte.
        std::string out("\x00\x03\x00\x00\x00\x01", 6);
        utf(out, target);
        utf(out, "/1");
        std::string body = "\x0A" + be32(count_) + args_;
        out += be32(uint32_t(body.size())) + body;
        return out;
    }

private:
    // Writes seven bits per byte, high bits first, with the top bit set while more bytes follow;
    // 200 becomes 81 48. A fourth byte carries eight full bits, which is why the shifts in the
    // last branch are 22, 15 and 8 instead of multiples of seven. The value must fit in 29 bits.
    void u29(uint32_t v) {
        if (v < 0x80) {
            args_ += char(v);
        } else if (v < 0x4000) {
            args_ += char(0x80 | (v >> 7));
            args_ += char(v & 0x7F);
        } else if (v < 0x200000) {
            args_ += char(0x80 | (v >> 14));
            args_ += char(0x80 | ((v >> 7) & 0x7F));
            args_ += char(v & 0x7F);
        } else {
            args_ += char(0x80 | (v >> 22));
            args_ += char(0x80 | ((v >> 15) & 0x7F));
            args_ += char(0x80 | ((v >> 8) & 0x7F));
            args_ += char(v & 0xFF);
        }
    }
    static std::string be32(uint32_t v) {
        return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
    }
    // Envelope strings carry a two-byte length and no type marker, so "/1" becomes 00 02 2F 31.
    // They stay out of the AMF3 string table.
    static void utf(std::string& out, const std::string& s) {
        out += char(s.size() >> 8);
        out += char(s.size() & 0xFF);
        out += s;
    }
    std::string args_;
    std::map<std::string, int> table_;
    // Number of arguments, not bytes; packet() needs it for the array header, so each writer must
    // raise it once.
    uint32_t count_ = 0;
};

class ServerDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        SupportLog::resetRun();
        LoginManager::reset();
        server.start();
        ServerDataBase::SERVICE_HOST = server.url("");
        ServerDataBase::resetConnection();
    }
    void TearDown() override {
        LoginManager::reset();
        // Puts back the limit that the time-out test lowers; the value is static and would
        // otherwise carry over into later tests.
        ServerDataBase::CALL_TIMEOUT_MS = 60000;
        ServerDataBase::resetConnection();
        SupportLog::resetRun();
    }

    // Makes one call on a fresh object and waits for its request to arrive
    // and for the object to hear back (an answer or a failure).
    std::vector<ServerDataEvent> callAndWait(const std::function<void(ServerData&)>& call, std::size_t expected = 1) {
        ServerData data;
        std::vector<ServerDataEvent> events;
        // Both outcomes land in one list, so a failure ends the wait as well. A caller that cares
        // which one came must look at type().
        auto c1 = data.on<ServerDataEvent>(ServerDataEvent::EVENT_GOT_DATA, [&](ServerDataEvent& e) { events.push_back(e); });
        auto c2 = data.on<ServerDataEvent>(ServerDataEvent::EVENT_CALL_FAILED, [&](ServerDataEvent& e) { events.push_back(e); });
        call(data);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns one.
        EXPECT_TRUE(loop.runUntil([&] { return events.size() >= expected; }, kBound));
        return events;
    }

    testing_support::TempHome home;
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    FakeServer server;
    FakeGateway gateway{server};
};

TEST_F(ServerDataTest, EachMethodSendsItsArgumentsInOrderAsGoldenBytes) {
    LoginManager::UID = 42;
    struct Case {
        std::function<void(ServerData&)> call;
        std::string expected;
    };
    // Quotes are doubled only in some arguments: the sign-in address and password, the name given
    // to createPNShare and the second argument of deleteShare. Error texts, feedback and
    // deleteShare's last argument go out unchanged. Flags travel as the integers 0 and 1. Calls
    // that take no user, such as submitFeedback, send LoginManager::UID, here 42, in front;
    // getOnlineHands sends nothing.
    const std::vector<Case> cases = {
        {[](ServerData& d) { d.tryLogin("o'hara@example.com", "pa'ss", "env text", "PN:2.0.3:Android"); },
         Golden().str("o''hara@example.com").str("pa''ss").str("env text").str("PN:2.0.3:Android").packet("morvane.tryLogin3")},
        {[](ServerData& d) { d.createPNShare(42, "Tom's trip", false, true, false, "42-99-7-ab.zip", "env", 1.5, 99); },
         Golden().integer(42).str("Tom''s trip").integer(0).integer(1).integer(0).str("42-99-7-ab.zip").str("env").dbl(1.5)
             .integer(99).packet("morvane.createPNShare")},
        {[](ServerData& d) { d.deleteShare(-1, "Tom's", "share'name"); },
         Golden().integer(-1).str("Tom''s").str("share'name").packet("morvane.deleteShare")},
        {[](ServerData& d) { d.notifySupportOfError("it's broken"); },
         Golden().integer(42).str("it's broken").packet("morvane.notifySupportOfError")},
        {[](ServerData& d) { d.submitFeedback("I'd like more hands", 9); },
         Golden().integer(42).str("I'd like more hands").integer(9).packet("morvane.submitFeedback")},
        {[](ServerData& d) { d.logActivity("1.0 Linux 1920x1080", "plotlet", "open", "Trip", "local"); },
         Golden().integer(42).str("1.0 Linux 1920x1080").str("plotlet").str("open").str("Trip").str("local").str("")
             .packet("morvane.logActivity")},
        {[](ServerData& d) { d.getPNShares(); }, Golden().integer(42).packet("morvane.getPNShares")},
        {[](ServerData& d) { d.getOnlineHands(); }, Golden().packet("morvane.getCustomHands")},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The gateway keeps the calls of earlier cases, so each case checks that exactly one was
        // added and compares the last.
        std::size_t before = gateway.received().size();
        callAndWait(cases[i].call);
        auto got = gateway.received();
        ASSERT_EQ(got.size(), before + 1) << "case " << i;
        EXPECT_EQ(got.back().raw, cases[i].expected) << got.back().call.target;
    }
}

TEST_F(ServerDataTest, SignInReadsTheAccountRow) {
    std::vector<std::pair<bool, std::string>> outcomes;
    LoginManager::tryLogin([&](bool ok, const std::string& t) { outcomes.emplace_back(ok, t); }, true,
                           "ann@example.com", "secret-pass", "env", "v");
    ASSERT_TRUE(loop.runUntil([&] { return !outcomes.empty(); }, kBound));
    EXPECT_TRUE(outcomes[0].first);
    EXPECT_EQ(outcomes[0].second, "Welcome, Ann");
    EXPECT_EQ(LoginManager::UID, 42);
    EXPECT_TRUE(LoginManager::loggedIn);
    // The row holds the number 1 here, which has to be read as true.
    EXPECT_TRUE(LoginManager::noOnlineStore);
    EXPECT_EQ(LoginManager::surname, "Lee");
    EXPECT_EQ(LoginManager::companyName, "");
    EXPECT_EQ(LoginManager::loginName, "ann@example.com");
    EXPECT_EQ(SupportLog::getLog().find("secret-pass"), std::string::npos);
}

TEST_F(ServerDataTest, RefusedAndBrokenSignInsFailWithoutChangingTheAccount) {
    // Three kinds of failure: rows without a usable UID (missing, negative, no row), replies that
    // are no valid packet or have an error status, and a fault reported inside a valid packet.
    // LoginManager has to treat them alike.
    const char* emails[] = {"nouid@example.com",   "negative@example.com",  "empty@example.com", "html@example.com",
                            "status500@example.com", "truncated@example.com", "fault@example.com"};
    // Must exist before the first sign-in to catch the lines that the broken replies cause.
    testing_support::LogCapture platformLines;
    for (const char* email : emails) {
        LoginManager::reset();
        std::vector<std::pair<bool, std::string>> outcomes;
        LoginManager::tryLogin([&](bool ok, const std::string& t) { outcomes.emplace_back(ok, t); }, true, email,
                               "pw-never-logged", "env", "v");
        ASSERT_TRUE(loop.runUntil([&] { return !outcomes.empty(); }, kBound)) << email;
        // Gives a second callback that is already queued the chance to run, so the size check
        // below can catch a double report.
        loop.processPending();
        ASSERT_EQ(outcomes.size(), 1u) << email;
        EXPECT_FALSE(outcomes[0].first) << email;
        EXPECT_FALSE(outcomes[0].second.empty()) << email;
        EXPECT_EQ(LoginManager::UID, -1) << email;
        EXPECT_FALSE(LoginManager::loggedIn) << email;
    }
    EXPECT_EQ(SupportLog::getLog().find("pw-never-logged"), std::string::npos);
    EXPECT_FALSE(platformLines.contains("pw-never-logged"));
    EXPECT_TRUE(platformLines.any(pv::Log::InvalidData)); // the broken replies were reported
}

TEST_F(ServerDataTest, BrokenRepliesAreFailuresNotAnswers) {
    const char* emails[] = {"html@example.com", "status500@example.com", "truncated@example.com"};
    for (const char* email : emails) {
        // Goes around LoginManager to show that ServerData itself turns these replies into a
        // failure event, instead of passing on a damaged answer that a caller would have to
        // recognise.
        auto events = callAndWait([&](ServerData& d) { d.tryLogin(email, "x"); });
        ASSERT_EQ(events.size(), 1u) << email;
        EXPECT_EQ(events[0].type(), ServerDataEvent::EVENT_CALL_FAILED) << email;
    }
    EXPECT_NE(SupportLog::getLog().find("call failed: morvane.tryLogin3"), std::string::npos);
}

TEST_F(ServerDataTest, GatewayThatNeverAnswersFailsAfterTheCallTimeOut) {
    // Set before the call is made. The 60000 that TearDown restores is larger than kBound, so with
    // it the wait would give up before the call did.
    ServerDataBase::CALL_TIMEOUT_MS = 300;
    auto events = callAndWait([](ServerData& d) { d.tryLogin("hang@example.com", "x"); });
    // Lets go of the handler held in waitGate before the fixture is torn down and the gateway
    // stops the server.
    server.openGate();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type(), ServerDataEvent::EVENT_CALL_FAILED);
}

TEST_F(ServerDataTest, AnswersComeBackAsRowsOnTheObjectThatAsked) {
    LoginManager::UID = 5;
    ServerData data;
    std::vector<AmfValue> answers;
    auto c = data.on<ServerDataEvent>(ServerDataEvent::EVENT_GOT_DATA, [&](ServerDataEvent& e) {
        EXPECT_TRUE(e.bubbles());
        EXPECT_FALSE(e.cancelable());
        answers.push_back(e.value1);
    });
    // Both calls are started before the loop runs, so one object has two requests open and each
    // must get its own answer.
    data.getPNShares();
    data.getOnlineHands();
    ASSERT_TRUE(loop.runUntil([&] { return answers.size() == 2; }, kBound));
    // The answers may come in either order. The share list has two entries and the hands list one,
    // so the size tells them apart.
    const AmfValue* shares = answers[0].isArray() && answers[0].asArray().dense.size() == 2 ? &answers[0] : &answers[1];
    auto rows = FileInfoVO::rowsOf(*shares);
    ASSERT_EQ(rows.size(), 2u);
    // Names are looked up without regard to case: "pncode" finds the column sent as "PNCode".
    EXPECT_EQ(rows[0].number("pncode"), 99);
    EXPECT_EQ(rows[0].text("PresURL"), "1-99-5-abc.zip");
    EXPECT_EQ(rows[1].text("sharename"), "Old");
    EXPECT_EQ(rows[1].getValue("missing"), nullptr);
    std::string log = SupportLog::getLog();
    EXPECT_NE(log.find("database::ServerData (getPNShares)"), std::string::npos) << log;
    EXPECT_NE(log.find("database::ServerData (getOnlineHands)"), std::string::npos) << log;
    // The answer's line breaks stay inside its one log line.
    EXPECT_NE(log.find("(gotData:array\\n0\\n1)"), std::string::npos) << log;
}

TEST_F(ServerDataTest, SharesAreNotAskedForWithoutAUser) {
    // Both values mean that nobody is signed in. The call returns before it opens a request or
    // writes a log line, which is why the in-flight count is checked right away.
    for (int uid : {-1, 0}) {
        LoginManager::UID = uid;
        ServerData data;
        data.getPNShares();
        EXPECT_EQ(data.callsInFlight(), 0u);
    }
    loop.processPending();
    EXPECT_TRUE(gateway.received().empty());
    EXPECT_EQ(SupportLog::getLog().find("getPNShares"), std::string::npos);
}

TEST(FileInfoVO, GetValueMatchesTheFirstNonEmptyNameInAnyCase) {
    // "uid" and "UID" are the same name to the lookup, so the earlier entry wins and gives 2,
    // although the later one matches the case exactly. The unnamed first entry cannot be reached.
    FileInfoVO vo({"", "uid", "UID", "Name"}, {AmfValue(1), AmfValue(2), AmfValue(3), AmfValue("x")});
    ASSERT_NE(vo.getValue("UID"), nullptr);
    EXPECT_EQ(vo.getValue("UID")->toNumber(), 2);
    EXPECT_EQ(vo.getValue(""), nullptr);
    EXPECT_EQ(vo.text("name"), "x");
    EXPECT_EQ(vo.getValue("nothing"), nullptr);
    EXPECT_TRUE(FileInfoVO::rowsOf(AmfValue("not a list")).empty());
}

TEST(ServerDataEventTest, CloneKeepsValuesAndFlags) {
    // The flags are the reverse of those an answer event carries in the test above, so a clone
    // that fell back to bubbling and not cancelable would be noticed.
    ServerDataEvent e(ServerDataEvent::EVENT_GOT_DATA, AmfValue(3), AmfValue("two"), AmfValue(nullptr), false, true);
    auto copy = e.clone();
    auto* c = dynamic_cast<ServerDataEvent*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->value1, AmfValue(3));
    EXPECT_EQ(c->value2, AmfValue("two"));
    EXPECT_FALSE(c->bubbles());
    EXPECT_TRUE(c->cancelable());
    // The only check on value3. It also fixes the text form: strings are quoted, while numbers and
    // null are bare.
    EXPECT_NE(c->toString().find("ServerDataEvent value1=3 value2=\"two\" value3=null type=\"event_got_data\""),
              std::string::npos)
        << c->toString();
}

} // namespace

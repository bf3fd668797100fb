/*
 * Checks the support report's exact text, its sending to the service, the feedback form and the
 * about dialog that leads to both. The fixture points ServerDataBase at a local fake server whose
 * gateway records the calls, collects addresses meant for the browser, and gives DeviceInfo fixed
 * values so that the report can be compared word for word. Much of what the tests change is
 * static, so the fixture saves or resets it around each test. A test shows a dialog, advances the
 * loop until it has settled, presses its buttons, and runs the loop until the answer is in before
 * it looks at boxes and calls.
 */
#include "UiFixture.h"
#include "app/DrawGlobals.h"
#include "app/dataStore/DrawingData.h"
#include "app/database/FakeGateway.h"
#include "app/database/LoginManager.h"
#include "app/database/ServerDataBase.h"
#include "app/fontTools/PNFont.h"
#include "app/regionalise/GetText.h"
#include "app/screens/system/AboutVantrel.h"
#include "app/screens/system/EmailSupportLogDialog.h"
#include "app/screens/system/FeedbackDialog.h"
#include "app/screens/system/SendUsDataScreen.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/SpinnerControl.h"
#include "app/ui/controls/TextButton.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/controls/text/PowerInput.h"
#include "app/ui/dialogs/DialogBase.h"
#include "platform/core/Clock.h"
#include "platform/io/FileUrl.h"
#include "platform/shell/DeviceInfo.h"
#include "platform/shell/SystemBrowser.h"

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <regex>

using testing_support::FakeGateway;
using testing_support::FakeServer;

namespace {

// The longest a runUntil may wait for an answer. The wait ends as soon as its condition holds, so
// a large value costs time only when a test is about to fail.
constexpr double kBound = 15000;

// Makes the missing parent folders first, since an ofstream does not create them. The stream is a
// temporary, so the file is flushed and closed when the statement ends and can be read on the next
// line.
void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class SupportReportTest : public UiTest {
protected:
    // The old host is kept before it is replaced. Each change of SERVICE_HOST in these tests is
    // followed by resetConnection, so that the next call goes to the new address and not over a
    // connection made for the old one.
    SupportReportTest() {
        LoginManager::reset();
        DrawGlobals::setStoragePaths();
        server.start();
        savedHost = ServerDataBase::SERVICE_HOST;
        ServerDataBase::SERVICE_HOST = server.url("");
        ServerDataBase::resetConnection();
        DrawGlobals::connection = true;
        // Stands in for starting a browser: the last argument, the address, is noted in opened,
        // and true reports a successful start.
        pv::SystemBrowser::of(loop).setLauncher([this](const std::vector<std::string>& argv) {
            opened.push_back(argv.back());
            return true;
        });
        auto& device = pv::DeviceInfo::of(loop);
        device.os = "Linux 6.1.0-test";
        device.runtime = "Penvella runtime 2.0.2";
        device.language = "en";
        device.screenDPI = 96;
        device.screenResolutionX = 1920;
        device.screenResolutionY = 1080;
        // These copies share ownership, so the fonts and the drawing index outlive a test that
        // puts others in their place. A test must assign a new document, not edit the old one, or
        // the destructor would put back the edited one.
        savedFonts = PNFont::fonts;
        savedIndex = DrawingData::xmlDrawData;
    }
    ~SupportReportTest() override {
        PNFont::fonts = savedFonts;
        DrawingData::xmlDrawData = savedIndex;
        LoginManager::reset();
        ServerDataBase::SERVICE_HOST = savedHost;
        ServerDataBase::resetConnection();
        DrawGlobals::connection = false;
    }
    // Finds the first bottom button with this icon and gives null if there is none, so a test can
    // also use it to check that a button exists.
    std::shared_ptr<BookButton> button(DialogBase& d, const IconClass& ic) {
        for (auto& c : d.toolbarBottom->children())
            if (auto b = std::dynamic_pointer_cast<BookButton>(c); b && b->iconClass() == ic) return b;
        return nullptr;
    }
    // The message box opened last, by its title.
    std::string lastBoxTitle() {
        // Walks the open list from its end, where the newest dialog stands. The name test lets
        // plain message boxes through and passes over the feedback and log dialogs, which would
        // otherwise answer with their own titles. An empty string means that no box is open.
        auto& open = DialogBase::dialogsOpen();
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if ((*it)->qualifiedName() == "ui.dialogs::DialogBase" && (*it)->titleLabel())
                return (*it)->titleLabel()->text();
        return "";
    }
    // Message boxes cover the screen: each step closes them before the next press.
    void closeBoxes() {
        // Runs over a copy of the list, so that a dialog leaving the list while it hides cannot
        // upset the loop.
        for (DialogBase* d : std::vector<DialogBase*>(DialogBase::dialogsOpen()))
            if (d->qualifiedName() == "ui.dialogs::DialogBase") d->hide(false);
        loop.advance(600);
    }
    std::size_t calls(const std::string& method) {
        std::size_t n = 0;
        for (auto& m : gateway.methods()) n += m == method;
        return n;
    }
    template <class D>
    std::shared_ptr<D> show(std::shared_ptr<D> d) {
        stage().addChild(d);
        loop.advance(600);
        return d;
    }

    // Must stand before gateway, which is built on it. Members are destroyed in reverse order, so
    // the gateway also goes first.
    FakeServer server;
    FakeGateway gateway{server};
    std::vector<std::string> opened;
    std::string savedHost;
    std::vector<std::shared_ptr<PNFont>> savedFonts;
    std::shared_ptr<pugi::xml_document> savedIndex;
};

TEST_F(SupportReportTest, TheReportHoldsEverySectionInOrder) {
    LoginManager::firstName = "Ann";
    LoginManager::surname = "Lee";
    LoginManager::UID = 42;
    LoginManager::loginName = "ann@example.com";
    LoginManager::connected = LoginManager::CONNECTED;
    const auto docs = home.path() / "Documents";
    // The two files come back differently. The settings are parsed and printed again, with an XML
    // declaration, tabs and a space before the closing slash, while the hands appear just as they
    // were written. The expected text below depends on this.
    writeFile(docs / "pnsettings.xml", "<settings><defaults pauseTime=\"2\"/></settings>");
    writeFile(docs / "customhands.xml", "<hands><customHand handName=\"Pen\"/></hands>");
    auto a = std::make_shared<PNFont>();
    a->fontName = "Chalk";
    auto b = std::make_shared<PNFont>();
    b->fontName = "Quill";
    PNFont::fonts = {a, b};
    DrawingData::xmlDrawData = std::make_shared<pugi::xml_document>();
    DrawingData::xmlDrawData->load_string("<drawings><drawing title=\"Trip\"/></drawings>");
    SupportLog::resetRun();

    std::string report = SendUsDataScreen::systemInfo();
    std::string base = pv::FileUrl::fromPath(home.path(), true);
    // Values that vary by machine are not fixed here: the architecture is asked of the same
    // function, and the free disk space is left as the mark SPACE. The base address already ends
    // in a slash, so Documents/ follows it directly.
    std::string golden =
        "From Ann Lee (42)\n\n"
        "2.0.3\nver 2.0.2 / 2 / 20000\n\n"
        "** System Capabilities:\n"
        "\nos: Linux 6.1.0-test\nscreenDPI: 96\nscreenResolutionX: 1920\nscreenResolutionY: 1080"
        "\nversion: Penvella runtime 2.0.2\nlanguage: en\nlanguages: en\ncpuArchitecture: " +
        SendUsDataScreen::cpuArchitecture() +
        "\n"
        "\n** Connection and Login:\n"
        "\nDG Connection: true\nLM Connection: connected\nUser Ann Lee\nUID: 42\nUsername: ann@example.com\n"
        "\n** File & Disk:\n"
        "Base path: " + base + "\nDoc url: " + base + "Documents/\nDocs path: " + (home.path() / "Documents/").string() +
        "\nCache path: " + (home.path() / "Library/Caches/").string() + "\nSpace available: SPACEMB\n"
        "\n\nSettings\n<?xml version=\"1.0\"?>\n<settings>\n\t<defaults pauseTime=\"2\" />\n</settings>\n"
        "\n\nHands\n<hands><customHand handName=\"Pen\"/></hands>"
        "\n\nFonts\nChalk, Quill"
        "\n\nDrawings\n<?xml version=\"1.0\"?>\n<drawings>\n\t<drawing title=\"Trip\" />\n</drawings>\n"
        "\n\nSupport Log:\n" + SupportLog::getLog();
    // Takes the number of megabytes out of the report and puts it where the mark stands: with
    // 1234MB reported, SPACEMB becomes 1234MB. The match points into report, which must not change
    // before m[1] is read.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(report, m, std::regex("Space available: ([0-9]+)MB")));
    golden.replace(golden.find("SPACE"), 5, m[1].str());
    EXPECT_EQ(report, golden);
}

TEST_F(SupportReportTest, BeforeAnySignInTheReportNamesNoUserAndNoFonts) {
    PNFont::fonts.clear();
    std::string report = SendUsDataScreen::systemInfo();
    // rfind from position 0 can match only at the very start, so this is a test of the prefix.
    // With both names empty, the spaces around them remain: three before the bracket, and two
    // after User below.
    EXPECT_EQ(report.rfind("From   (-1)\n\n", 0), 0u);
    // An empty font list keeps its heading, with an empty line where the names would be.
    EXPECT_NE(report.find("\n\nFonts\n\n\nDrawings\n"), std::string::npos);
    EXPECT_NE(report.find("\nDG Connection: true\nLM Connection: connected_unknown\nUser  \nUID: -1\n"),
              std::string::npos);
}

TEST_F(SupportReportTest, TheReportIsSentOnlyOnTheServicesAnswer) {
    auto d = show(std::make_shared<EmailSupportLogDialog>());
    EXPECT_DOUBLE_EQ(d->width(), 420);
    EXPECT_DOUBLE_EQ(d->height(), 480);
    ASSERT_TRUE(button(*d, IconEmail));
    EXPECT_EQ(button(*d, IconEmail)->hintMessageID(), "buttonhint_support_emaillog");

    // Offline: the failure box, the dialog stays with its text.
    DrawGlobals::connection = false;
    // Offline, the press is refused before anything is sent, which the count of 0 calls shows.
    press(d->sendButton());
    EXPECT_EQ(lastBoxTitle(), GetText::message("emailsupportlog_failed_dialog_title"));
    EXPECT_FALSE(d->hiding());
    EXPECT_EQ(calls("morvane.notifySupportOfError"), 0u);
    closeBoxes();

    // The call fails in transport: the failure box again, another try allowed.
    DrawGlobals::connection = true;
    std::string host = ServerDataBase::SERVICE_HOST;
    // Port 1 on the local machine is expected to have no listener, so the call starts and then
    // fails. That is why sending is true right after the press here, unlike the offline case.
    ServerDataBase::SERVICE_HOST = "http://127.0.0.1:1";
    ServerDataBase::resetConnection();
    press(d->sendButton());
    EXPECT_TRUE(d->sending());
    ASSERT_TRUE(loop.runUntil([&] { return !d->sending(); }, kBound));
    EXPECT_EQ(lastBoxTitle(), GetText::message("emailsupportlog_failed_dialog_title"));
    EXPECT_FALSE(d->hiding());
    closeBoxes();

    // Two quick presses send once; the thanks wait for the answer.
    ServerDataBase::SERVICE_HOST = host;
    ServerDataBase::resetConnection();
    // The second press comes while the first call is still under way and must be ignored. The
    // count of 1 further down also covers the two failed tries, neither of which reached the
    // gateway.
    press(d->sendButton());
    press(d->sendButton());
    EXPECT_TRUE(d->sending());
    EXPECT_NE(lastBoxTitle(), GetText::message("emailsupportlog_success_dialog_title"));
    ASSERT_TRUE(loop.runUntil([&] { return !d->sending(); }, kBound));
    EXPECT_EQ(lastBoxTitle(), GetText::message("emailsupportlog_success_dialog_title"));
    EXPECT_TRUE(d->hiding());
    EXPECT_EQ(calls("morvane.notifySupportOfError"), 1u);
    // Kept in a variable because arg points into it.
    auto sent = gateway.received();
    const auto* arg = sent.back().call.body.at(1);
    ASSERT_TRUE(arg && arg->isString());
    EXPECT_EQ(arg->asString(), d->reportText().text());
}

TEST_F(SupportReportTest, AHugeSupportLogStillShows) {
    SupportLog::resetRun();
    SupportLog::report("start", 0); // opens the run's log file, then filled to 512,000 bytes
    std::string log;
    while (log.size() < 512000) log += "2026-12-27 03:00:00 [2] dataStore::DrawingData: a project index line of words\n";
    writeFile(home.path() / "Library" / "Caches" / SupportLog::SUPPORT_LOG_FILENAME, log);
    ASSERT_GE(SupportLog::getLog().size(), 512000u);
    auto d = show(std::make_shared<EmailSupportLogDialog>());
    // Set below the 512,000 bytes of the log, so the exact length is left open, but a report that
    // lost a large part of the log would fail.
    EXPECT_GT(d->reportText().text().size(), 400000u);
    for (int i = 0; i < 3; ++i) press(*button(*d, IconMoveDown));
    EXPECT_EQ(d->reportText().scrollV(), std::min(61, d->reportText().maxScrollV()));
    press(*button(*d, IconMoveUp));
    EXPECT_EQ(d->reportText().scrollV(), std::min(41, d->reportText().maxScrollV()));
}

TEST_F(SupportReportTest, FeedbackIsRefusedEmptySentWithItsFormAndThankedOnTheAnswer) {
    auto d = show(std::make_shared<FeedbackDialog>("aboutvantrel_feedback_title", "aboutvantrel_feedback_question"));
    EXPECT_DOUBLE_EQ(d->width(), 500);
    EXPECT_DOUBLE_EQ(d->height(), 250);
    EXPECT_DOUBLE_EQ(d->rating().value(), 5);
    EXPECT_DOUBLE_EQ(d->rating().y(), 70);

    // With no text the input is marked as wrong, and neither a call nor a message box follows.
    press(d->sendButton());
    EXPECT_TRUE(d->input().error());
    EXPECT_EQ(calls("morvane.submitFeedback"), 0u);
    EXPECT_EQ(lastBoxTitle(), "");

    // Two spaces count as text here: the error mark goes, and they are neither trimmed nor lost
    // when sending fails.
    d->input().setText("  ");
    d->rating().setValue(8);
    DrawGlobals::connection = false;
    press(d->sendButton());
    EXPECT_FALSE(d->input().error());
    EXPECT_EQ(lastBoxTitle(), GetText::message("feedback_failed_title"));
    EXPECT_FALSE(d->hiding());
    EXPECT_EQ(d->input().text(), "  ");
    closeBoxes();

    DrawGlobals::connection = true;
    press(d->sendButton());
    press(d->sendButton());
    ASSERT_TRUE(loop.runUntil([&] { return !d->sending(); }, kBound));
    EXPECT_EQ(lastBoxTitle(), GetText::message("feedback_thankyou_title"));
    EXPECT_TRUE(d->hiding());
    ASSERT_EQ(calls("morvane.submitFeedback"), 1u);
    // A copy of the call, which keeps the values alive that text and rating point to.
    auto call = gateway.received().back().call;
    const auto* text = call.body.at(1);
    const auto* rating = call.body.at(2);
    ASSERT_TRUE(text && text->isString() && rating);
    // The message is the question in quotes, then the user's two spaces unchanged, then the start
    // of the system report for a user who has not signed in.
    std::string expectedStart =
        "Feedback for \"" + GetText::message("aboutvantrel_feedback_question") + "\"\n  \n\nFrom   (-1)\n\n";
    EXPECT_EQ(text->asString().rfind(expectedStart, 0), 0u);
    EXPECT_DOUBLE_EQ(rating->toNumber(), 8);
}

TEST_F(SupportReportTest, AboutLeadsToHelpLogAndFeedback) {
    auto about = show(std::make_shared<AboutVantrel>());
    EXPECT_DOUBLE_EQ(about->width(), 520);
    EXPECT_DOUBLE_EQ(about->height(), 390);
    press(about->helpButton());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], DrawGlobals::URL_HELP);
    press(about->logButton());
    // dynamic_cast gives null for a dialog of another class, so this checks which dialog was
    // opened as well as that there is one.
    ASSERT_TRUE(dynamic_cast<EmailSupportLogDialog*>(about->inner()));
    EXPECT_EQ(about->inner()->parent(), about.get());
    about->inner()->hide(false); // it covers the about dialog until it goes
    loop.advance(600);
    press(about->feedbackButton());
    auto* feedback = dynamic_cast<FeedbackDialog*>(about->inner());
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->titleLabel()->text(), GetText::message("aboutvantrel_feedback_title"));
}

} // namespace

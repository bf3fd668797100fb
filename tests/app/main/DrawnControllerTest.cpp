/*
 * Runs the main controller without a window and checks what a user would meet: start-up with or
 * without a network, terms of use, backup offer, screen changes, deletion, upload and autosave. A
 * test fills the content host or the manifest cache, starts the controller, sends messages on the
 * bus and then reads children, message boxes, message counts and log lines. The bus, login state
 * and list of open dialogs are static, so a test that starts twice first takes the controller off
 * the display, releases it and initialises the bus again. Time moves in two ways: loop.advance
 * moves the manual clock that timers follow, while waitFor gives the network real time.
 */
#include "ControllerFixture.h"

#include "app/DrawGlobals.h"
#include "app/dataStore/PlotletFileManager.h"
#include "app/dataStore/PlotletManagerEvent.h"
#include "app/drawing/ElementProperties.h"
#include "app/regionalise/GetText.h"
#include "app/screens/playback/PreviewPlaySVGXML.h"
#include "app/screens/system/AboutVantrel.h"
#include "app/screens/system/TandCs.h"
#include "app/screens/system/VantrelLogin.h"
#include "app/utilities/ConnectionManager.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/Timer.h"
#include "platform/io/SharedRecord.h"
#include "app/dataStore/Settings.h"
#include "app/screens/system/InstantDialog.h"
#include "app/ui/dialogs/GlobalProgress.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

using namespace controller_test;

namespace {

const std::string kTermsPage = "<html><body><div><h1>Terms</h1><p>Be kind.</p></div></body></html>";

// Compares addresses only and looks at the open list, not at the display, so a dialog without a
// parent can still be listed.
bool listed(const DialogBase* d) {
    auto& l = DialogBase::dialogsOpen();
    return std::find(l.begin(), l.end(), d) != l.end();
}

class DrawnControllerTest : public ControllerTest {
protected:
    // Opens the record on each call to read what is stored at that moment. The default tells a
    // version that was never written from one that was.
    std::string seenTerms() { return pv::SharedRecord::open(DrawnController::SEEN_TERMS).getString("ver", "<none>"); }
    // Null until the terms are a direct child of the controller. In terms()->tick() the returned
    // pointer keeps the dialog alive to the end of the statement, even if the tick takes it off
    // the controller.
    std::shared_ptr<TandCs> terms() {
        auto t = childrenOf<TandCs>(*controller);
        return t.empty() ? nullptr : t.front();
    }
    // Online with the host answering the probe and the manifest.
    void online(const std::string& manifestText) {
        web.put("/pn_ok.txt", "ok");
        web.put("/library/penvella20.xml", manifestText);
        // Only terms.html is served, so a manifest that names another page, such as missing.html,
        // runs into the host's 404.
        web.put("/terms/terms.html", kTermsPage);
    }
    // Started, with the content loaded and, when offered, the terms on show.
    void startToTerms() {
        start();
        ASSERT_TRUE(waitFor([&] { return told("msg_essentials_loaded") > 0; }));
        ASSERT_TRUE(terms());
        // Waits for the end of loading, not for success: Showing and Failed both pass here, and
        // each test then states which one it expects.
        ASSERT_TRUE(waitFor([&] { return terms()->state() != TandCs::State::Loading; }));
    }
    // Offline with a cached manifest: the content loads from the cache.
    void startOfflineToProjects(const std::string& terms = "") {
        // The order matters: start() begins the online check at once, so the host must be out of
        // reach and the manifest cached before it.
        goOffline();
        cacheManifest(manifest(terms));
        start();
        // The counter must be 0 on entry, otherwise this wait ends at once. Tests that call the
        // helper in a loop set it back after each pass.
        ASSERT_TRUE(waitFor([&] { return projectsScreens > 0; }));
    }
    // Takes raw bytes, so a test can store a real archive as well as junk under the backup's name.
    void writeBackup(const Bytes& bytes) { DrawGlobals::cachePath(DrawingData::BACKUP_FILE).writeFile(bytes); }
    Bytes projectArchive(const std::string& name) {
        pugi::xml_document d;
        auto root = d.append_child("drawing");
        root.append_attribute("name") = name.c_str();
        // A fixed id that the backup test looks for afterwards, to show that an opened backup does
        // not keep it.
        root.append_attribute("uniqueID") = "777";
        return DrawingData::documentToZipBytes(root);
    }
};

TEST_F(DrawnControllerTest, ConstructionShowsTheDownloadAndKeepsTheEditScreenListedButUnshown) {
    goOffline();
    start();
    ASSERT_TRUE(controller->downloadDialog());
    EXPECT_EQ(controller->downloadDialog()->parent(), controller.get());
    EXPECT_EQ(GlobalProgress::displayObject()->parent(), controller.get());
    EXPECT_EQ(DrawGlobals::appData != nullptr, true);
    EXPECT_TRUE(DrawingData::xmlDrawData);
    EXPECT_EQ(controller->editScreen(), editor.get());
    // Listed from the start though it has no parent. The autosave test depends on this when it
    // expects an open list of exactly one entry.
    EXPECT_TRUE(listed(editor.get()));
    EXPECT_EQ(editor->parent(), nullptr);
    EXPECT_TRUE(controller->checkingOnline());
    // There is no autosave timer during the download; the first-run test finds it in place once
    // the terms are on show.
    EXPECT_FALSE(controller->autosaveTimer());
    EXPECT_EQ(LoginManager::connected, LoginManager::CONNECTED_UNKNOWN);

    // The pointer's button state follows moves and releases over the controller.
    host.input().pointerMove(500, 400);
    host.input().pointerDown(500, 400);
    host.input().pointerMove(510, 400);
    EXPECT_TRUE(DrawGlobals::mouseButtonDown);
    host.input().pointerUp(510, 400);
    EXPECT_FALSE(DrawGlobals::mouseButtonDown);
}

TEST_F(DrawnControllerTest, OfflineFirstRunRetriesEveryOneAndAHalfSecondsUntilOnline) {
    // The host answers nothing useful: every cycle ends offline, the cache is empty.
    start();
    ASSERT_TRUE(waitFor([&] { return told("msg_online_status_changed") == 1; }));
    EXPECT_FALSE(DrawGlobals::connection);
    EXPECT_TRUE(controller->retryPending());
    EXPECT_TRUE(controller->downloadDialog());
    EXPECT_EQ(controller->downloadDialog()->statusText(), GetText::message("getessentials_connection_required"));
    // The first answer decides the status; the cycle's probe may reach the host after it.
    ASSERT_TRUE(waitFor([&] { return web.count("/pn_ok.txt") >= 1; }));
    int probes = web.count("/pn_ok.txt");

    // Two more reports in the same interval still leave one retry: one new cycle at 1.5 s.
    VantrelBus::tell(ConnectionManager::MSG_ONLINE_STATUS_CHANGED, false);
    VantrelBus::tell(ConnectionManager::MSG_ONLINE_STATUS_CHANGED, false);
    // One millisecond short of the retry. The predicate on the next line never holds, so the loop
    // keeps turning up to its limit and an early probe would have the chance to reach the host and
    // be counted.
    loop.advance(DrawnController::RETRY_MS - 1);
    loop.runUntil([] { return false; }, 200);
    EXPECT_EQ(web.count("/pn_ok.txt"), probes);
    loop.advance(1);
    ASSERT_TRUE(waitFor([&] { return web.count("/pn_ok.txt") == probes + 1; }));
    // Four reports in all: one from the first cycle, two sent by the test above and one from the
    // cycle the retry started.
    ASSERT_TRUE(waitFor([&] { return told("msg_online_status_changed") == 4; }));
    EXPECT_TRUE(controller->retryPending());
    loop.runUntil([] { return false; }, 200);
    // Still one extra probe: the three reports of the last interval led to a single retry.
    EXPECT_EQ(web.count("/pn_ok.txt"), probes + 1);

    // The device comes online: the next cycle starts the download, and start-up goes on.
    online(manifest(""));
    // The files are on the host before the clock moves, because the retry that fires here probes
    // straight away.
    loop.advance(DrawnController::RETRY_MS);
    ASSERT_TRUE(waitFor([&] { return projectsScreens == 1; }));
    EXPECT_TRUE(DrawGlobals::connection);
    EXPECT_FALSE(controller->checkingOnline());
    EXPECT_FALSE(controller->retryPending());
    EXPECT_FALSE(controller->downloadDialog());
    int probesNow = web.count("/pn_ok.txt");
    // Ten intervals pass without a new probe, which shows that the retry chain ends once the
    // content download has begun.
    loop.advance(10 * DrawnController::RETRY_MS);
    loop.runUntil([] { return false; }, 200);
    EXPECT_EQ(web.count("/pn_ok.txt"), probesNow);
}

TEST_F(DrawnControllerTest, FirstRunShowsTheTermsAndTheTickStoresTheirVersion) {
    online(manifest(termsPart("7")));
    startToTerms();
    EXPECT_EQ(terms()->state(), TandCs::State::Showing);
    EXPECT_EQ(controller->termsVersion(), "7");
    EXPECT_EQ(projectsScreens, 0);
    // Showing the terms stores nothing; the version is written by the tick alone.
    EXPECT_EQ(seenTerms(), "<none>");
    ASSERT_TRUE(controller->autosaveTimer());
    terms()->tick();
    EXPECT_EQ(seenTerms(), "7");
    // No wait is needed: storing the version and opening the projects screen both happen inside
    // tick().
    EXPECT_EQ(projectsScreens, 1);

    // Second start: the stored version matches, no terms, written again unchanged.
    controller->parent()->removeChild(controller.get());
    // The display's child list shares ownership of the controller, so it is taken off there before
    // this last pointer goes. The listener is added again after the bus has been initialised,
    // ready for the second start.
    controller.reset();
    VantrelBus::init();
    hear("msg_essentials_loaded");
    start();
    // The counter runs on from the first start, so the second projects screen makes it 2.
    ASSERT_TRUE(waitFor([&] { return projectsScreens == 2; }));
    EXPECT_FALSE(terms());
    EXPECT_EQ(seenTerms(), "7");
    // The one request dates from the first start; with a matching version the page is not even
    // fetched.
    EXPECT_EQ(web.count("/terms/terms.html"), 1);
}

TEST_F(DrawnControllerTest, TermsThatFailToLoadAreSkippedWithoutStoringTheirVersion) {
    // Version 8 differs from the stored 7, so the terms are due, but their page is not on the
    // host.
    online(manifest(termsPart("8", "missing.html")));
    pv::SharedRecord seen = pv::SharedRecord::open(DrawnController::SEEN_TERMS);
    seen.setString("ver", "7");
    seen.flush();
    startToTerms();
    EXPECT_EQ(terms()->state(), TandCs::State::Failed);
    // The same tick that accepts terms on show only skips them when the page failed: another
    // message goes out and the record still says 7.
    terms()->tick();
    EXPECT_EQ(told("msg_terms_skipped"), 1);
    EXPECT_EQ(told("msg_terms_accepted"), 0);
    EXPECT_EQ(seenTerms(), "7");
    EXPECT_EQ(projectsScreens, 1);
}

TEST_F(DrawnControllerTest, TermsStepSkippedWhenTheManifestNamesNoTermsOrWhenOffline) {
    struct Case {
        const char* name;
        std::string tandc;
        bool offline;
    };
    // The first three cases each stop the search for terms one step later: no tandc node, no
    // mobile child in it, a mobile child without a version. The fourth has complete terms, so
    // being offline is the only reason to skip them.
    const std::vector<Case> cases = {
        {"no tandc", "", false},
        {"no mobile child", "<tandc download=\"" + web.base() + "/terms/\"/>", false},
        {"no version", "<tandc download=\"" + web.base() + "/terms/\"><mobile html=\"terms.html\"/></tandc>", false},
        {"offline with terms cached", termsPart("9"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pv::SharedRecord::erase(DrawnController::SEEN_TERMS);
        if (c.offline) {
            startOfflineToProjects(c.tandc);
        } else {
            online(manifest(c.tandc));
            start();
            ASSERT_TRUE(waitFor([&] { return projectsScreens > 0; }));
            EXPECT_TRUE(logHas("names no terms of use"));
        }
        EXPECT_FALSE(terms());
        EXPECT_EQ(seenTerms(), "<none>");
        // The host's request log is not cleared between passes, so 0 here also covers the passes
        // before.
        EXPECT_EQ(web.count("/terms/terms.html"), 0);
        controller->parent()->removeChild(controller.get());
        controller.reset();
        VantrelBus::init();
        projectsScreens = 0;
        // The service address and the connection flag are static and outlive the controller. They
        // are put back by hand so that an online pass does not leave its state to the next one.
        ServiceEndpoints::pointAt(web.base());
        DrawGlobals::connection = false;
    }
}

// The record holds the same version that the manifest offers. With a readable record the terms
// would be skipped, so seeing them shows that the damaged one counts as not seen.
TEST_F(DrawnControllerTest, DamagedSeenTermsRecordShowsTheTermsAgain) {
    online(manifest(termsPart("7")));
    pv::SharedRecord seen = pv::SharedRecord::open(DrawnController::SEEN_TERMS);
    seen.setString("ver", "7");
    seen.flush();
    // Overwrite the record's file with junk.
    for (auto& f : std::filesystem::recursive_directory_iterator(home.path()))
        if (f.is_regular_file() && f.path().filename().string().find(DrawnController::SEEN_TERMS) != std::string::npos) {
            // Opening the stream this way empties the file first, so nothing of the old record is
            // left behind the junk.
            std::ofstream(f.path(), std::ios::binary) << "\x01\xff{{ not a record";
        }
    startToTerms();
    EXPECT_EQ(terms()->state(), TandCs::State::Showing);
    terms()->tick();
    EXPECT_EQ(seenTerms(), "7");
}

TEST_F(DrawnControllerTest, FontsThatFailToLoadShowTheContentMessageAndStartUpGoesOn) {
    goOffline();
    cacheManifest(manifest("", "<font title=\"Bad\" fontxml=\"bad.pnfont\" download=\"x\"/>"));
    // The cache does hold a file for this font, but its content is plain text and not a font.
    DrawGlobals::cachePath("3bad.pnfont").writeTextFile("not a font");
    start();
    ASSERT_TRUE(waitFor([&] { return projectsScreens > 0; }));
    auto b = boxes();
    // Exactly one box: the projects screen is open by now and the font message is the only thing
    // shown over it.
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(titleOf(*b[0]), "Content");
    EXPECT_EQ(textOf(*b[0]), GetText::message("drawncontroller_font_failed_to_load_dialog_text"));
    EXPECT_FALSE(b[0]->toolbarBottom->numChildren() == 0);
}

TEST_F(DrawnControllerTest, NoManifestAtAllCountsAsFontsFailedAndSkipsTheTerms) {
    web.put("/pn_ok.txt", "ok"); // online, but the manifest is missing
    start();
    // The online check's last resort fetches the manifest itself, and the first
    // answer wins: when its 404 beats the probe, that cycle reads as offline and
    // the next one, a retry later, finds the probe's answer.
    for (int cycle = 0; cycle < 4 && projectsScreens == 0; ++cycle) {
        // Each pass gives the network real time and then moves the manual clock by one retry,
        // since no retry fires while that clock stands still. Four passes bound the loop, and the
        // ASSERT after it reports a run that never got through.
        loop.runUntil([&] { return projectsScreens > 0; }, 3000);
        if (projectsScreens == 0) loop.advance(DrawnController::RETRY_MS);
    }
    ASSERT_GT(projectsScreens, 0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(titleOf(*boxes()[0]), "Content");
    EXPECT_FALSE(terms());
}

// Runs three starts in one test, so the end of each pass must undo everything the pass left on the
// display, on the bus, in the counters and in storage.
TEST_F(DrawnControllerTest, BackupOfferTickOpensCrossDeletesUnreadableStays) {
    struct Case {
        const char* name;
        bool readable;
        bool tick;
    };
    for (Case c : {Case{"tick", true, true}, Case{"cross", true, false}, Case{"unreadable tick", false, true}}) {
        SCOPED_TRACE(c.name);
        // The junk begins with the four bytes that open a zip entry, so looking at the start of
        // the file is not enough to tell that it cannot be read.
        writeBackup(c.readable ? projectArchive("Lost work") : Bytes{'P', 'K', 3, 4, 'j', 'u', 'n', 'k'});
        editor->calls.clear();
        startOfflineToProjects();
        auto offer = boxes();
        ASSERT_EQ(offer.size(), 1u);
        EXPECT_EQ(titleOf(*offer[0]), GetText::message("backups_open_title"));
        // Taken before the press, because the opened project gets its id from the time of opening.
        double openedAt = DrawGlobals::getTimeMs();
        pressButton(*offer[0], c.tick ? IconTick : IconCross);
        if (!c.tick) {
            EXPECT_FALSE(DrawingData::backupExists());
            EXPECT_TRUE(editor->calls.empty());
        } else if (c.readable) {
            // Compares the whole list, so an extra createNew or a second load would fail the test
            // too.
            EXPECT_EQ(editor->calls, std::vector<std::string>{"loadFromXML"});
            EXPECT_EQ(editor->parent(), controller.get());
            EXPECT_EQ(told("msg_hide_projects_screen"), 1);
            EXPECT_EQ(editor->canvas->drawingName(), "Lost work");
            // A new project: its id is the time of opening, not the stored one.
            EXPECT_NE(editor->canvas->uniqueID(), 777u);
            EXPECT_NEAR(double(editor->canvas->uniqueID()), double(uint32_t(openedAt)), 2000);
            // Back: the backup goes, a new projects screen comes.
            VantrelBus::tell("msg_close_edit_screen");
            EXPECT_EQ(editor->parent(), nullptr);
            EXPECT_FALSE(DrawingData::backupExists());
            // The first projects screen came at start-up, the second from closing the edit screen.
            EXPECT_EQ(projectsScreens, 2);
        } else {
            EXPECT_TRUE(editor->calls.empty());
            // A backup that cannot be read is kept; only the cross or closing the edit screen
            // removes it in these cases.
            EXPECT_TRUE(DrawingData::backupExists());
            EXPECT_TRUE(logHas("backup: not opened"));
            // The clock moves on before the boxes are counted. Exactly one may be left: the
            // failure message, with the offer gone.
            loop.advance(600);
            auto failed = boxes();
            ASSERT_EQ(failed.size(), 1u);
            EXPECT_EQ(textOf(*failed[0]), GetText::message("backups_open_failed_text"));
        }
        controller->parent()->removeChild(controller.get());
        controller.reset();
        // Message boxes sit on the display root and not under the controller, so removing the
        // controller does not take them along.
        for (auto& d : boxes()) stage().removeChild(d.get());
        VantrelBus::init();
        hear("msg_hide_projects_screen");
        tells.clear();
        projectsScreens = 0;
        // The unreadable case leaves its backup in place on purpose, so it is deleted here for the
        // next start.
        DrawingData::deleteBackup();
        SupportLog::resetRun();
    }
}

TEST_F(DrawnControllerTest, ScreenFlowBetweenProjectsAndTheEditScreen) {
    startOfflineToProjects();
    VantrelBus::tell("msg_create_new_drawing");
    EXPECT_EQ(editor->calls.back(), "createNew");
    EXPECT_EQ(editor->parent(), controller.get());
    EXPECT_EQ(told("msg_hide_projects_screen"), 1);
    VantrelBus::tell("msg_close_edit_screen");
    EXPECT_EQ(editor->parent(), nullptr);
    EXPECT_EQ(projectsScreens, 2);

    VantrelBus::tell("msg_open_plotlet", SelectProject("1.drawing", "Trip", "", "", 1, true));
    EXPECT_EQ(editor->calls.back(), "load Trip");
    // The counts of this test add up from its start, so this second opening gives 2.
    EXPECT_EQ(told("msg_hide_projects_screen"), 2);
    VantrelBus::tell("msg_close_edit_screen");

    // A close when the edit screen is not shown is logged and the projects screen still comes.
    VantrelBus::tell("msg_close_edit_screen");
    EXPECT_TRUE(logHas("backToProjects:"));
    // Four screens: one at start-up, one after each of the two real closes and one after the close
    // with nothing to close.
    EXPECT_EQ(projectsScreens, 4);

    VantrelBus::tell("msg_show_about");
    EXPECT_EQ(childrenOf<AboutVantrel>(*controller).size(), 1u);
    // Dialogs not built in this run leave a line.
    VantrelBus::tell("msg_show_defaults");
    EXPECT_TRUE(logHas("msg_show_defaults: the defaults dialog is not built yet"));
    VantrelBus::tell("msg_edit_plotlet", SelectProject("1.drawing", "Trip"));
    EXPECT_TRUE(logHas("the open project dialog is not built yet"));
}

TEST_F(DrawnControllerTest, PropertiesDialogOpensOnTheRecordAndTheEditScreensCanvas) {
    std::shared_ptr<ElementProperties> seen;
    DrawCanvas* seenCanvas = nullptr;
    auto dialog = std::make_shared<DialogBase>(IconClass(), false, false, -1, -1);
    screens.properties = [&](const std::shared_ptr<ElementProperties>& r, DrawCanvas& c) {
        seen = r;
        seenCanvas = &c;
        return dialog;
    };
    startOfflineToProjects();
    auto record = std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING, "d");
    VantrelBus::tell(DrawnController::MSG_SHOW_PROPERTIES_DIALOG, record);
    EXPECT_EQ(seen, record);
    EXPECT_EQ(seenCanvas, editor->canvas.get());
    EXPECT_EQ(dialog->parent(), controller.get());
    EXPECT_DOUBLE_EQ(dialog->width(), controller->width());
    // A payload of the wrong type must end in a log line and not in an exception that leaves
    // tell().
    VantrelBus::tell(DrawnController::MSG_SHOW_PROPERTIES_DIALOG, std::string("junk"));
    EXPECT_TRUE(logHas("msg_show_properties_dialog: no element record"));
}

TEST_F(DrawnControllerTest, SvgPreviewOpensOnTheDocument) {
    startOfflineToProjects();
    auto svg = std::make_shared<pugi::xml_document>();
    svg->load_string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"80\">"
                     "<path d=\"M10 10 L90 70\" stroke=\"#000\" fill=\"none\"/></svg>");
    VantrelBus::tell(DrawnController::MSG_SHOW_SVGXML_PREVIEW, svg);
    auto previews = childrenOf<PreviewPlaySVGXML>(*controller);
    ASSERT_EQ(previews.size(), 1u);
    // Text is refused even when it is well-formed SVG; the message has to carry a parsed document.
    VantrelBus::tell(DrawnController::MSG_SHOW_SVGXML_PREVIEW, std::string("<svg/>"));
    EXPECT_TRUE(logHas("msg_show_svgxml_preview: no SVG document"));
    EXPECT_EQ(childrenOf<PreviewPlaySVGXML>(*controller).size(), 1u);
}

TEST_F(DrawnControllerTest, DeleteAsksThenDeletesLocallyOrOnline) {
    startOfflineToProjects();
    // The drawing is filed under the 42 passed here, although the archive itself carries 777; both
    // the lookup and the deletion go by 42.
    DrawingData::addUpdateDrawing(42, "Old", "", projectArchive("Old"), std::nullopt);
    ASSERT_TRUE(DrawingData::findItem(42));
    VantrelBus::tell("msg_delete_plotlet", SelectProject("42.drawing", "Old", "", "", 42, true));
    auto ask = boxes();
    ASSERT_EQ(ask.size(), 1u);
    EXPECT_EQ(textOf(*ask[0]), GetText::message("drawncontroller_delete_plotlet_dialog_text") + " \"Old\"?");
    pressButton(*ask[0], IconCross);
    // The cross leaves the drawing alone, which also shows that the message by itself deletes
    // nothing.
    EXPECT_TRUE(DrawingData::findItem(42));
    VantrelBus::tell("msg_delete_plotlet", SelectProject("42.drawing", "Old", "", "", 42, true));
    // The clock moves on before the press, and back() picks the box added last, so a box from the
    // earlier question is not pressed by mistake.
    loop.advance(600);
    pressButton(*boxes().back(), IconTick);
    EXPECT_FALSE(DrawingData::findItem(42));
    EXPECT_EQ(told("msg_refresh_projects"), 1);

    // Online: the list is refreshed at once, before the service has answered.
    VantrelBus::tell("msg_delete_plotlet", std::make_shared<SelectProject>("", "Shared", "5-99-7-ab.zip", "", 7, false));
    // This project came in a shared pointer while the earlier ones came by value; the controller
    // accepts both. The final false marks it as not stored locally.
    loop.advance(600);
    pressButton(*boxes().back(), IconTick);
    EXPECT_EQ(told("msg_online_refresh_needed"), 1);
    // Still the 1 from the local deletion: an online deletion asks for an online refresh instead.
    EXPECT_EQ(told("msg_refresh_projects"), 1);
}

TEST_F(DrawnControllerTest, CloudSaveSignsInFirstAndReportsBothOutcomes) {
    startOfflineToProjects();
    DrawingData::addUpdateDrawing(42, "Mine", "", projectArchive("Mine"), std::nullopt);
    SelectProject mine("42.drawing", "Mine", "", "", 42, true);
    // Login state is static, so it is set here and not assumed.
    LoginManager::loggedIn = false;
    VantrelBus::tell("msg_save_upload_online", mine);
    auto signIn = childrenOf<VantrelLogin>(*controller);
    // The upload waits behind the sign-in dialog, and the controller remembers the project until
    // the sign-in reports back.
    ASSERT_EQ(signIn.size(), 1u);

    // A failed sign-in: its message in a box with a cross; the sign-in dialog stays.
    VantrelBus::tell(DrawnController::MSG_UPLOAD_PROJECT_IF_SUCCESS, VantrelLogin::LoginDone{false, "Wrong password"});
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(titleOf(*boxes()[0]), GetText::message("vantrellogin_login"));
    EXPECT_EQ(textOf(*boxes()[0]), "Wrong password");
    EXPECT_EQ(signIn[0]->parent(), controller.get());
    EXPECT_FALSE(controller->uploadPolling());

    // Signed in: the remembered project is uploaded (the host refuses it here).
    LoginManager::loggedIn = true;
    // No service signs anyone in here, so the test fills in the login state itself before it
    // reports success. The name appears again in the success text below.
    LoginManager::UID = 5;
    LoginManager::loginName = "ann@example.org";
    VantrelBus::tell(DrawnController::MSG_UPLOAD_PROJECT_IF_SUCCESS, VantrelLogin::LoginDone{true, ""});
    // The edit screen is told when the upload begins, not when it succeeds: this one is refused a
    // few lines further on.
    EXPECT_EQ(editor->calls.back(), "saved Mine");
    EXPECT_TRUE(controller->uploadPolling());
    controller->plotletFileManager().progressValue = 40;
    // One poll runs with a progress value between start and end, then the host's refusal ends the
    // polling in real time.
    loop.advance(DrawnController::UPLOAD_POLL_MS);
    ASSERT_TRUE(waitFor([&] { return !controller->uploadPolling(); }));
    auto b = boxes();
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(titleOf(*b.back()), GetText::message("drawncontroller_upload_error_title"));

    // The archive manager's success: the poll ends, the list refreshes, the user's name shows.
    VantrelBus::tell("msg_save_upload_online", mine);
    ASSERT_TRUE(controller->uploadPolling());
    // Stops the real transfer first, so the event dispatched by hand is the only outcome and no
    // late network answer adds a second one.
    controller->plotletFileManager().cancelOnlineSave();
    PlotletManagerEvent saved(PlotletManagerEvent::PLOTLET_SAVED);
    controller->plotletFileManager().dispatchEvent(saved);
    EXPECT_FALSE(controller->uploadPolling());
    // The refused upload before this one asked for no refresh, so the count is 1.
    EXPECT_EQ(told("msg_online_refresh_needed"), 1);
    EXPECT_EQ(textOf(*boxes().back()),
              GetText::message("drawncontroller_upload_ok_text") + " ann@example.org");

    // A project whose file is gone fails at once with the error box.
    VantrelBus::tell("msg_save_upload_online", SelectProject("9.drawing", "Gone", "", "", 9, true));
    // No wait comes before this check: without a file the polling is already over when tell()
    // returns.
    EXPECT_FALSE(controller->uploadPolling());
    EXPECT_TRUE(logHas("cloud save:"));
}

TEST_F(DrawnControllerTest, AutosaveOnlyWithTheEditScreenAloneAndDefaultsRestartTheTimer) {
    startOfflineToProjects();
    // The setting is in minutes and the clock in milliseconds, so a setting of 1 gives 60000.
    const double interval = 60000.0 * DrawGlobals::defaultAutosaveTiming;
    ASSERT_TRUE(controller->autosaveTimer()->running());
    // The projects screen is open: the tick passes.
    editor->canvas->setChanges(true);
    loop.advance(interval);
    // There are changes and the full interval has passed, yet the open projects screen holds the
    // backup off.
    EXPECT_FALSE(DrawingData::backupExists());

    // The projects screen hides; the edit screen alone is listed.
    for (auto* d : std::vector<DialogBase*>(DialogBase::dialogsOpen()))
        if (d != editor.get()) d->hide(false);
    VantrelBus::tell("msg_create_new_drawing");
    editor->canvas->setChanges(true);
    ASSERT_EQ(DialogBase::dialogsOpen().size(), 1u);
    loop.advance(interval);
    EXPECT_TRUE(DrawingData::backupExists());

    // A message box over it: no backup at that tick.
    DrawingData::deleteBackup();
    auto box = InstantDialog::show("t", "x", true, false);
    loop.advance(interval);
    EXPECT_FALSE(DrawingData::backupExists());
    box->hide(false);

    // Interval 0: stopped for good.
    DrawGlobals::defaultAutosaveTiming = 0;
    // The new interval takes effect through this message; changing the value alone does not touch
    // the running timer.
    VantrelBus::tell("defaults_changed");
    EXPECT_FALSE(controller->autosaveTimer()->running());
    loop.advance(10 * interval);
    EXPECT_FALSE(DrawingData::backupExists());
    EXPECT_TRUE(DrawGlobals::docsPath(Settings::SETTINGSDB).exists());

    // One minute: the next backup a full minute after the change.
    DrawGlobals::defaultAutosaveTiming = 1;
    // Half a minute passes between setting the value and sending the message. If the minute ran
    // from the earlier moment, the backup would come too soon and the check after 59999 ms would
    // fail.
    loop.advance(30000);
    VantrelBus::tell("defaults_changed");
    loop.advance(59999);
    EXPECT_FALSE(DrawingData::backupExists());
    // 59999 + 1 = 60000 ms, exactly one minute after the message.
    loop.advance(1);
    EXPECT_TRUE(DrawingData::backupExists());

    // A write error is logged at level 4 and the run goes on.
    DrawingData::deleteBackup();
    // A folder now bears the backup's name, so the write cannot succeed. The old file has to be
    // deleted first, or the folder could not be made.
    std::filesystem::create_directories(DrawGlobals::cachePath(DrawingData::BACKUP_FILE).file());
    editor->canvas->setChanges(true);
    loop.advance(60000);
    EXPECT_TRUE(logHas("autosave:"));
}

} // namespace

// The download and terms dialogs as they stand on the display root.
#include "UiFixture.h"
#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/AppData.h"
#include "app/dataStore/DrawingData.h"
#include "app/regionalise/GetText.h"
#include "app/screens/system/GetEssentials.h"
#include "app/screens/system/TandCs.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/TextButton.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "platform/display/BitmapData.h"
#include "platform/display/PNGEncoder.h"
#include "platform/net/FakeServer.h"
#include "platform/shell/SystemBrowser.h"
#include "support/LogCapture.h"

#include <cstdlib>
#include <fstream>

namespace {

class SystemScreensViewTest : public UiTest {
protected:
    // Sets up a start without content: offline and with no drawing index. The launcher notes each
    // address and reports success, so no browser starts.
    void SetUp() override {
        VantrelBus::init();
        DrawGlobals::setStoragePaths();
        DrawGlobals::connection = false;
        DrawingData::xmlDrawData.reset();
        pv::SystemBrowser::of(loop).setLauncher([this](const std::vector<std::string>& argv) {
            opened.push_back(argv.back());
            return true;
        });
    }
    // The index is static and would stay for the next test.
    void TearDown() override { DrawingData::xmlDrawData.reset(); }
    template <class D>
    void showFull(const std::shared_ptr<D>& d) {
        // The dialog is given the whole 1024 by 768 of the stage, while its panel keeps a size of
        // its own, which the tests check separately. The loop then runs on so that the opening is
        // over before buttons are pressed.
        stage().addChild(d);
        d->setWidth(1024);
        d->setHeight(768);
        loop.advance(600);
    }
    // Gives a count and not just a yes or no, so the tests can tell a single button from a doubled
    // one as well as from none.
    int bottomButtons(DialogBase& d, const IconClass& ic) {
        int n = 0;
        for (auto& c : d.toolbarBottom->children())
            if (auto b = std::dynamic_pointer_cast<BookButton>(c); b && b->iconClass() == ic) ++n;
        return n;
    }
    // Keeps a picture of the stage when PENVELLA_SHOTS names a folder.
    void shot(const std::string& name) {
        const char* dir = std::getenv("PENVELLA_SHOTS");
        if (!dir) return;
        // The folder must exist already: an ofstream does not create it, and a failed write passes
        // without a message, so a wrong folder gives no picture and no failing test.
        auto png = pv::PNGEncoder::encode(*host.snapshot());
        std::ofstream(std::string(dir) + "/" + name + ".png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }

    testing_support::LogCapture capture;
    std::vector<std::string> opened;
};

} // namespace

TEST_F(SystemScreensViewTest, DownloadDialogCannotBeDismissedAndItsHelpAlwaysWorks) {
    AppData app;
    auto dialog = std::make_shared<GetEssentials>(loop, app);
    showFull(dialog);
    EXPECT_EQ(dialog->titleLabel()->text(), GetText::message("getessentials_download_content"));
    EXPECT_EQ(dialog->statusField().text(), GetText::message("getessentials_checking_new_content"));
    // A sum of 0 means that neither button is there, so the user has no tick or cross to close the
    // dialog with.
    EXPECT_EQ(bottomButtons(*dialog, IconTick) + bottomButtons(*dialog, IconCross), 0);
    EXPECT_DOUBLE_EQ(dialog->panel().width(), 400);
    EXPECT_DOUBLE_EQ(dialog->panel().height(), 220);
    // The first of two presses on help. Each one adds an address to opened, so the list at the end
    // must hold the help address twice, once from the waiting state and once from the offline
    // state.
    press(dialog->helpButton()); // waiting, before any load
    // Offline without content: the status says so and help still works.
    EXPECT_FALSE(dialog->loadEssentials());
    // With no connection and no index there is nothing to work with: the call gives false and the
    // status changes from checking to asking for a connection.
    EXPECT_EQ(dialog->statusField().text(), GetText::message("getessentials_connection_required"));
    shot("download_offline");
    press(dialog->helpButton());
    EXPECT_EQ(opened, (std::vector<std::string>{DrawGlobals::URL_HELP, DrawGlobals::URL_HELP}));
}

TEST_F(SystemScreensViewTest, TermsDialogHasATickAndNoCross) {
    testing_support::FakeServer server;
    // The route is added before start, so the page is there for the dialog's first request. It
    // mixes headings, bold text and a link, of which the link is checked below.
    server.server().Get("/t.html", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("<html><head><title>T</title></head><body><div><h1 align=\"center\">Terms of use</h1>"
                      "<p>Be <strong>kind</strong>.</p><h2>Links</h2><p><a href=\"https://www.penvella.example/help\">"
                      "help</a></p></div></body></html>",
                      "text/html");
    });
    server.start();
    auto terms = std::make_shared<TandCs>(server.url("/t.html"));
    showFull(terms);
    // The page arrives through the loop, so the test must keep it running until the text is on
    // show. Buttons, sizes and links are checked after that.
    ASSERT_TRUE(loop.runUntil([&] { return terms->state() == TandCs::State::Showing; }, 15000));
    loop.advance(100);
    EXPECT_EQ(bottomButtons(*terms, IconTick), 1);
    EXPECT_EQ(bottomButtons(*terms, IconCross), 0);
    EXPECT_EQ(bottomButtons(*terms, IconMoveDown), 1);
    EXPECT_EQ(bottomButtons(*terms, IconMoveUp), 1);
    EXPECT_DOUBLE_EQ(terms->panel().width(), 480);
    EXPECT_DOUBLE_EQ(terms->panel().height(), 520);
    // The scroll buttons stand at the left, the tick at the right.
    EXPECT_LT(terms->scrollDownButton().x(), terms->tickButton().x());
    // An ASSERT, because the next line reads the first entry and must not run on an empty list.
    ASSERT_EQ(terms->text().links().size(), 1u);
    EXPECT_EQ(terms->text().links()[0].href, "https://www.penvella.example/help");
    shot("terms");
}

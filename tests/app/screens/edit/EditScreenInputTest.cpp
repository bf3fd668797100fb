// Damaged projects in the editor, and the phone layout.
#include "app/ui/UiFixture.h"

#include "app/bus/VantrelBus.h"
#include "app/dataStore/AppData.h"
#include "app/dataStore/DrawingData.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/ElementProperties.h"
#include "app/screens/edit/EditScreen.h"
#include "app/screens/edit/EditScreenPlaybackControls.h"
#include "app/screens/edit/ElementStrip.h"
#include "app/screens/edit/ElementDisplayStrip.h"
#include "app/screens/edit/elementDisplay/ElementDisplayManager.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/PageZoomControls.h"
#include "app/ui/controls/Toolbar.h"
#include "app/utilities/MultipleSelectionController.h"
#include "platform/codec/Xml.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// Keeps only a tile count: populateList copies the canvas's element count, add and remove move it
// by one and clear zeroes it, so comparing tiles with elementCount() shows whether the screen kept
// the strip in step. show() has to come before populateList, because canvas is null until then.
class CountingStrip : public ElementStrip {
public:
    std::shared_ptr<ContainerBase> box = std::make_shared<ContainerBase>();
    DrawCanvas* canvas = nullptr;
    int tiles = 0;
    std::shared_ptr<pv::DisplayObject> view() override { return box; }
    void show(DrawCanvas& c) override { canvas = &c; }
    void clear() override { tiles = 0; }
    void initList() override {}
    void populateList() override { tiles = canvas->elementCount(); }
    void add(DrawImage&) override { ++tiles; }
    void remove(DrawImage&, bool) override { --tiles; }
    void updateDI(DrawImage&) override {}
    void showProperties(DrawImage&, std::shared_ptr<ElementProperties>, double) override {}
    void hideProperties() override {}
    void clearSelection() override {}
};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string rather than an
// error.
std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(PENVELLA_FIXTURE_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class EditScreenInputTest : public UiTest {
protected:
    // The globals and the bus outlive a single test, so they are set back before anything here
    // depends on them. The listener is added after the bus is initialised and before a screen
    // exists, so loads counts from the first load.
    EditScreenInputTest() {
        DrawGlobals::resetDefaults();
        DrawGlobals::setStoragePaths();
        VantrelBus::init();
        MultipleSelectionController::instance().removeAll();
        appData = std::make_unique<AppData>();
        DrawGlobals::appData = appData.get();
        VantrelBus::listen(EditScreen::MSG_PLOTLET_FULLY_LOADED, VantrelBus::fn([this](const BusData&) { ++loads; }));
    }
    // Nulls the raw global before the appData member is destroyed, so the global is not left
    // pointing at a freed object.
    ~EditScreenInputTest() override {
        screen.reset();
        DrawGlobals::appData = nullptr;
    }
    // Called by the tests and not by the constructor, so that a test can set device globals before
    // the screen is laid out. The raw strip pointer is taken before ownership moves to the screen,
    // and the strip is in place before createNew.
    void build() {
        screen = std::make_shared<EditScreen>();
        auto s = std::make_unique<CountingStrip>();
        strip = s.get();
        screen->setStrip(std::move(s));
        stage().addChild(screen);
        screen->createNew();
    }
    DrawCanvas& canvas() { return screen->canvas(); }
    std::unique_ptr<AppData> appData;
    std::shared_ptr<EditScreen> screen;
    CountingStrip* strip = nullptr;
    int loads = 0;
};

// Each element of the fixture is damaged in its own way (see its comments).
TEST_F(EditScreenInputTest, ADamagedProjectLoadsPlaysAndSavesEveryElement) {
    build();
    pugi::xml_document doc;
    ASSERT_TRUE(pv::Xml::parse(doc, readFixture("editor/damaged_project.xml")));
    // Counted from the document itself, so the expectations follow when an element is added to the
    // fixture.
    const int stored = int(std::distance(doc.document_element().children("element").begin(),
                                         doc.document_element().children("element").end()));
    screen->loadFromXML(doc.document_element());
    // Loading needs loop time. The wait gives up after 1000 steps of 10, and the check for exactly
    // 1 also catches a message that is sent twice.
    for (int i = 0; i < 1000 && loads == 0; ++i) loop.advance(10);
    ASSERT_EQ(loads, 1);
    EXPECT_EQ(canvas().elementCount(), stored);
    EXPECT_EQ(strip->tiles, stored);

    // Play ends.
    screen->previewPlay();
    ASSERT_TRUE(screen->runningMode());
    // The bound turns a run that does not end into a failed check instead of a hanging test.
    for (int i = 0; i < 60000 && screen->runningMode(); ++i) loop.advance(40);
    EXPECT_FALSE(screen->runningMode());

    // Save keeps every element, the unreadable picture with its stored text.
    auto saved = canvas().getXML();
    int n = 0;
    std::string unreadable;
    for (auto e : saved->document_element().children("element")) {
        ++n;
        if (std::string(e.attribute("descName").value()) == "unreadable") unreadable = e.attribute("drawingXML").value();
    }
    EXPECT_EQ(n, stored);
    // The saved text is compared with the text in the source document, so a picture that cannot be
    // drawn must still pass through load and save unaltered.
    for (auto e : doc.document_element().children("element")) {
        if (std::string(e.attribute("descName").value()) == "unreadable") {
            EXPECT_EQ(unreadable, e.attribute("drawingXML").value());
        }
    }
}

TEST_F(EditScreenInputTest, NoBackupOfAHalfLoadedProject) {
    build();
    pugi::xml_document doc;
    ASSERT_TRUE(pv::Xml::parse(doc, readFixture("editor/damaged_project.xml")));
    screen->loadFromXML(doc.document_element());
    // Enough time to begin the load but not to finish it. The assertion on loading() guards this:
    // should the load finish within 25, the test stops here instead of checking a complete
    // project.
    loop.advance(25);
    ASSERT_TRUE(canvas().loading());
    EXPECT_FALSE(screen->mayAutosave());
    // Called directly, past mayAutosave(), so the refusal inside saveBackup is tested as well as
    // the screen's own answer.
    DrawingData::saveBackup(canvas());
    EXPECT_FALSE(DrawingData::backupExists());
    for (int i = 0; i < 1000 && loads == 0; ++i) loop.advance(10);
    ASSERT_EQ(loads, 1);
    // Restored from a backup: unsaved, so the next tick writes it whole.
    EXPECT_TRUE(screen->mayAutosave());
    DrawingData::saveBackup(canvas());
    ASSERT_TRUE(DrawingData::backupExists());
    if (std::system("command -v unzip > /dev/null") != 0) GTEST_SKIP() << "unzip missing";
    // The -t option tests the archive's contents without extracting them. The quotes keep a path
    // with spaces in one piece.
    const std::string cmd = "unzip -tq '" + DrawGlobals::cachePath(DrawingData::BACKUP_FILE).file().string() + "' > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_F(EditScreenInputTest, TheStripShowsEveryElementAndAReorderIsAChange) {
    // Does not use build(), so the screen keeps its own strip. The local strip below hides the
    // fixture's member, which stays null in this test.
    screen = std::make_shared<EditScreen>();
    stage().addChild(screen);
    screen->createNew();
    pugi::xml_document doc;
    ASSERT_TRUE(pv::Xml::parse(doc, readFixture("editor/damaged_project.xml")));
    screen->loadFromXML(doc.document_element());
    for (int i = 0; i < 1000 && loads == 0; ++i) loop.advance(10);
    ASSERT_EQ(loads, 1);
    auto* strip = dynamic_cast<ElementDisplayStrip*>(&screen->strip());
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->manager().tileCount(), canvas().elementCount());
    for (int i = 0; i < canvas().elementCount(); ++i) {
        ASSERT_TRUE(strip->manager().tileAt(i)) << i;
        EXPECT_EQ(strip->manager().tileOf(canvas().getDrawImageAtIndex(i)), strip->manager().tileAt(i)) << i;
    }
    // The flag is cleared and the buttons refreshed first, so the changed flag and the lit save
    // button below can only come from the order event.
    canvas().setChanges(false);
    screen->updateButtons();
    strip->manager().dispatchEvent(pv::Event(ElementDisplayManager::ORDER_CHANGED));
    EXPECT_TRUE(canvas().changes());
    EXPECT_TRUE(screen->saveButton().highlight());
}

TEST_F(EditScreenInputTest, APhoneGivesTheCanvasTheScreenAndCornerButtons) {
    // A 4-inch screen.
    DrawGlobals::deviceResolutionX = 800;
    DrawGlobals::deviceResolutionY = 480;
    DrawGlobals::deviceDpi = 233;
    DrawGlobals::getScaleDown();
    ASSERT_TRUE(DrawGlobals::getAndroidPhone());
    DrawGlobals::screenWidth = 800;
    DrawGlobals::screenHeight = 480;
    build();
    ASSERT_TRUE(screen->downButton());
    ASSERT_TRUE(screen->playButton2());
    EXPECT_DOUBLE_EQ(screen->playButton2()->x(), 800 - 50);
    // Edit mode: the canvas area is S - 116 high and sits at the top.
    const double h = 480 - 116;
    // h is 364, and 364 * 16 / 9 is about 647, less than 800. The height is therefore the limit:
    // cw is about 647 and ch is 364.
    const double cw = std::min(800.0, h * 16 / 9), ch = cw * 9 / 16;
    EXPECT_NEAR(canvas().width(), cw, 1e-9);
    EXPECT_NEAR(canvas().height(), ch, 1e-9);
    EXPECT_DOUBLE_EQ(screen->captureContainer->y(), 0);
    EXPECT_DOUBLE_EQ(screen->runBottom().y(), 480 - 114);
    // The top bar is shown when the screen is prepared; a press elsewhere hides it.
    loop.advance(600);
    EXPECT_NEAR(screen->toolbarTop->y(), 0, 1e-9);
    EXPECT_FALSE(screen->downButton()->visible());
    pressAt({400, 300});
    loop.advance(400);
    EXPECT_NEAR(screen->toolbarTop->y(), -50, 1e-9);
    EXPECT_TRUE(screen->downButton()->visible());
    // The down button shows it and leaves it shown.
    press(*screen->downButton());
    loop.advance(600);
    EXPECT_NEAR(screen->toolbarTop->y(), 0, 1e-9);
    EXPECT_FALSE(screen->downButton()->visible());

    // Run mode: the full screen height, the run bar 50 above the bottom.
    auto r = std::make_shared<ElementProperties>(ElementProperties::TYPE_TEXT, "", nullptr, "hi");
    screen->addElementToMainCanvas(r);
    screen->previewPlay();
    // Here the width is the limit: 800 * 9 / 16 is 450, which is less than 480.
    EXPECT_NEAR(canvas().height(), std::min(480.0, 800 * 9 / 16.0), 1e-9);
    EXPECT_DOUBLE_EQ(screen->runBottom().y(), 480 - 50);
}

TEST_F(EditScreenInputTest, TheFirstTabletHasNoVoiceoverButton) {
    struct Case {
        const char* os;
        // The second case shows that iPad1 in the text is not enough by itself to take the button
        // away.
        bool voiceover;
    } cases[] = {{"iPhone OS 5.1 iPad1,1", false}, {"iPad1", true}, {"Linux 6.1", true}};
    for (const auto& k : cases) {
        DrawGlobals::osText = k.os;
        build();
        EXPECT_EQ(screen->voiceoverButton() != nullptr, k.voiceover) << k.os;
        // The stage holds a reference too, so the screen is taken off it before the next round
        // builds another one.
        stage().removeChild(screen.get());
        screen.reset();
    }
    DrawGlobals::osText.clear();
}

} // namespace

/*
 * Drives the edit screen through bus messages and direct calls, then checks the canvas, the strip,
 * the buttons and the project's files. The fixture gives the screen a recording strip and replaces
 * its dialog openers with ones that only log, so a test can read which requests were made and
 * answer a picker itself by sending its message. Adding a drawing, loading and running need loop
 * time, so tests advance the loop in bounded waits before they look at the outcome. The bus, the
 * clipboard, the selection controller and the draw globals are shared by the whole process, so the
 * constructor sets them back before it creates the screen.
 */
#include "app/ui/UiFixture.h"

#include "app/bus/VantrelBus.h"
#include "app/dataStore/AppData.h"
#include "app/dataStore/DrawingData.h"
#include "app/dataStore/SelectProject.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/CustomHand.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/ElementProperties.h"
#include "app/regionalise/GetText.h"
#include "app/screens/edit/EditScreen.h"
#include "app/screens/edit/EditScreenPlaybackControls.h"
#include "app/screens/edit/ElementStrip.h"
#include "app/screens/edit/voice/VoiceoverDialog.h"
#include "app/screens/edit/music/BrowseMusic.h"
#include "app/screens/system/InstantDialog.h"
#include "app/soundTools/BackingTrack.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/BookButtonSwitch.h"
#include "app/ui/controls/PageZoomControls.h"
#include "app/ui/controls/TickboxControl.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "app/utilities/MultipleSelectionController.h"
#include "platform/codec/Xml.h"

#include <pugixml.hpp>

#include <filesystem>
#include <set>

namespace {

// A strip that records what the screen asks of it.
class RecordingStrip : public ElementStrip {
public:
    std::shared_ptr<ContainerBase> box = std::make_shared<ContainerBase>();
    DrawCanvas* canvas = nullptr;
    // Pointers to elements the canvas owns. add puts a new tile at the end wherever the element
    // went on the canvas, while populateList follows canvas order, so only the size is comparable
    // after an insertion in the middle.
    std::vector<DrawImage*> tiles;
    // Calls in the order they came, so back() is the latest request. show, showProperties and
    // hideProperties leave no entry.
    std::vector<std::string> calls;
    std::shared_ptr<ElementProperties> popup;
    // Stays -1 until properties are first shown. hideProperties drops the popup record but leaves
    // this value.
    double popupStart = -1;

    std::shared_ptr<pv::DisplayObject> view() override { return box; }
    void show(DrawCanvas& c) override { canvas = &c; }
    void clear() override {
        tiles.clear();
        calls.push_back("clear");
    }
    void initList() override { calls.push_back("initList"); }
    void populateList() override {
        tiles.clear();
        for (int i = 0; i < canvas->elementCount(); ++i) tiles.push_back(canvas->getDrawImageAtIndex(i));
        calls.push_back("populateList");
    }
    void add(DrawImage& e) override {
        tiles.push_back(&e);
        calls.push_back("add");
    }
    void remove(DrawImage& e, bool keepScroll) override {
        // Erases by address, so an element without a tile changes nothing here, though the call is
        // still recorded.
        std::erase(tiles, &e);
        calls.push_back(keepScroll ? "remove keep" : "remove");
    }
    void updateDI(DrawImage&) override { calls.push_back("updateDI"); }
    void showProperties(DrawImage&, std::shared_ptr<ElementProperties> r, double start) override {
        popup = std::move(r);
        popupStart = start;
    }
    void hideProperties() override { popup.reset(); }
    void clearSelection() override { calls.push_back("clearSelection"); }
};

// The screen with its dialog openers recorded instead of shown.
class TestScreen : public EditScreen {
public:
    // One entry for each opener called, in order. Message boxes do not pass through these openers
    // and are found with messageBox() instead.
    std::vector<std::string> opened;
    // These hold the arguments of the latest save request only, so a second request overwrites the
    // first.
    std::string saveTitle, saveClose;
    bool saveExit = false;

protected:
    void openSaveDialog(const std::string& title, const std::string& close, bool exit) override {
        opened.push_back("save");
        saveTitle = title;
        saveClose = close;
        saveExit = exit;
    }
    void openImagePicker() override { opened.push_back("images"); }
    void openTextDialog() override { opened.push_back("text"); }
    void openPaperDialog() override { opened.push_back("paper"); }
    void openHandPicker() override { opened.push_back("hands"); }
    void openPublishDialog() override { opened.push_back("publish"); }
    void openHelpPage(const std::string& a) override { opened.push_back("help " + a); }
};

// One stroked diagonal from corner to corner: a size of 50 by 40 gives the path M0 0 L50 40.
// Different sizes give drawings that can be told apart.
std::string svgText(int w = 80, int h = 60) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
           std::to_string(h) + "\"><path d=\"M0 0 L" + std::to_string(w) + " " + std::to_string(h) +
           "\" stroke=\"#000\" stroke-width=\"3\" fill=\"none\"/></svg>";
}
// Adds no terminating zero, so an empty text gives an empty vector.
std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

class EditScreenTest : public UiTest {
protected:
    // The listeners are added before the screen exists, so no message from its creation is missed.
    // The strip is installed before createNew, and 600 of loop time then passes so that work
    // started by opening has run before the test body begins.
    EditScreenTest() {
        DrawGlobals::resetDefaults();
        DrawGlobals::setStoragePaths();
        DrawGlobals::clipboard.reset();
        VantrelBus::init();
        ElementProperties::resetIds();
        MultipleSelectionController::instance().removeAll();
        appData = std::make_unique<AppData>();
        DrawGlobals::appData = appData.get();
        VantrelBus::listen(EditScreen::MSG_CLOSE_EDIT_SCREEN, VantrelBus::fn([this](const BusData&) { ++closes; }));
        VantrelBus::listen(EditScreen::MSG_PLOTLET_FULLY_LOADED, VantrelBus::fn([this](const BusData&) { ++loads; }));
        screen = std::make_shared<TestScreen>();
        auto s = std::make_unique<RecordingStrip>();
        strip = s.get();
        screen->setStrip(std::move(s));
        stage().addChild(screen);
        screen->createNew();
        loop.advance(600);
    }
    // The clipboard is global and would carry a copied element into the next test. The AppData
    // global is nulled before the member it points to is freed.
    ~EditScreenTest() override {
        screen.reset();
        DrawGlobals::appData = nullptr;
        DrawGlobals::clipboard.reset();
    }
    DrawCanvas& canvas() { return screen->canvas(); }
    void settle(int frames = 60) {
        for (int i = 0; i < frames; ++i) loop.runFrames(1);
    }
    // Adds a drawing through the picker's answer; the canvas selects it once prepared.
    DrawImage* addDrawing() {
        int before = canvas().elementCount();
        VantrelBus::tell("msg_image_svg_bytes_add", bytesOf(svgText()));
        EXPECT_EQ(canvas().elementCount(), before + 1);
        // The new element is found by the last id issued, so this must directly follow the
        // message: another record made in between would shift the id. If the lookup fails, the
        // wait below uses all 300 frames and null is returned.
        DrawImage* added = canvas().getDrawImageByID(ElementProperties::lastIssuedId());
        for (int i = 0; i < 300 && !(added && added->prepared() && canvas().currentEdit == added); ++i)
            loop.runFrames(1);
        EXPECT_EQ(canvas().currentEdit, added);
        return added;
    }
    void select(DrawImage* e) { canvas().selectElement(e); }
    std::shared_ptr<DialogBase> messageBox() {
        // Searches from the top child down, so the uppermost dialog is found. The edit screen is a
        // DialogBase itself and has to be left out.
        for (int i = stage().numChildren() - 1; i >= 0; --i)
            if (auto d = std::dynamic_pointer_cast<DialogBase>(stage().getChildAt(i)); d && d != screen) return d;
        return nullptr;
    }
    std::string messageTitle() {
        auto box = messageBox();
        // An empty text means either no box or a box without a title label.
        return box && box->titleLabel() ? box->titleLabel()->text() : "";
    }
    std::vector<uint32_t> ids() {
        // In canvas order, so a position in the result is also the element's index.
        std::vector<uint32_t> out;
        for (int i = 0; i < canvas().elementCount(); ++i) out.push_back(canvas().getDrawImageAtIndex(i)->properties->elementID);
        return out;
    }

    std::unique_ptr<AppData> appData;
    std::shared_ptr<TestScreen> screen;
    RecordingStrip* strip = nullptr;
    int closes = 0, loads = 0;
};

TEST_F(EditScreenTest, LaysTheCanvasOutAt1024By768) {
    // The area for the canvas is 768 - 175 = 593 high. A full width of 1024 needs only 1024 * 9 /
    // 16 = 576, so the width decides the size.
    EXPECT_DOUBLE_EQ(canvas().width(), 1024);
    EXPECT_DOUBLE_EQ(canvas().height(), 576);
    EXPECT_DOUBLE_EQ(screen->captureContainer->x(), 0);
    // The area starts at 55, and the 593 - 576 = 17 left over is split above and below: 55 + 8.5 =
    // 63.5.
    EXPECT_DOUBLE_EQ(screen->captureContainer->y(), 63.5);
    EXPECT_DOUBLE_EQ(screen->drop().y(), 63.5);
    EXPECT_DOUBLE_EQ(screen->drop().width(), 1024);
    // The canvas ends at 63.5 + 576 = 639.5, and the zoom controls start 25 above that. The run
    // bar starts at 768 - 114 = 654.
    EXPECT_DOUBLE_EQ(screen->zoomControls().y(), 614.5);
    EXPECT_DOUBLE_EQ(screen->runBottom().y(), 654);
    EXPECT_DOUBLE_EQ(screen->runBottom().width(), 1024);
    EXPECT_DOUBLE_EQ(screen->editBottom().height(), 114);
}

TEST_F(EditScreenTest, AWideScreenCentresTheCameraFrame) {
    DrawGlobals::screenWidth = 1600;
    DrawGlobals::screenHeight = 768;
    screen->alignControls();
    // 593 high: the frame is 593 x 16 / 9 wide.
    EXPECT_NEAR(canvas().height(), 593, 1e-9);
    EXPECT_NEAR(canvas().width(), 593 * 16.0 / 9, 1e-9);
    // The frame is about 1054 wide, so half of it, about 527, is taken from the middle at 800,
    // leaving x at about 273. The height is used up entirely, so y stays at the top of the area.
    EXPECT_NEAR(screen->captureContainer->x(), 800 - 593 * 8.0 / 9, 1e-9);
    EXPECT_NEAR(screen->captureContainer->y(), 55, 1e-9);
}

TEST_F(EditScreenTest, NoLayoutWhileTheLogicalScreenIsEmpty) {
    DrawGlobals::screenWidth = 0;
    // 300 is a width the layout would not choose, so finding it unchanged proves that
    // alignControls() left early.
    canvas().setWidth(300);
    screen->alignControls();
    EXPECT_DOUBLE_EQ(canvas().width(), 300);
}

TEST_F(EditScreenTest, ButtonStatesFollowTheSelectionCameraAndClipboard) {
    EXPECT_FALSE(screen->cutButton().enabled());
    EXPECT_FALSE(screen->copyButton().enabled());
    EXPECT_FALSE(screen->setCameraButton().enabled());
    EXPECT_FALSE(screen->clearCameraButton().enabled());
    EXPECT_FALSE(screen->pasteButton().enabled());
    EXPECT_FALSE(screen->eyeQuickHide().enabled());
    EXPECT_FALSE(screen->saveButton().highlight());

    DrawImage* e = addDrawing();
    ASSERT_TRUE(e);
    EXPECT_TRUE(screen->saveButton().highlight());
    EXPECT_TRUE(screen->cutButton().enabled());
    EXPECT_TRUE(screen->setCameraButton().enabled());
    // A selection enables the set button, but only a stored camera lights it and enables the clear
    // button.
    EXPECT_FALSE(screen->setCameraButton().highlight());
    EXPECT_FALSE(screen->clearCameraButton().enabled());

    screen->setCamera();
    EXPECT_TRUE(screen->setCameraButton().highlight());
    EXPECT_TRUE(screen->clearCameraButton().enabled());
    screen->clearCamera();
    EXPECT_FALSE(screen->setCameraButton().highlight());
    EXPECT_FALSE(screen->clearCameraButton().enabled());
    // Clearing has to leave the attribute out of the stored form altogether. A position of zero
    // would still be read as a camera.
    pugi::xml_document node;
    e->properties->getAsXML(node);
    EXPECT_FALSE(node.document_element().attribute("cameraPositionX"));

    screen->copyImage();
    EXPECT_TRUE(screen->pasteButton().enabled());

    // Hiding the element directly does not go through the strip, so the message is sent by hand to
    // let the screen refresh its buttons.
    e->setVisible(false);
    VantrelBus::tell(EditScreen::MSG_QUICKELEMENT_VISIBLE_CHANGE, false);
    EXPECT_TRUE(screen->eyeQuickHide().enabled());
    EXPECT_TRUE(screen->eyeQuickHide().highlight());
    screen->showAllHidden();
    EXPECT_TRUE(e->visible());
    EXPECT_FALSE(screen->eyeQuickHide().enabled());
}

TEST_F(EditScreenTest, TrackOptionAndHandButtonsAreLitByTheProject) {
    EXPECT_FALSE(screen->musicButton().highlight());
    EXPECT_FALSE(screen->paperButton().highlight());
    EXPECT_FALSE(screen->handButton().highlight());
    // A clone, so the canvas's own options stay as they are until optionsChanged() hands over the
    // new ones.
    DrawOptions o = canvas().drawOptions.clone();
    o.paperColour = 0xFFEEDD;
    screen->optionsChanged(o);
    EXPECT_TRUE(screen->paperButton().highlight());
    EXPECT_TRUE(canvas().changes());
    ASSERT_GE(appData->hands.size(), 2u);
    screen->gotNewHand(appData->hands[1]);
    // The expected state is worked out from the hand's checksum, so the test holds whichever hand
    // is installed at this place: only the default right hand leaves the button unlit.
    EXPECT_EQ(screen->handButton().highlight(), appData->hands[1]->getMD5() != CustomHand::DEFAULT_RIGHT);
    screen->gotNewHand(nullptr); // the first installed hand
    EXPECT_EQ(screen->handButton().highlight(), appData->hands[0]->getMD5() != CustomHand::DEFAULT_RIGHT);
}

TEST_F(EditScreenTest, NewElementsGoAfterTheNotedElementInTheMiddleOfTheView) {
    DrawImage* a = addDrawing();
    addDrawing();
    DrawImage* c = addDrawing();
    // Nothing selected: the end.
    canvas().stopAllEdits();
    // addImage() notes the index of the selected element when the picker opens, and the answer is
    // placed after that index. With no selection the note is -1, which means the end: index 3
    // after a, the second drawing and c.
    screen->addImage();
    EXPECT_EQ(screen->newIndex(), -1);
    DrawImage* d = addDrawing();
    EXPECT_EQ(canvas().getDrawImageIndex(d), 3);
    // The third selected: the new one becomes the fourth.
    select(c);
    screen->addImage();
    EXPECT_EQ(screen->newIndex(), 2);
    DrawImage* e = addDrawing();
    // The noted index 2 puts e at 3 and moves d from 3 to 4.
    EXPECT_EQ(canvas().getDrawImageIndex(e), 3);
    EXPECT_EQ(canvas().getDrawImageIndex(a), 0);
    EXPECT_EQ(strip->tiles.size(), 5u);
    // Only the two addImage() calls open a picker. addDrawing() sends the answer without asking
    // for one.
    EXPECT_EQ(screen->opened, (std::vector<std::string>{"images", "images"}));
}

TEST_F(EditScreenTest, NewElementScaleAndPlaceFollowTheZoom) {
    struct Case {
        double zoom, scale;
    } cases[] = {{1, 0.5}, {0.04, 10}, {100, 0.01}, {0.5, 1}};
    for (const auto& k : cases) {
        canvas().setRawZoom(k.zoom);
        canvas().elementContainer->setX(37);
        canvas().elementContainer->setY(-12);
        auto r = std::make_shared<ElementProperties>(ElementProperties::TYPE_TEXT, "", nullptr, "hi");
        screen->addElementToMainCanvas(r);
        EXPECT_NEAR(r->scales.x, k.scale, 1e-12) << k.zoom;
        EXPECT_NEAR(r->scales.y, k.scale, 1e-12) << k.zoom;
        // The middle of the view in the container's coordinates: the container's offset is taken
        // off before dividing by the zoom. At zoom 0.5 this is (512 - 37) / 0.5 = 950 and (288 +
        // 12) / 0.5 = 600.
        EXPECT_NEAR(r->currentPos.x, (1024 / 2.0 - 37) / k.zoom, 1e-9) << k.zoom;
        EXPECT_NEAR(r->currentPos.y, (576 / 2.0 + 12) / k.zoom, 1e-9) << k.zoom;
    }
}

TEST_F(EditScreenTest, UnreadablePictureBytesAddNothingAndSaySo) {
    // No bytes, a tag cut short, plain text and wrongly nested tags: each must stop before an
    // element is made, so the count stays 0 through all four rounds.
    for (const char* bad : {"", "<svg", "not xml at all", "<a><b></a>"}) {
        VantrelBus::tell("msg_image_svg_bytes_add", bytesOf(bad));
        EXPECT_EQ(canvas().elementCount(), 0) << bad;
        EXPECT_EQ(messageTitle(), GetText::message("editscreen_bad_picture_dialog_title")) << bad;
    }
    EXPECT_TRUE(logHas("gotNewSVGImageBytes"));
}

TEST_F(EditScreenTest, GifAnswersAddAGifElement) {
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
    VantrelBus::tell(EditScreen::MSG_IMAGE_GIF_BYTES_ADD, gif);
    ASSERT_EQ(canvas().elementCount(), 1);
    auto& p = *canvas().getDrawImageAtIndex(0)->properties;
    EXPECT_EQ(p.elementType, "gif");
    EXPECT_EQ(p.blendMode, "multiply");
    ASSERT_TRUE(p.drawingXML);
    // The animation travels inside the element's own document, as an attribute of its root, so it
    // is stored with the project.
    EXPECT_TRUE(p.drawingXML->document_element().attribute("gif"));
    // The replace message with the new element in place must not add a second one.
    VantrelBus::tell(EditScreen::MSG_IMAGE_GIF_BYTES_REPLACE, gif);
    EXPECT_EQ(canvas().elementCount(), 1);
}

TEST_F(EditScreenTest, ReplacingTakesTheRecordOnlyForAKnownId) {
    DrawImage* e = addDrawing();
    settle();
    canvas().setChanges(false);
    auto other = e->properties->clone();
    // The canvas holds one element, so an id moved by 777 matches nothing and the record must be
    // ignored without marking the project changed.
    other->elementID += 777;
    VantrelBus::tell(EditScreen::MSG_REPLACE_PROPERTIES, std::shared_ptr<ElementProperties>(std::move(other)));
    EXPECT_FALSE(canvas().changes());
    auto same = std::shared_ptr<ElementProperties>(e->properties->clone());
    same->opacity = 0.25;
    VantrelBus::tell(EditScreen::MSG_REPLACE_PROPERTIES, same);
    // Compares pointers: the element takes over the very record that was sent, not a copy.
    // References taken to its earlier record no longer describe it.
    EXPECT_EQ(e->properties, same);
    EXPECT_TRUE(canvas().changes());
}

TEST_F(EditScreenTest, DeletingUndoesMorphsFromTheElementOnly) {
    DrawImage* a = addDrawing();
    DrawImage* b = addDrawing();
    DrawImage* c = addDrawing();
    DrawImage* d = addDrawing();
    // Both c and d morph from a, so the deletion has to undo every dependent morph and not just
    // the next one.
    for (DrawImage* m : {c, d}) {
        m->properties->morphFromID = a->properties->elementID;
        m->properties->drawStyle = ElementProperties::DRAW_STYLE_MORPH;
    }
    // This source is not on the canvas. The morph must survive, because only morphs from the
    // deleted element are undone.
    b->properties->morphFromID = 424242;
    b->properties->drawStyle = ElementProperties::DRAW_STYLE_MORPH;
    // A clone is sent, so the element has to be found by its id and not by the address of its
    // record.
    std::shared_ptr<ElementProperties> clone(a->properties->clone());
    VantrelBus::tell(EditScreen::MSG_DELETE_ELEMENT_FROM_MAINCANVAS, clone);
    ASSERT_EQ(canvas().elementCount(), 3);
    // Removing index 0 moves c from 2 to 1 and d from 3 to 2.
    EXPECT_EQ(canvas().getDrawImageIndex(c), 1);
    EXPECT_EQ(canvas().getDrawImageIndex(d), 2);
    for (DrawImage* m : {c, d}) {
        EXPECT_EQ(m->properties->morphFromID, 0u);
        EXPECT_EQ(m->properties->drawStyle, ElementProperties::DRAW_STYLE_NORMAL);
    }
    EXPECT_EQ(b->properties->drawStyle, ElementProperties::DRAW_STYLE_MORPH);
    EXPECT_EQ(canvas().currentEdit, nullptr);
    EXPECT_EQ(strip->tiles.size(), 3u);
    EXPECT_EQ(strip->calls.back(), "remove keep");
    // A record of no element on the canvas, or none at all, changes nothing.
    VantrelBus::tell(EditScreen::MSG_DELETE_ELEMENT_FROM_MAINCANVAS, clone);
    VantrelBus::tell(EditScreen::MSG_DELETE_ELEMENT_FROM_MAINCANVAS, std::shared_ptr<ElementProperties>());
    EXPECT_EQ(canvas().elementCount(), 3);
}

TEST_F(EditScreenTest, CopyPasteTwiceShiftsBothAndGivesDistinctIds) {
    addDrawing();
    DrawImage* b = addDrawing();
    addDrawing();
    select(b);
    // Copied by value, so the comparison below does not depend on b staying where it is.
    const pv::Point at = b->properties->currentPos;
    screen->copyImage();
    EXPECT_TRUE(MultipleSelectionController::instance().isCutOrCopyAction);
    // Both pastes in the same millisecond of the clock.
    select(b);
    screen->pasteImage();
    DrawImage* p1 = canvas().currentEdit;
    select(b);
    screen->pasteImage();
    DrawImage* p2 = canvas().currentEdit;
    ASSERT_TRUE(p1 && p2 && p1 != p2);
    for (DrawImage* p : {p1, p2}) {
        // Both pastes are shifted by 20 from the copied place. The shift does not add up, so the
        // second is not at 40.
        EXPECT_DOUBLE_EQ(p->properties->currentPos.x, at.x + 20);
        EXPECT_DOUBLE_EQ(p->properties->currentPos.y, at.y + 20);
    }
    // b was selected again before each paste, so each one lands directly after it: p1 goes to 2
    // and is then pushed to 3 by p2.
    EXPECT_EQ(canvas().getDrawImageIndex(p2), 2);
    EXPECT_EQ(canvas().getDrawImageIndex(p1), 3);
    auto all = ids();
    // A set drops duplicates, so equal sizes mean that all the ids differ, even though the clock
    // did not move between the pastes.
    EXPECT_EQ(std::set<uint32_t>(all.begin(), all.end()).size(), all.size());
    EXPECT_EQ(strip->tiles.size(), 5u);
    settle();
    EXPECT_TRUE(p1->prepared());
    EXPECT_GE(std::count(strip->calls.begin(), strip->calls.end(), "updateDI"), 2);
}

TEST_F(EditScreenTest, CutThenPasteTwicePutsBothOnTheCutPlace) {
    addDrawing();
    DrawImage* b = addDrawing();
    b->properties->setTargetTime(4321);
    b->properties->cameraPosition = pv::Point{5, 6};
    b->properties->cameraScale = 2;
    // Place and id are read before the cut, which takes b off the canvas.
    const pv::Point at = b->properties->currentPos;
    const uint32_t oldId = b->properties->elementID;
    select(b);
    screen->cutImage();
    EXPECT_TRUE(screen->isFromCut());
    EXPECT_EQ(canvas().elementCount(), 1);
    // With nothing selected the pastes go to the end, so they are at indexes 1 and 2.
    canvas().stopAllEdits();
    screen->pasteImage();
    screen->pasteImage();
    ASSERT_EQ(canvas().elementCount(), 3);
    for (int i = 1; i < 3; ++i) {
        auto& p = *canvas().getDrawImageAtIndex(i)->properties;
        // No shift after a cut, since the original no longer lies there. This holds for the second
        // paste too, which covers the first exactly.
        EXPECT_DOUBLE_EQ(p.currentPos.x, at.x);
        EXPECT_DOUBLE_EQ(p.currentPos.y, at.y);
        // Even though the cut freed the old id, a paste takes a new one. The target time and the
        // camera come along unchanged.
        EXPECT_NE(p.elementID, oldId);
        EXPECT_DOUBLE_EQ(p.targetTime(), 4321);
        ASSERT_TRUE(p.cameraPosition);
        EXPECT_DOUBLE_EQ(p.cameraScale, 2);
    }
}

TEST_F(EditScreenTest, WithoutASelectionTheClipboardAndCameraRequestsChangeNothing) {
    DrawImage* e = addDrawing();
    canvas().stopAllEdits();
    canvas().setChanges(false);
    // The controller keeps a selection of its own beside the canvas's current edit, so both are
    // emptied before the requests.
    MultipleSelectionController::instance().removeAll();
    screen->copyImage();
    screen->cutImage();
    screen->setCamera();
    screen->clearCamera();
    EXPECT_FALSE(MultipleSelectionController::instance().isCutOrCopyAction);
    EXPECT_FALSE(DrawGlobals::clipboard);
    EXPECT_FALSE(screen->isFromCut());
    EXPECT_EQ(canvas().elementCount(), 1);
    EXPECT_FALSE(e->properties->cameraPosition);
    EXPECT_FALSE(canvas().changes());
    // Paste with an empty clipboard adds nothing.
    screen->pasteImage();
    EXPECT_EQ(canvas().elementCount(), 1);
}

TEST_F(EditScreenTest, CameraButtonsMarkTheProjectChanged) {
    DrawImage* e = addDrawing();
    canvas().setChanges(false);
    // The camera stores the zoom of the moment as its scale, together with the canvas size it was
    // taken at: here 2 and a width of 1024.
    canvas().setRawZoom(2);
    screen->setCamera();
    EXPECT_TRUE(canvas().changes());
    ASSERT_TRUE(e->properties->cameraPosition);
    EXPECT_DOUBLE_EQ(e->properties->cameraScale, 2);
    EXPECT_DOUBLE_EQ(e->properties->cameraCanvasWidHei->x, 1024);
    canvas().setChanges(false);
    screen->clearCamera();
    EXPECT_TRUE(canvas().changes());
    // A scale of 0 goes with having no camera, which is the state clearing returns to.
    EXPECT_DOUBLE_EQ(e->properties->cameraScale, 0);
}

TEST_F(EditScreenTest, APastedMorphKeepsOnlyAnEarlierDrawingAsItsSource) {
    DrawImage* a = addDrawing();
    DrawImage* b = addDrawing();
    b->properties->morphFromID = a->properties->elementID;
    b->properties->drawStyle = ElementProperties::DRAW_STYLE_MORPH;
    select(b);
    screen->copyImage();
    // After b: a comes earlier, so the morph stays.
    select(b);
    screen->pasteImage();
    EXPECT_EQ(canvas().currentEdit->properties->drawStyle, ElementProperties::DRAW_STYLE_MORPH);
    EXPECT_EQ(canvas().currentEdit->properties->morphFromID, a->properties->elementID);
    // Paste into another project, where the source does not exist.
    screen->createNew();
    screen->pasteImage();
    ASSERT_EQ(canvas().elementCount(), 1);
    auto& p = *canvas().getDrawImageAtIndex(0)->properties;
    EXPECT_EQ(p.drawStyle, ElementProperties::DRAW_STYLE_NORMAL);
    EXPECT_EQ(p.morphFromID, 0u);
    EXPECT_TRUE(screen->pasteButton().enabled());
}

TEST_F(EditScreenTest, BackAsksOnlyWhenThereAreChanges) {
    screen->closeEditScreen();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(screen->opened.empty());
    addDrawing();
    screen->closeEditScreen();
    EXPECT_EQ(closes, 1);
    ASSERT_EQ(screen->opened, std::vector<std::string>{"save"});
    EXPECT_EQ(screen->saveTitle, GetText::message("editscreen_save_before_close"));
    // The dialog is handed the close message instead of the screen closing itself, so closes stays
    // at 1 until that message is sent. A plain save opens the same dialog with no message and no
    // exit.
    EXPECT_EQ(screen->saveClose, EditScreen::MSG_CLOSE_EDIT_SCREEN);
    EXPECT_TRUE(screen->saveExit);
    screen->savePlotlet();
    EXPECT_EQ(screen->saveClose, "");
    EXPECT_FALSE(screen->saveExit);
}

TEST_F(EditScreenTest, PlayAndRenderOnAnEmptyProjectOnlyExplain) {
    screen->previewPlay();
    EXPECT_EQ(messageTitle(), GetText::message("editscreen_play_but_no_elements_dialog_title"));
    EXPECT_FALSE(screen->runningMode());
    screen->renderPlotlet();
    EXPECT_EQ(messageTitle(), GetText::message("editscreen_create_but_no_elements_dialog_title"));
    // Both explanations are message boxes, so no opener was called. One element is enough to let
    // the publish dialog open.
    EXPECT_TRUE(screen->opened.empty());
    addDrawing();
    screen->renderPlotlet();
    EXPECT_EQ(screen->opened, std::vector<std::string>{"publish"});
    screen->showHelp();
    EXPECT_EQ(screen->opened.back(), "help " + DrawGlobals::URL_HELP);
}

TEST_F(EditScreenTest, RunModeDisablesTheEditBarsAndStopReturnsToEditing) {
    DrawImage* a = addDrawing();
    addDrawing();
    a->setVisible(false);
    screen->previewPlay();
    EXPECT_TRUE(screen->runningMode());
    EXPECT_FALSE(canvas().editMode());
    // The bars are switched at once while their fading needs loop time, so a press during the fade
    // cannot reach the edit controls.
    EXPECT_FALSE(screen->editBottom().enabled());
    EXPECT_FALSE(screen->toolbarTop->enabled());
    EXPECT_FALSE(screen->zoomControls().enabled());
    EXPECT_TRUE(screen->runBottom().mouseChildren());
    EXPECT_EQ(strip->calls.back(), "clearSelection");
    loop.advance(600);
    // 600 of loop time covers the fade from one bar to the other.
    EXPECT_NEAR(screen->editBottom().alpha(), 0, 1e-9);
    EXPECT_NEAR(screen->runBottom().alpha(), 1, 1e-9);

    // Pause: Previous and Next off; Stop while paused resumes and stops.
    screen->runBottom().playPause();
    EXPECT_TRUE(screen->runBottom().isPaused());
    EXPECT_FALSE(screen->runBottom().previousButton().enabled());
    // The button's value follows the pause: 1 while paused, 0 otherwise.
    EXPECT_EQ(screen->runBottom().playPauseButton().value(), 1);
    screen->runBottom().stopNow();
    EXPECT_FALSE(screen->runningMode());
    EXPECT_TRUE(canvas().editMode());
    // Stopping has to lift the pause as well, or the canvas would go back to editing while still
    // paused.
    EXPECT_FALSE(canvas().paused());
    // Element a was hidden before the run. Stopping leaves it shown and does not bring the hidden
    // state back.
    EXPECT_TRUE(a->visible());
    EXPECT_TRUE(screen->editBottom().enabled());
    EXPECT_TRUE(screen->runBottom().previousButton().enabled());
    EXPECT_EQ(screen->runBottom().playPauseButton().value(), 0);
    EXPECT_FALSE(screen->runBottom().mouseChildren());
    loop.advance(600);
    EXPECT_NEAR(screen->editBottom().alpha(), 1, 1e-9);
    EXPECT_NEAR(screen->runBottom().alpha(), 0, 1e-9);
}

TEST_F(EditScreenTest, TheZoomAtEndTickDuringARunMarksTheProjectChanged) {
    addDrawing();
    canvas().setChanges(false);
    // Puts out the save button's light first, so the highlight after the run can only come from
    // the tick.
    screen->updateButtons();
    screen->previewPlay();
    EXPECT_EQ(screen->runBottom().zoomAtEndBox().value(), canvas().drawOptions.zoomAtEnd);
    const bool before = canvas().drawOptions.zoomAtEnd;
    press(screen->runBottom().zoomAtEndBox());
    // The tick writes straight into the project's options. The save button is checked after the
    // run has ended, when the edit bar is back in use.
    EXPECT_EQ(canvas().drawOptions.zoomAtEnd, !before);
    EXPECT_TRUE(canvas().changes());
    screen->endRunModeNow();
    EXPECT_TRUE(screen->saveButton().highlight());
}

TEST_F(EditScreenTest, TheZoomAtEndLabelFitsItsBox) {
    // The tickbox keeps the width it is built with, and its label clips there.
    // (textWidth lays the text out, so it is not const.)
    auto* label = const_cast<BookText*>(screen->runBottom().zoomAtEndBox().label());
    ASSERT_TRUE(label);
    EXPECT_LE(label->textWidth(), label->width());
}

TEST_F(EditScreenTest, ARenderRunsEndDoesNotChangeTheMode) {
    addDrawing();
    screen->previewPlay();
    // With slow mode on, finishedRun() leaves the mode alone, so whoever turned it on also has to
    // end the run. With it off, the same call returns to editing.
    canvas().setSlowMode(true);
    screen->finishedRun();
    EXPECT_TRUE(screen->runningMode());
    canvas().setSlowMode(false);
    screen->finishedRun();
    EXPECT_FALSE(screen->runningMode());
}

TEST_F(EditScreenTest, PlayFromThePopupRunsFromThatElement) {
    addDrawing();
    DrawImage* b = addDrawing();
    VantrelBus::tell(EditScreen::MSG_PLAY_FROM_HERE, b);
    EXPECT_TRUE(screen->runningMode());
    // b has index 1. The check allows more, since the run may already have moved on.
    EXPECT_GE(canvas().runDrawIndex, 1);
    // The run ends by itself: editing again.
    for (int i = 0; i < 2000 && screen->runningMode(); ++i) loop.advance(40);
    EXPECT_FALSE(screen->runningMode());
}

// ---------------------------------------------------------------- sound

TEST_F(EditScreenTest, ANewVoiceoverIsWrittenFirstThenTheOtherFormsGo) {
    canvas().setChanges(false);
    // The sound files are named after the project's id, so the test can work out the paths the
    // screen will use.
    const std::string id = std::to_string(canvas().uniqueID());
    // Both older forms are put in place, so leaving either one behind would show below.
    DrawGlobals::docsPath(id + ".drawing.voiceoverx").writeFile({1, 2, 3});
    DrawGlobals::docsPath(id + ".drawing.voiceover").writeFile({4, 5});
    std::vector<uint8_t> mp3 = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0};
    VantrelBus::tell(VoiceoverDialog::MSG_MP3_VOICEOVER, mp3);
    EXPECT_EQ(DrawGlobals::docsPath(id + ".drawing.voiceover.mp3").readFile(), mp3);
    EXPECT_FALSE(DrawGlobals::docsPath(id + ".drawing.voiceoverx").exists());
    EXPECT_FALSE(DrawGlobals::docsPath(id + ".drawing.voiceover").exists());
    ASSERT_TRUE(canvas().voiceoverTrack);
    EXPECT_TRUE(canvas().voiceoverTrack->isVoiceOver);
    // The track keeps the bare file name, relative to the documents folder.
    EXPECT_EQ(canvas().voiceoverTrack->url(), id + ".drawing.voiceover.mp3");
    ASSERT_TRUE(screen->voiceoverButton());
    EXPECT_TRUE(screen->voiceoverButton()->highlight());
    // Back must not lose it.
    EXPECT_TRUE(canvas().changes());
}

TEST_F(EditScreenTest, AFailedVoiceoverWriteKeepsTheOldOne) {
    const std::string id = std::to_string(canvas().uniqueID());
    DrawGlobals::docsPath(id + ".drawing.voiceoverx").writeFile({1, 2, 3});
    // A folder where the file would go: the write fails.
    std::filesystem::create_directories(DrawGlobals::docsPath(id + ".drawing.voiceover.mp3").file());
    VantrelBus::tell(VoiceoverDialog::MSG_MP3_VOICEOVER, std::vector<uint8_t>{0xFF, 0xFB, 0x90, 0x64});
    // The old recording may only be removed once the new one is on disk, so a failed write must
    // leave its bytes as they were and set no track.
    EXPECT_EQ(DrawGlobals::docsPath(id + ".drawing.voiceoverx").readFile(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(canvas().voiceoverTrack);
    EXPECT_TRUE(logHas("gotMP3Voiceover"));
}

TEST_F(EditScreenTest, DeletingTheVoiceoverDropsTrackAndFiles) {
    const std::string id = std::to_string(canvas().uniqueID());
    VantrelBus::tell(VoiceoverDialog::MSG_MP3_VOICEOVER, std::vector<uint8_t>{0xFF, 0xFB, 0x90, 0x64});
    // Adding the recording marked the project changed, so the flag is cleared to show that the
    // deletion sets it by itself.
    canvas().setChanges(false);
    VantrelBus::tell(VoiceoverDialog::MSG_DELETE_VOICEOVER);
    EXPECT_FALSE(canvas().voiceoverTrack);
    EXPECT_FALSE(DrawGlobals::docsPath(id + ".drawing.voiceover.mp3").exists());
    EXPECT_TRUE(canvas().changes());
    EXPECT_FALSE(screen->voiceoverButton()->highlight());
    // Without files it only drops the track.
    VantrelBus::tell(VoiceoverDialog::MSG_DELETE_VOICEOVER);
    EXPECT_FALSE(canvas().voiceoverTrack);
}

// A stored project (index entry and file) whose music is the given file name.
void storeProject(uint32_t id, const std::string& music) {
    pugi::xml_document doc;
    auto root = doc.append_child("drawing");
    root.append_attribute("uniqueID") = id;
    root.append_attribute("backingTrack") = music.c_str();
    const std::string file = std::to_string(id) + ".plotlet";
    DrawingData::writeDrawingXMLToFile(doc.document_element(), DrawGlobals::docsPath(file));
    DrawingData::openOrCreateData();
    DrawingData::appendItem("p" + std::to_string(id), id, file);
    DrawingData::writeDataFile();
}

TEST_F(EditScreenTest, RemovedMusicIsDeletedOnlyAfterASaveWhenNoStoredProjectNamesIt) {
    struct Case {
        bool otherProjectNamesIt;
        bool deleted;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& k : cases) {
        // Starts the round with no removal pending. The loaded index and its file go too, so the
        // project 1000 of the round before is not listed again beside the new one.
        screen->createNew();
        DrawingData::xmlDrawData.reset();
        std::filesystem::remove(DrawGlobals::docsPath(DrawingData::DRAW_DATA).file());
        // Each round has its own file, music-1.mp3 and then music-0.mp3, so a leftover cannot
        // decide the second check.
        const std::string name = "music-" + std::to_string(int(k.deleted)) + ".mp3";
        DrawGlobals::docsPath(name).writeFile({1, 2, 3});
        // In the second case project 1000 names the same file, and that reference alone must keep
        // it on disk.
        storeProject(1000, k.otherProjectNamesIt ? name : "");
        canvas().backingTrack = std::make_shared<BackingTrack>(name, false, false);
        VantrelBus::tell(BrowseMusic::MSG_BACKING_TRACK_REMOVE);
        EXPECT_FALSE(canvas().backingTrack);
        EXPECT_TRUE(canvas().changes());
        // Not before a save: the stored project still plays it.
        EXPECT_TRUE(DrawGlobals::docsPath(name).exists());
        // Stands for a finished save. The removal was only noted until now, and this message is
        // what carries it out.
        VantrelBus::tell(EditScreen::MSG_SAVED_PLOTLET);
        EXPECT_EQ(!DrawGlobals::docsPath(name).exists(), k.deleted) << name;
    }
}

TEST_F(EditScreenTest, ClosingWithoutSavingKeepsTheRemovedMusic) {
    DrawGlobals::docsPath("tune.mp3").writeFile({1, 2, 3});
    canvas().backingTrack = std::make_shared<BackingTrack>("tune.mp3", false, false);
    screen->removeMusic();
    // A new project drops the noted removal, so the save message that follows belongs to another
    // project and must not delete the file.
    screen->createNew();
    VantrelBus::tell(EditScreen::MSG_SAVED_PLOTLET);
    EXPECT_TRUE(DrawGlobals::docsPath("tune.mp3").exists());
}

// ---------------------------------------------------------------- loading

// A project document of n drawings.
std::shared_ptr<pugi::xml_document> projectDoc(uint32_t id, int n) {
    auto doc = std::make_shared<pugi::xml_document>();
    auto root = doc->append_child("drawing");
    root.append_attribute("uniqueID") = id;
    root.append_attribute("ver") = "ver 2.0.2";
    for (int i = 0; i < n; ++i) {
        auto svg = std::make_shared<pugi::xml_document>();
        // The width grows by one for each drawing, from 50, so no two are alike.
        svg->load_string(svgText(50 + i, 40).c_str());
        ElementProperties r(ElementProperties::TYPE_DRAWING, "d", svg);
        r.setTargetTime(500);
        r.getAsXML(root);
    }
    return doc;
}

TEST_F(EditScreenTest, ALocalProjectLoadsWithTheBarsOffUntilLoaded) {
    auto doc = projectDoc(5555, 3);
    DrawGlobals::docsPath("5555.plotlet").writeFile(DrawingData::documentToZipBytes(doc->document_element()));
    screen->loadSelectedProject(SelectProject("5555.plotlet", "t", "", "BaSe", 5555, true));
    EXPECT_TRUE(screen->loadRunning());
    EXPECT_FALSE(screen->mayAutosave());
    EXPECT_FALSE(screen->toolbarTop->enabled());
    EXPECT_FALSE(screen->editBottom().enabled());
    // The name base stands for no folder in any mix of case, so BaSe gives an empty folder name.
    EXPECT_EQ(canvas().folderName(), "");
    for (int i = 0; i < 400 && loads == 0; ++i) loop.advance(10);
    ASSERT_EQ(loads, 1);
    EXPECT_FALSE(screen->loadRunning());
    EXPECT_TRUE(screen->toolbarTop->enabled());
    EXPECT_EQ(canvas().elementCount(), 3);
    EXPECT_EQ(canvas().uniqueID(), 5555u);
    EXPECT_EQ(strip->tiles.size(), 3u);
    // A project read from its own file matches what is stored, so it counts as unchanged, unlike a
    // restored backup.
    EXPECT_FALSE(canvas().changes());
    EXPECT_FALSE(screen->saveButton().highlight());
    EXPECT_TRUE(screen->mayAutosave());
}

TEST_F(EditScreenTest, AFolderOtherThanNoneIsKeptInUpperCase) {
    // The file does not exist, yet the folder is set: it is taken from the request and does not
    // wait for the load to succeed.
    screen->loadSelectedProject(SelectProject("missing.plotlet", "t", "", "trips", 1, true));
    EXPECT_EQ(canvas().folderName(), "TRIPS");
}

TEST_F(EditScreenTest, AFailedLoadSaysSoAndChangesNothingOnDisk) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"garbage.plotlet", bytesOf("this is neither a zip nor a document")},
        {"halfzip.plotlet", {'P', 'K', 3, 4, 0, 0, 0}},
        {"missing.plotlet", {}},
    };
    for (const auto& k : cases) {
        // Empty bytes mean that no file is written, which makes the third case a missing file.
        if (!k.bytes.empty()) DrawGlobals::docsPath(k.name).writeFile(k.bytes);
        // loads runs on through all the cases, so each round compares with its own starting value.
        const int before = loads;
        screen->loadSelectedProject(SelectProject(k.name, "t", "", "base", 1, true));
        for (int i = 0; i < 100 && screen->loadRunning(); ++i) loop.advance(10);
        EXPECT_FALSE(screen->loadRunning()) << k.name;
        EXPECT_EQ(loads, before) << k.name;
        EXPECT_EQ(messageTitle(), GetText::message("editscreen_load_failed_dialog_title")) << k.name;
        EXPECT_TRUE(screen->toolbarTop->enabled()) << k.name;
        EXPECT_EQ(canvas().elementCount(), 0) << k.name;
        if (!k.bytes.empty()) {
            EXPECT_EQ(DrawGlobals::docsPath(k.name).readFile(), k.bytes) << k.name;
        }
        // Closed so that the next round finds its own message box and not this one.
        messageBox()->hide(false);
    }
    EXPECT_TRUE(logHas("load: "));
}

TEST_F(EditScreenTest, ANewLoadIgnoresTheAnswerOfTheOneBefore) {
    DrawGlobals::docsPath("a.plotlet").writeFile(DrawingData::documentToZipBytes(projectDoc(111, 2)->document_element()));
    DrawGlobals::docsPath("b.plotlet").writeFile(DrawingData::documentToZipBytes(projectDoc(222, 1)->document_element()));
    screen->loadSelectedProject(SelectProject("a.plotlet", "a", "", "base", 111, true));
    // Sent before any loop time has passed, so the first load is still unanswered when the second
    // one starts.
    screen->loadSelectedProject(SelectProject("b.plotlet", "b", "", "base", 222, true));
    // Runs the full time without stopping at the first message, so a late answer for the first
    // project would still be caught.
    for (int i = 0; i < 400; ++i) loop.advance(10);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(canvas().uniqueID(), 222u);
    EXPECT_EQ(canvas().elementCount(), 1);
}

TEST_F(EditScreenTest, ARestoredBackupCountsAsUnsavedOnceLoaded) {
    auto doc = projectDoc(777, 2);
    screen->loadFromXML(doc->document_element());
    EXPECT_TRUE(screen->loadRunning());
    for (int i = 0; i < 400 && loads == 0; ++i) loop.advance(10);
    ASSERT_EQ(loads, 1);
    // The backup's content is not in the project's own file yet, so it has to count as changed and
    // Back must ask.
    EXPECT_TRUE(canvas().changes());
    EXPECT_TRUE(screen->saveButton().highlight());
    screen->closeEditScreen();
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(screen->opened, std::vector<std::string>{"save"});
}

TEST_F(EditScreenTest, AnEmptyDocumentIsLoadedAtOnce) {
    auto doc = projectDoc(778, 0);
    screen->loadFromXML(doc->document_element());
    // There is nothing to wait for, so the message is sent inside the call, with no loop time
    // passing. A listener has to be in place before loadFromXML().
    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(screen->loadRunning());
}

TEST_F(EditScreenTest, NoBackupUnderADialog) {
    EXPECT_TRUE(screen->mayAutosave());
    auto box = InstantDialog::show("t", "x", false, true);
    EXPECT_FALSE(screen->mayAutosave());
    // The answer changes back as soon as the box is hidden, without advancing the loop.
    box->hide(false);
    EXPECT_TRUE(screen->mayAutosave());
}

TEST_F(EditScreenTest, ListenersAreRegisteredOnce) {
    // These are messages the fixture does not listen to itself, so the single listener is the
    // screen's. A second registration would run a handler twice, and one picked picture would add
    // two elements.
    for (const char* id : {"msg_image_svg_bytes_add", "msg_backing_track_remove", "msg_mp3_voiceover",
                           "msg_replace_properties", "msg_play_from_here", "msg_options_changed"})
        EXPECT_EQ(VantrelBus::listenerCount(id), 1u) << id;
}

} // namespace

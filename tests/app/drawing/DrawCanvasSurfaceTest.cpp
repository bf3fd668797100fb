/*
 * Checks the canvas as an editing surface: selecting, panning and zooming through input events,
 * then the paper texture, thumbnail and vignette. mouse(), tap() and pinch() build events by hand
 * and dispatch them straight to a chosen object, so the caller decides what was hit and the
 * coordinates only feed the handlers. Results are read from the canvas, the shared selection, the
 * counts of show and hide events, and rendered pixels.
 */
#include "CanvasHarness.h"

#include "app/drawing/OverPlotlets.h"
#include "app/utilities/MultipleSelectionController.h"
#include "platform/display/PNGEncoder.h"
#include "platform/shell/GestureEvent.h"
#include "platform/shell/MouseEvent.h"

namespace {

struct Surface : ::testing::Test, CanvasHarness {
    int shown = 0, hidden = 0;
    std::vector<pv::Connection> l;
    Surface() {
        // The selection and the button flag are shared by the whole process, so whatever an
        // earlier test left in them is cleared here.
        MultipleSelectionController::instance().removeAll();
        MultipleSelectionController::instance().isCutOrCopyAction = false;
        DrawGlobals::mouseButtonDown = false;
        l.push_back(canvas->addEventListener(DrawCanvas::SHOW_PROPERTIES, [this](pv::Event&) { ++shown; }));
        l.push_back(canvas->addEventListener(DrawCanvas::HIDE_PROPERTIES, [this](pv::Event&) { ++hidden; }));
    }
    void mouse(pv::EventDispatcher& target, const char* type, double x, double y, bool down, int delta = 0) {
        pv::MouseEvent ev(type);
        ev.stageX = x;
        ev.stageY = y;
        ev.buttonDown = down;
        ev.delta = delta;
        target.dispatchEvent(ev);
    }
    void tap(pv::EventDispatcher& target, double x, double y) {
        mouse(target, pv::MouseEvent::MOUSE_DOWN, x, y, true);
        mouse(target, pv::MouseEvent::MOUSE_UP, x, y, false);
    }
    void pinch(pv::GesturePhase phase, double sx, double sy, double x = 512, double y = 384) {
        pv::GestureEvent ev(pv::GestureEvent::GESTURE_ZOOM, phase);
        ev.scaleX = sx;
        ev.scaleY = sy;
        ev.stageX = x;
        ev.stageY = y;
        canvas->dispatchEvent(ev);
    }
};

} // namespace

TEST_F(Surface, ATapSelectsAnElementAndATapOnTheCanvasClearsIt) {
    auto* a = add(box(100, 100, 100, 100));
    auto* b = add(box(100, 100, 400, 100));
    // Adding an element can leave it selected, so the edits are stopped and the counts set to 0
    // before the first tap.
    canvas->stopAllEdits();
    shown = hidden = 0;
    tap(*a, 100, 100);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(canvas->currentEdit, a);
    EXPECT_TRUE(a->allowEditing());
    // The selected element tapped again: nothing about properties.
    tap(*a, 100, 100);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(canvas->currentEdit, a);
    tap(*b, 400, 100);
    EXPECT_EQ(canvas->currentEdit, b);
    EXPECT_FALSE(a->allowEditing());
    tap(*canvas, 900, 600);
    EXPECT_EQ(canvas->currentEdit, nullptr);
    EXPECT_FALSE(b->allowEditing());
    EXPECT_FALSE(canvas->inDragMode);
}

TEST_F(Surface, ADragOnTheEmptyCanvasPansTheCamera) {
    add(box(100, 100, 100, 100));
    events.clear();
    mouse(*canvas, pv::MouseEvent::MOUSE_DOWN, 500, 500, true);
    mouse(*canvas, pv::MouseEvent::MOUSE_MOVE, 530, 480, true);
    // The camera follows the pointer one to one: 530 - 500 = 30 and 480 - 500 = -20.
    EXPECT_EQ(canvas->getCurrentCameraPosition().x, 30);
    EXPECT_EQ(canvas->getCurrentCameraPosition().y, -20);
    mouse(*canvas, pv::MouseEvent::MOUSE_UP, 530, 480, false);
    EXPECT_EQ(count(DrawCanvas::UPDATE_CONTAINER_POS), 1);
    EXPECT_EQ(canvas->currentEdit, nullptr);
    // The button is up, so this move must not pan any further.
    mouse(*canvas, pv::MouseEvent::MOUSE_MOVE, 600, 600, false);
    EXPECT_EQ(canvas->getCurrentCameraPosition().x, 30);
}

TEST_F(Surface, APendingCutOrCopyKeepsTheSelectionOnAPress) {
    auto* a = add(box(100, 100, 100, 100));
    auto& selection = MultipleSelectionController::instance();
    selection.isCutOrCopyAction = true;
    mouse(*canvas, pv::MouseEvent::MOUSE_DOWN, 900, 700, true);
    // The box was never tapped; it is selected from being added, and the press on the empty canvas
    // must leave it so while the flag is set.
    EXPECT_TRUE(selection.checkIfElementIsSelected(a));
    EXPECT_EQ(canvas->currentEdit, nullptr);
    mouse(*canvas, pv::MouseEvent::MOUSE_UP, 900, 700, false);
    selection.isCutOrCopyAction = false;
}

TEST_F(Surface, WheelAndPinchZoomWithinLimits) {
    struct Case {
        double zoom;
        int delta;
        double expected;
    } wheel[] = {{1, 1, 1.1}, {0.0001, -1, 0.0001}, {1, -3, 0.9}, {1500, 2, 1500}};
    // Only the wheel's direction counts: a delta of -3 takes 1 to 0.9, a single step. At 0.0001
    // and at 1500 the zoom stays where it is instead of going further out.
    for (const Case& c : wheel) {
        canvas->setRawZoom(c.zoom);
        mouse(*canvas, pv::MouseEvent::MOUSE_WHEEL, 10, 10, false, c.delta);
        EXPECT_DOUBLE_EQ(canvas->zoom(), c.expected) << c.zoom << " " << c.delta;
    }
    canvas->setRawZoom(0.5);
    pinch(pv::GesturePhase::Begin, 1, 1);
    pinch(pv::GesturePhase::Update, 1.05, 1.02);
    // The change in scale is added to the zoom, not multiplied: 0.5 + (1.05 - 1) = 0.55, where a
    // product would give 0.525. Of the two differing scales, 1.05 is the one that counts here.
    EXPECT_DOUBLE_EQ(canvas->zoom(), 0.55);
    EXPECT_TRUE(canvas->zooming);
    pinch(pv::GesturePhase::End, 1, 1);
    EXPECT_FALSE(canvas->zooming);
}

TEST_F(Surface, APinchKeepsTheContentPointUnderThePress) {
    canvas->setWidth(1000);
    canvas->setHeight(600);
    canvas->elementContainer->setX(100);
    canvas->elementContainer->setY(50);
    // Content point under (300, 250) at zoom 1: (200, 200).
    pinch(pv::GesturePhase::Begin, 1, 1, 300, 250);
    pinch(pv::GesturePhase::Update, 2, 2, 300, 250);
    EXPECT_DOUBLE_EQ(canvas->zoom(), 2);
    // Turns the press point back into content coordinates. For 200, 200 to stay under it at zoom
    // 2, the container has to move to about -100, -150.
    double underX = (300 - canvas->elementContainer->x()) / canvas->zoom();
    double underY = (250 - canvas->elementContainer->y()) / canvas->zoom();
    EXPECT_NEAR(underX, 200, 1);
    EXPECT_NEAR(underY, 200, 1);
    pinch(pv::GesturePhase::End, 1, 1);
}

TEST_F(Surface, PaperOverlayShowsATextureOnlyForKnownStyles) {
    struct Case {
        int style;
        int children;
    } cases[] = {{0, 1}, {1, 0}, {2, 1}, {8, 1}, {9, 0}, {-1, 0}};
    OverPlotlets overlay;
    overlay.setWidth(300);
    overlay.setHeight(200);
    for (const Case& c : cases) {
        // One overlay goes through all the cases, so a single child after the change from style 2
        // to 8 also shows that the old texture is replaced, not stacked. An unknown style is still
        // stored as the index but leaves no child.
        overlay.setStyleIndex(c.style);
        EXPECT_EQ(overlay.styleIndex(), c.style);
        EXPECT_EQ(overlay.numChildren(), c.children) << c.style;
    }
    // Every texture is made once, at the tile size.
    for (int style : {0, 2, 3, 4, 5, 6, 7, 8}) {
        auto t = OverPlotlets::texture(style);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->width(), OverPlotlets::TEXTURE_SIZE);
        // Asking again must return the same bitmap, not an equal copy.
        EXPECT_EQ(OverPlotlets::texture(style), t);
    }
}

TEST_F(Surface, ThumbnailOfAnEmptyCanvasIsThePaperColour) {
    canvas->drawOptions.paperColour = 0xFFEECC;
    auto bmp = canvas->getImageSnapshot(734, 416);
    // Samples the first pixel, the last one and the middle, so a picture that falls short of an
    // edge is noticed.
    for (auto [x, y] : {std::pair{0, 0}, {733, 415}, {367, 208}}) EXPECT_EQ(bmp->getPixel(x, y) & 0xFFFFFF, 0xFFEECCu);
    auto png = canvas->takeThumbnailSnapshot();
    ASSERT_GT(png.size(), 24u);
    // The PNG header's width and height.
    auto be32 = [&](size_t at) { return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3]; };
    // In a PNG the width starts at byte 16 and the height at byte 20, after the 8-byte signature
    // and the first chunk's length and type; both are big-endian.
    EXPECT_EQ(be32(16), 734u);
    EXPECT_EQ(be32(20), 416u);
}

TEST_F(Surface, VignetteIsDarkerAtTheCornersThanInTheMiddle) {
    canvas->setWidth(400);
    canvas->setHeight(300);
    canvas->drawOptions.vignette = 1;
    canvas->reflectOptions();
    // The bitmap starts fully transparent and only the vignette is drawn on it, so the top byte of
    // each pixel is the vignette's own alpha: under 10 in the middle, over 100 near the corner.
    auto bmp = pv::BitmapData::create(400, 300, true, 0);
    bmp->draw(*canvas->vignette);
    EXPECT_LT(bmp->getPixel32(200, 150) >> 24, 10u);
    EXPECT_GT(bmp->getPixel32(2, 2) >> 24, 100u);
}

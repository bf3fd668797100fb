/*
 * Drives a canvas through its public calls and checks what a caller can read back: order of
 * elements, timeline, change flag, size, camera, selection and snapshots. Elements go in through
 * the harness, and each one's record keeps a link to its element that the canvas has to cut when
 * it drops the element. Camera moves are run on the harness loop before zoom and position are
 * read, except for the instant fit, which is read at once. Expected numbers come from small boxes
 * given by size and centre, so each can be worked out by hand.
 */
#include "CanvasHarness.h"

#include "app/soundTools/BackingTrack.h"
#include "support/LogCapture.h"

#include <cmath>
#include <limits>

namespace {

struct Canvas : ::testing::Test, CanvasHarness {};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST_F(Canvas, AddElementInsertsAfterTheGivenIndex) {
    struct Case {
        // The new element lands one place after this index, so 2 gives 3 among the five already
        // there. -1 appends: with 0 to 4 taken, the newcomer gets 5, the same place as after 4.
        int after;
        int expectedIndex;
    } cases[] = {{2, 3}, {-1, 5}, {4, 5}, {0, 1}};
    for (const Case& c : cases) {
        canvas->clear();
        for (int i = 0; i < 5; ++i) add(record(1000), false);
        auto e = canvas->addElement(record(1000), false, c.after);
        EXPECT_EQ(canvas->getDrawImageIndex(e.get()), c.expectedIndex) << c.after;
        EXPECT_EQ(canvas->elementCount(), 6);
    }
}

// timeTo sums the elements before the given one, and null stands for the end of the list. The
// first adds 1000 + 500 + 1000 = 2500, the second 2000 + 300 with its NaN skipped, the third only
// 100, since infinity is skipped as well. That gives 2500, 4800 and 4900 ms, and the total is the
// last of these in seconds.
TEST_F(Canvas, TimelineSumsTheThreeTimesAndLeavesNonNumbersOut) {
    EXPECT_EQ(canvas->totalTimeInSeconds(), 0);
    auto* a = add(record(1000, 500, 1000), false);
    auto* b = add(record(2000, kNaN, 300), false);
    auto* c = add(record(kNaN, 100, std::numeric_limits<double>::infinity()), false);
    EXPECT_EQ(canvas->timeTo(a), 0);
    EXPECT_EQ(canvas->timeTo(b), 2500);
    EXPECT_EQ(canvas->timeTo(c), 4800);
    EXPECT_EQ(canvas->timeTo(nullptr), 4900);
    EXPECT_DOUBLE_EQ(canvas->totalTimeInSeconds(), 4.9);
}

// The canvas counts as changed as soon as one record is, and clearing the flag on the canvas
// clears it in the records too. Adding an element marks the records already present, not just the
// new one.
TEST_F(Canvas, ChangeFlagCoversEveryRecord) {
    auto* a = add(record(1000), false);
    canvas->setChanges(false);
    EXPECT_FALSE(canvas->changes());
    a->properties->changes = true;
    EXPECT_TRUE(canvas->changes());
    canvas->setChanges(false);
    EXPECT_FALSE(a->properties->changes);
    canvas->addElement(record(1000), false);
    EXPECT_TRUE(a->properties->changes);
}

TEST_F(Canvas, SizeRequestsAreKeptWhileResizingIsNotAllowed) {
    canvas->setWidth(1024);
    canvas->setHeight(768);
    double logoX = canvas->logo->x();
    // From here a new width is only remembered: neither the canvas nor the logo moves until
    // resizing is allowed again. No height was asked for meanwhile, so 768 stays.
    canvas->setAllowResize(false);
    canvas->setWidth(800);
    EXPECT_EQ(canvas->width(), 1024);
    EXPECT_EQ(canvas->logo->x(), logoX);
    canvas->setAllowResize(true);
    EXPECT_EQ(canvas->width(), 800);
    EXPECT_EQ(canvas->height(), 768);
    EXPECT_NE(canvas->logo->x(), logoX); // the width let go moves the logo to the new corner
}

// The logo's art ends 2 px inside the visible corner, all of it shown, at
// every size and at the scales a render gives it.
TEST_F(Canvas, LogoArtEndsTwoPixelsInsideTheCornerAtAnyScale) {
    struct Case {
        double width, height, scale;
    } cases[] = {{1024, 768, 1}, {800, 600, 1}, {1280, 720, 1280.0 / 680}, {640, 360, 640.0 / 680}};
    for (const Case& c : cases) {
        // The scale is set before the size, so the size setters that follow place the logo with
        // the scaled art.
        canvas->logo->setScaleX(c.scale);
        canvas->logo->setScaleY(c.scale);
        canvas->setWidth(c.width);
        canvas->setHeight(c.height);
        const pv::Rectangle b = canvas->logo->getBounds(canvas.get());
        EXPECT_GT(b.width, 0);
        EXPECT_NEAR(b.x + b.width, c.width - 2, 1e-9) << c.width << " x " << c.height << " at " << c.scale;
        EXPECT_NEAR(b.y + b.height, c.height - 2, 1e-9) << c.width << " x " << c.height << " at " << c.scale;
    }
}

TEST_F(Canvas, ScaleForNewElementStaysWithinLimits) {
    struct Case {
        // The scale is 0.5 / zoom, held between 0.01 and 10. A zoom of 0.25 gives 2, while 0.01
        // would give 50 and is cut to 10, and 100 would give 0.005 and is raised to 0.01.
        double zoom, scale;
    } cases[] = {{0.01, 10}, {100, 0.01}, {1, 0.5}, {0.25, 2}};
    for (const Case& c : cases) {
        canvas->setRawZoom(c.zoom);
        EXPECT_DOUBLE_EQ(canvas->getScaleForNewElement(), c.scale) << c.zoom;
    }
}

TEST_F(Canvas, ReflectOptionsShowsOverlayAndVignette) {
    struct Case {
        int paper;
        double vignette;
        bool overlay, shown;
        // The vignette option is passed on as the alpha without a cap, so 2 stays 2. At 0 the
        // vignette is hidden and its alpha is not checked.
        double alpha;
    } cases[] = {{1, 0, false, false, 1}, {3, 1, true, true, 1}, {2, 2, true, true, 2}};
    for (const Case& c : cases) {
        canvas->drawOptions.paperStyle = c.paper;
        canvas->drawOptions.vignette = c.vignette;
        canvas->reflectOptions();
        EXPECT_EQ(canvas->paperOverlay->visible(), c.overlay);
        EXPECT_EQ(canvas->vignette->visible(), c.shown);
        if (c.shown) {
            EXPECT_EQ(canvas->vignette->alpha(), c.alpha);
        }
    }
}

TEST_F(Canvas, ClearKeepsFolderAndIdAndReleasesTracks) {
    canvas->setFolderName("f");
    canvas->setUniqueID(77);
    canvas->setDrawingName("n");
    auto* e = add(record(1000), false);
    // Taken before clear, so that the record's link can be read afterwards without touching the
    // element pointer.
    auto props = e->properties;
    canvas->voiceoverTrack = std::make_shared<BackingTrack>("", false, true);
    canvas->clear();
    EXPECT_EQ(canvas->folderName(), "f");
    EXPECT_EQ(canvas->uniqueID(), 77u);
    EXPECT_EQ(canvas->drawingName(), "");
    EXPECT_EQ(canvas->elementCount(), 0);
    EXPECT_EQ(props->DIParent, nullptr);
    EXPECT_FALSE(canvas->voiceoverTrack);
    EXPECT_FALSE(canvas->changes());
}

// Only an empty canvas answers null. An id that is not found gives the first element, so a caller
// who needs an exact match has to compare the id of what comes back.
TEST_F(Canvas, GetDrawImageByIDFallsBackToTheFirst) {
    EXPECT_EQ(canvas->getDrawImageByID(5), nullptr);
    auto* a = add(record(1000), false);
    auto* b = add(record(1000), false);
    EXPECT_EQ(canvas->getDrawImageByID(b->properties->elementID), b);
    EXPECT_EQ(canvas->getDrawImageByID(123), a);
}

// ---------------------------------------------------------------- camera

TEST_F(Canvas, CameraFrameIsTheLargest16By9Box) {
    struct Case {
        // The side that runs out first decides. 1024 wide needs 576 of the 768 height, so the
        // width is used in full; 1280 wide would need 720 of only 600, so the height decides and
        // the width becomes 600 * 16 / 9, about 1066.7.
        double w, h, fw, fh;
    } cases[] = {{1024, 768, 1024, 576}, {1280, 600, 1280 * 0 + 600 * 16.0 / 9, 600}, {960, 720, 960, 540}};
    for (const Case& c : cases) {
        canvas->setWidth(c.w);
        canvas->setHeight(c.h);
        auto d = canvas->getCurrentCameraDimensions();
        EXPECT_DOUBLE_EQ(d.x, c.fw);
        EXPECT_DOUBLE_EQ(d.y, c.fh);
    }
}

// Of the five calls only two change the zoom: 2000, cut to 1500, and 0, raised to the lower bound.
// Asking for 1500 again or for NaN sends no event.
TEST_F(Canvas, RawZoomIsBoundedAndSignalsOnlyChanges) {
    int changes = 0;
    auto l = canvas->addEventListener(DrawCanvas::ZOOM_CHANGE, [&](pv::Event&) { ++changes; });
    canvas->setRawZoom(2000);
    EXPECT_EQ(canvas->zoom(), 1500);
    canvas->setRawZoom(1500);
    EXPECT_EQ(changes, 1);
    canvas->setRawZoom(0);
    EXPECT_EQ(canvas->zoom(), DrawCanvas::BOUNDS_LOW);
    canvas->setRawZoom(kNaN);
    EXPECT_EQ(canvas->zoom(), DrawCanvas::BOUNDS_LOW);
    EXPECT_EQ(changes, 2);
}

// The box is 400 x 100 centred at (300, 100), and the camera frame is 960 x 540. Zoom 2 makes the
// box 800 wide, which leaves 80 on each side. The position then brings its centre to the middle of
// the frame, not of the 720 high canvas: 480 - 300 * 2 = -120 and 270 - 100 * 2 = 70.
TEST_F(Canvas, AnElementWithoutStoredCameraIsFittedInTheCameraFrame) {
    canvas->setWidth(960);
    canvas->setHeight(720);
    auto* e = add(box(400, 100, 300, 100));
    ASSERT_EQ(e->trueWidth(), 400);
    ASSERT_EQ(e->trueHeight(), 100);
    ASSERT_EQ(e->trueX(), 100);
    ASSERT_EQ(e->trueY(), 50);
    canvas->gotoCameraPosition(e, 0);
    loop.advance(30);
    EXPECT_EQ(canvas->zoom(), 2);
    EXPECT_EQ(canvas->getCurrentCameraPosition().x, -120);
    EXPECT_EQ(canvas->getCurrentCameraPosition().y, 70);
    EXPECT_EQ(count(DrawCanvas::UPDATE_CONTAINER_POS), 1);
    EXPECT_FALSE(canvas->paused());
}

TEST_F(Canvas, StoredCamerasAreRescaledForTheVisibleArea) {
    struct Case {
        double w, h;
        // The canvas size the camera was stored for. A size that is not positive, such as (0, -3),
        // is treated like a missing one.
        std::optional<pv::Point> storedFor;
        double x, y, scale;
    } cases[] = {
        {2048, 1280, pv::Point{1024, 640}, 200, 100, 2},  // wider: everything times the smaller ratio
        {2048, 640, pv::Point{1024, 640}, 100, 50, 1},    // ratio min(2, 1)
        {1024, 500, pv::Point{1024, 640}, 100, 50 * 500.0 / 640, 1}, // same width, lower: only y
        {1024, 800, pv::Point{1024, 640}, 100, 50, 1},    // same width, taller: unchanged
        {2048, 1280, std::nullopt, 200, 100, 2},          // missing size counts as 1024 x 640
        {2048, 1280, pv::Point{0, -3}, 200, 100, 2},
    };
    for (const Case& c : cases) {
        canvas->clear();
        canvas->setWidth(c.w);
        canvas->setHeight(c.h);
        auto r = record(1000);
        r->cameraPosition = pv::Point{100, 50};
        r->cameraScale = 1;
        r->cameraCanvasWidHei = c.storedFor;
        auto* e = add(r, false);
        // Starts from a zoom that no case expects, so a camera that failed to move cannot pass
        // where the result is 1.
        canvas->setRawZoom(0.5);
        canvas->gotoCameraPosition(e, 0);
        loop.advance(30);
        EXPECT_DOUBLE_EQ(canvas->getCurrentCameraPosition().x, c.x) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(canvas->getCurrentCameraPosition().y, c.y) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(canvas->zoom(), c.scale) << c.w << "x" << c.h;
    }
}

TEST_F(Canvas, StoredCameraThatIsNotNumbersIsFittedInstead) {
    testing_support::LogCapture log;
    canvas->setWidth(960);
    canvas->setHeight(720);
    auto r = box(400, 100, 300, 100);
    // One coordinate that is not a number is enough to drop the stored camera, scale included: the
    // result is zoom 2, as for the same box without a camera.
    r->cameraPosition = pv::Point{kNaN, 3};
    r->cameraScale = 1;
    auto* e = add(r);
    canvas->gotoCameraPosition(e, 0);
    loop.advance(30);
    EXPECT_EQ(canvas->zoom(), 2);
    EXPECT_TRUE(std::isfinite(canvas->getCurrentCameraPosition().x));
}

TEST_F(Canvas, FitAllOnAnEmptyCanvasGoesHome) {
    canvas->setRawZoom(3);
    canvas->elementContainer->setX(50);
    canvas->zoomToFitAll(0);
    loop.advance(30);
    EXPECT_EQ(canvas->zoom(), 1);
    EXPECT_EQ(canvas->getCurrentCameraPosition().x, 0);
    EXPECT_EQ(canvas->getCurrentCameraPosition().y, 0);
}

// The boxes cover 0..100 and 400..500 across, 0..100 and 100..200 down. The zoom is the smaller of
// 1000 / 500 and 500 / 200, so 2, with no margin. The union is then 400 high, and the 100 left
// over are split into 50 above and below.
TEST_F(Canvas, FitAllCentresTheUnionInTheVisibleArea) {
    canvas->setWidth(1000);
    canvas->setHeight(500);
    add(box(100, 100, 50, 50));
    add(box(100, 100, 450, 150));
    auto u = canvas->getMaxVisibleBounds();
    EXPECT_EQ(u.x, 0);
    EXPECT_EQ(u.y, 0);
    EXPECT_EQ(u.width, 500);
    EXPECT_EQ(u.height, 200);
    canvas->zoomToFitAllInstant();
    EXPECT_EQ(canvas->zoom(), 2);
    EXPECT_EQ(canvas->getCurrentCameraPosition().x, 0);
    EXPECT_EQ(canvas->getCurrentCameraPosition().y, 50);
}

// ---------------------------------------------------------------- selection and snapshots

TEST_F(Canvas, APreparedElementOrABubblingChangeSelectsItInEditMode) {
    int shown = 0;
    auto l = canvas->addEventListener(DrawCanvas::SHOW_PROPERTIES, [&](pv::Event&) { ++shown; });
    auto* a = add(box(100, 100, 0, 0));
    EXPECT_EQ(canvas->currentEdit, a);
    EXPECT_TRUE(a->allowEditing());
    EXPECT_EQ(shown, 1);
    auto* b = add(box(100, 100, 200, 0));
    EXPECT_EQ(canvas->currentEdit, b);
    EXPECT_FALSE(a->allowEditing());
    // The event has to bubble, since it is sent on the element and the canvas hears it as an
    // ancestor. It selects the element only if another one was selected, so repeating it does not
    // ask for the properties again.
    a->dispatchEvent(pv::Event(pv::Event::CHANGE, true));
    EXPECT_EQ(canvas->currentEdit, a);
    EXPECT_EQ(shown, 3);
    a->dispatchEvent(pv::Event(pv::Event::CHANGE, true));
    EXPECT_EQ(shown, 3);
    canvas->stopAllEdits();
    EXPECT_EQ(canvas->currentEdit, nullptr);
    EXPECT_FALSE(a->allowEditing());
}

// The selection has to be dropped along with the element, or currentEdit would still point at it.
// The record outlives the removal here, which shows that its link and its drawing are let go.
TEST_F(Canvas, KillDrawImageRemovesAndDetaches) {
    auto* a = add(box(100, 100, 0, 0));
    auto props = a->properties;
    canvas->killDrawImage(a);
    EXPECT_EQ(canvas->elementCount(), 0);
    EXPECT_EQ(canvas->currentEdit, nullptr);
    EXPECT_EQ(props->DIParent, nullptr);
    EXPECT_FALSE(props->drawingXML);
}

TEST_F(Canvas, SnapshotShowsAllElementsOnThePaper) {
    canvas->drawOptions.paperColour = 0x00FF00;
    add(box(100, 100, 50, 50));
    add(box(100, 100, 450, 50));
    auto bmp = canvas->getImageSnapshot(734, 416);
    ASSERT_EQ(bmp->width(), 734);
    EXPECT_EQ(bmp->getPixel(1, 1) & 0xFFFFFF, 0x00FF00u);
    // The union (0..500 x 0..100) grown by 10 and fitted across: the first
    // box's centre lies at (10 + 50) * 734 / 520 from the left.
    double s = 734.0 / 520;
    // Both boxes are centred at y = 50, the middle of the union, so they lie at half the height,
    // 208. Across, 60 * 734 / 520 is cut to 84, well inside the first box.
    int cx = int((10 + 50) * s), cy = int(416 / 2);
    EXPECT_EQ(bmp->getPixel(cx, cy) & 0xFFFFFF, 0x336699u);
    auto png = canvas->takeThumbnailSnapshot();
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    // The skip leaves the test here, so without the tool the pixel checks and the PNG signature
    // above are still made.
    if (!testing_support::haveTool("identify")) GTEST_SKIP() << "identify missing: the thumbnail is not judged";
    const auto file = home.path() / "p.drawing.thumb";
    writeFileBytes(file, std::string(png.begin(), png.end()));
    int status = 0;
    const std::string said = judge("identify -format '%m %w %h' '" + file.string() + "'", status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said.substr(0, 4), "PNG ") << said;
}

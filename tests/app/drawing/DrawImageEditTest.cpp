/*
 * Plays pointer gestures on a selected element and checks its frame, its stored properties and the
 * undo entries that result. The frame reads the pointer once per loop frame, so a gesture is a
 * series of pointer positions with a frame after each, ended by clearing the global button flag
 * and running one more. Undo history, selection and button flag are shared by the whole process,
 * so the fixture resets them. A gesture leaves a single undo entry holding the state before it,
 * however many frames it took.
 */
#include "ElementHarness.h"

#include "app/drawing/DrawingVisualShape.h"
#include "app/memento/MementoActivities.h"
#include "app/memento/MementoManager.h"
#include "app/utilities/MultipleSelectionController.h"
#include "platform/display/Stage.h"

#include <cmath>

namespace {

struct Edit : ::testing::Test, ElementHarness {
    std::shared_ptr<pv::Stage> stage = std::make_shared<pv::Stage>(1024, 768);
    Edit() {
        MementoManager::instance().clear();
        MultipleSelectionController::instance().removeAll();
        DrawGlobals::mouseButtonDown = false;
    }
    ~Edit() override {
        // The selection outlives the fixture, so it is emptied again here and the next suite does
        // not inherit this one's elements.
        MultipleSelectionController::instance().removeAll();
        DrawGlobals::mouseButtonDown = false;
    }
    // A prepared rectangle centred at (400, 300), on the stage, selected; its
    // picture (with the bitmap's 5 pixels of spread) is 200 x 100.
    std::shared_ptr<DrawImage> box(const char* kind = ElementProperties::TYPE_DRAWING) {
        auto r = drawing("<rect x=\"0\" y=\"0\" width=\"195\" height=\"95\" fill=\"green\"/>");
        // A text kind is turned into a drawing here, so a test that needs a real text has to build
        // it itself.
        r->elementType = kind == std::string(ElementProperties::TYPE_TEXT) ? ElementProperties::TYPE_DRAWING : kind;
        r->currentPos = pv::Point(400, 300);
        auto e = element(r);
        stage->addChild(e);
        EXPECT_TRUE(prepare(*e));
        e->setAllowEditing(true);
        return e;
    }
    // The pointer at a point of the frame's own space (centre 0, 0; not turned).
    void pointerAt(DrawImage& e, double x, double y) { stage->setPointer(e.visualShape->localToGlobal({x, y})); }
    void gesture(DrawImage& e, const std::string& handle, std::vector<pv::Point> path) {
        // The pointer has to be at the start before the press, because the change is measured from
        // there.
        pointerAt(e, path.front().x, path.front().y);
        e.visualShape->pressHandle(handle);
        for (auto& p : path) {
            pointerAt(e, p.x, p.y);
            loop.runFrames(1);
        }
        // The release is just this flag, and the frame after it lets the gesture notice.
        DrawGlobals::mouseButtonDown = false;
        loop.runFrames(1);
    }
};

} // namespace

TEST_F(Edit, CornerResizeTakesTheSmallerChangeAtTheFramesAspect) {
    auto e = box();
    ASSERT_DOUBLE_EQ(e->visualShape->newWidth(), 200);
    ASSERT_DOUBLE_EQ(e->visualShape->newHeight(), 100);
    const double x0 = e->x();
    // The centre stays put, so a corner at 130 asks for a width of 260, or 1.3 times, and one at
    // 55 for a height of 110, or 1.1 times. The smaller factor is used for both sides, giving 220
    // x 110.
    gesture(*e, "brn", {{100, 50}, {130, 55}});
    EXPECT_DOUBLE_EQ(e->visualShape->newWidth(), 220);
    EXPECT_DOUBLE_EQ(e->visualShape->newHeight(), 110);
    EXPECT_DOUBLE_EQ(e->properties->scales.x, 1.1);
    EXPECT_DOUBLE_EQ(e->properties->scales.y, 1.1);
    EXPECT_EQ(e->x(), x0); // pressing a handle never moves the element
    // One resize record for the whole gesture, made before its first change.
    ASSERT_EQ(MementoManager::instance().entries().size(), 1u);
    const auto& entry = MementoManager::instance().entries()[0];
    EXPECT_EQ(entry.activity, MementoActivities::DI_RESIZE);
    EXPECT_EQ(entry.className, DrawImage::CLASS_NAME);
    EXPECT_EQ(std::get<MementoDrawImageVO>(entry.record).objScaleX, 1);
}

TEST_F(Edit, SideHandleResizesOneAxisAndTextsHaveNone) {
    auto e = box();
    // Only the handle's own axis counts: 30 from the centre makes a width of 60, and the 10 moved
    // down are ignored.
    gesture(*e, "rn", {{100, 0}, {30, 10}});
    EXPECT_DOUBLE_EQ(e->visualShape->newWidth(), 60);
    EXPECT_DOUBLE_EQ(e->visualShape->newHeight(), 100);
    auto text = std::make_shared<ElementProperties>(ElementProperties::TYPE_TEXT, "t");
    DrawImage t(text);
    for (const char* side : {"tn", "rn", "ln", "bn"}) EXPECT_FALSE(t.visualShape->handle(side)->visible()) << side;
    for (const char* corner : {"tln", "trn", "brn", "bln"}) EXPECT_TRUE(t.visualShape->handle(corner)->visible());
}

TEST_F(Edit, RotateHandleTurnsOnlyAfterMovingInBothAxes) {
    auto e = box();
    auto other = box();
    auto& selection = MultipleSelectionController::instance();
    selection.addElement(e.get());
    selection.addElement(other.get());
    pointerAt(*e, 10, 0);
    e->visualShape->pressHandle("ron");
    pointerAt(*e, 20, 0); // moved in x only
    loop.runFrames(1);
    EXPECT_EQ(e->visualShape->newRotation(), 0);
    pointerAt(*e, 30, 30); // both: turning starts from the next frame
    loop.runFrames(1);
    EXPECT_EQ(e->visualShape->newRotation(), 0);
    // The angle is that of the pointer seen from the centre, with y running down, so straight
    // below is 90. It does not depend on where the press was.
    pointerAt(*e, 0, 20); // 90: below the centre
    loop.runFrames(1);
    EXPECT_NEAR(e->visualShape->newRotation(), 90, 1e-9);
    EXPECT_NEAR(e->properties->rotation, 90, 1e-9);
    EXPECT_NEAR(other->properties->rotation, 90, 1e-9); // the other selected element turns with it
    DrawGlobals::mouseButtonDown = false;
    loop.runFrames(1);
    EXPECT_EQ(MementoManager::instance().entries().size(), 1u);
    EXPECT_TRUE(std::holds_alternative<MementoMultiDrawImageVO>(MementoManager::instance().entries()[0].record));
}

// Taken literally this would give the frame no size, and a scale of 0 could not be dragged back up
// by a factor. The frame keeps its last size instead.
TEST_F(Edit, CornerDraggedOntoTheCentreChangesNothing) {
    auto e = box();
    gesture(*e, "tln", {{-100, -50}, {0, 0}});
    EXPECT_DOUBLE_EQ(e->visualShape->newWidth(), 200);
    EXPECT_DOUBLE_EQ(e->visualShape->newHeight(), 100);
    EXPECT_DOUBLE_EQ(e->properties->scales.x, 1);
}

TEST_F(Edit, FrameChangeOnAnEmptyScaleBoxKeepsTheScales) {
    auto r = drawing("<g/>");
    r->scales = pv::Point(1.5, 2);
    auto e = element(r);
    ASSERT_TRUE(prepare(*e)); // an empty picture: the scale box has no size
    e->visualShape->showShape(50, 40, 10);
    // Scales come from frame size over scale box size, and with an empty box there is nothing to
    // divide by. The old scales stay, while the rotation, which needs no size, is still taken
    // over.
    e->changedShape();
    EXPECT_EQ(r->scales, pv::Point(1.5, 2));
    EXPECT_EQ(r->rotation, 10);
}

TEST_F(Edit, DragMovesAndRecordsOnlyWhenItMoved) {
    auto e = box();
    canvas.changes = 0;
    e->properties->changes = false;
    // The element is held 10 and 5 away from its centre and keeps that distance, so a pointer at
    // (460, 325) puts it at (450, 320). The undo entry holds the start, (400, 300).
    stage->setPointer({410, 305});
    e->startDrag();
    stage->setPointer({460, 325});
    loop.runFrames(1);
    EXPECT_EQ(e->x(), 450);
    EXPECT_EQ(e->properties->currentPos, pv::Point(450, 320));
    EXPECT_GT(canvas.changes, 0);
    int stopped = 0;
    auto l = e->addEventListener(DrawImage::DRAGGING_STOPPED, [&](pv::Event&) { ++stopped; });
    DrawGlobals::mouseButtonDown = true; // the release reaches the canvas before the pointer state clears
    e->stopDrag();
    EXPECT_EQ(stopped, 1);
    ASSERT_EQ(MementoManager::instance().entries().size(), 1u);
    const auto vo = std::get<MementoDrawImageVO>(MementoManager::instance().entries()[0].record);
    EXPECT_EQ(vo.objX, 400);
    EXPECT_EQ(vo.objY, 300);
    // A tap without movement makes neither.
    DrawGlobals::mouseButtonDown = false;
    e->startDrag();
    DrawGlobals::mouseButtonDown = true;
    e->stopDrag();
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(MementoManager::instance().entries().size(), 1u);
}

TEST_F(Edit, SelectingAppliesPlacementWithoutMarkingTheProject) {
    auto e = box();
    canvas.changes = 0;
    // Selecting runs the same placement code as an edit, giving a left edge of 400 - 200 / 2 =
    // 300, but must not mark the project as changed.
    canvas.selecting = true;
    e->setAllowEditing(true);
    EXPECT_EQ(canvas.changes, 0);
    EXPECT_TRUE(e->multipleEdit);
    EXPECT_EQ(e->trueWidth(), 200);
    EXPECT_EQ(e->trueX(), 300);
    e->setAllowEditing(false);
    EXPECT_FALSE(e->multipleEdit);
}

TEST(MementoManager, SaveDropsEntriesBeyondThePosition) {
    auto& m = MementoManager::instance();
    m.clear();
    for (uint32_t id : {1u, 2u, 3u}) m.saveAction(MementoDrawImageVO{id}, MementoActivities::DI_MOVEMENT, "x");
    // The position counts the entries in force. At 1 only the first is kept, so the next save
    // drops the second and third, goes in behind the first and moves the position to 2.
    m.setPosition(1);
    m.saveAction(MementoDrawImageVO{9}, MementoActivities::DI_RESIZE, "x");
    ASSERT_EQ(m.entries().size(), 2u);
    EXPECT_EQ(std::get<MementoDrawImageVO>(m.entries()[1].record).elementID, 9u);
    EXPECT_EQ(m.position(), 2u);
    m.clear();
}

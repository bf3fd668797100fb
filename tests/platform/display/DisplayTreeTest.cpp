/*
 * Checks child lists, event flow, transforms, sizes, masks, the stage, and clips that play frame
 * by frame. Adding a child links it to its parent and, below a stage, sends lifecycle events
 * through the subtree; a point passes through an object's own transform and then its parent's.
 * Objects are held by shared pointers, while parents, stages and event targets are compared as
 * plain addresses. Tests that depend on frames create a ManualClock and an EventLoop before the
 * objects and step them with runFrames().
 */
#include "platform/core/EventLoop.h"
#include "platform/display/Bitmap.h"
#include "platform/display/FrameClip.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace pv;

namespace {
// Gives tests a shape with real content, since an empty one has no size to measure or scale. The
// offset is part of the drawing and does not move the shape's own x and y.
std::shared_ptr<Shape> box(double x, double y, double w, double h, double alpha = 1) {
    auto s = Shape::create();
    s->graphics().beginFill(0xFF0000, alpha);
    s->graphics().drawRect(x, y, w, h);
    s->graphics().endFill();
    return s;
}
} // namespace

TEST(DisplayTree, ChildOrderOperations) {
    auto c = Sprite::create();
    auto a = Shape::create(), b = Shape::create(), d = Shape::create();
    a->setName("a");
    b->setName("b");
    d->setName("d");
    c->addChild(a);
    c->addChild(b);
    c->addChildAt(d, 0);
    // Inserting at 0 pushed the others up, so the order is now d, a, b.
    EXPECT_EQ(c->getChildIndex(d.get()), 0);
    EXPECT_EQ(c->getChildByName("b"), b);
    // Only the two named children trade places: a, d, b.
    c->swapChildren(a.get(), d.get());
    EXPECT_EQ(c->getChildAt(0), a);
    // The index is the final position: a leaves the front and the order becomes d, b, a.
    c->setChildIndex(a.get(), 2);
    EXPECT_EQ(c->getChildAt(2), a);
    c->addChild(d); // re-adding moves to the top
    EXPECT_EQ(c->getChildAt(2), d);
    EXPECT_EQ(c->numChildren(), 3);
    // With three children, index 9 is past the end and throws instead of being clamped.
    EXPECT_THROW(c->addChildAt(Shape::create(), 9), std::out_of_range);
    EXPECT_EQ(c->removeChild(b.get()), b);
    EXPECT_EQ(b->parent(), nullptr);
    // Removing something that is not a child returns null and does not throw.
    EXPECT_EQ(c->removeChild(b.get()), nullptr);
    c->removeChildren();
    EXPECT_EQ(c->numChildren(), 0);
}

TEST(DisplayTree, AddingToOneselfOrADescendantThrows) {
    auto outer = Sprite::create(), inner = Sprite::create();
    outer->addChild(inner);
    // outer already holds inner, so this would close a ring, and a walk up the parents would never
    // end.
    EXPECT_THROW(inner->addChild(outer), std::invalid_argument);
    EXPECT_THROW(outer->addChild(outer), std::invalid_argument);
}

TEST(DisplayTree, AddingElsewhereMovesTheChild) {
    auto p1 = Sprite::create(), p2 = Sprite::create();
    auto c = Shape::create();
    p1->addChild(c);
    // A child has one parent at a time, so adding it here also takes it out of p1.
    p2->addChild(c);
    EXPECT_EQ(p1->numChildren(), 0);
    EXPECT_EQ(c->parent(), p2.get());
}

TEST(DisplayTree, LifecycleEventsReachEveryDescendantAndCleanUpRuns) {
    Stage stage(100, 100);
    auto outer = Sprite::create();
    auto inner = Shape::create();
    outer->addChild(inner);
    std::vector<std::string> log;
    // Keeps the handles until the test ends; without it each listener would be unregistered
    // straight away.
    Connections keep;
    keep += outer->addEventListener(Event::ADDED_TO_STAGE, [&](Event&) { log.push_back("outer+"); });
    keep += inner->addEventListener(Event::ADDED_TO_STAGE, [&](Event&) { log.push_back("inner+"); });
    keep += inner->addEventListener(Event::REMOVED_FROM_STAGE, [&](Event&) { log.push_back("inner-"); });
    keep += stage.addEventListener(Event::ADDED, [&](Event& e) {
        // The stage is the one listening, but target still names the object that was added.
        if (e.target() == outer.get()) log.push_back("added bubbled");
    });
    stage.addChild(outer);
    // ADDED comes before ADDED_TO_STAGE, and the parent hears the latter before its child.
    EXPECT_EQ(log, (std::vector<std::string>{"added bubbled", "outer+", "inner+"}));
    EXPECT_EQ(inner->stage(), &stage);
    log.clear();
    stage.removeChild(outer.get());
    // inner was not removed itself, only its parent was, yet it hears that it left the stage.
    EXPECT_EQ(log, (std::vector<std::string>{"inner-"}));
    EXPECT_EQ(inner->stage(), nullptr);
}

TEST(DisplayTree, EventsCaptureTargetBubble) {
    auto top = Sprite::create(), mid = Sprite::create(), leaf = Sprite::create();
    top->addChild(mid);
    mid->addChild(leaf);
    std::vector<std::string> order;
    Connections keep;
    // The final true registers for the capture phase, on the way down to the target.
    keep += top->addEventListener("ping", [&](Event& e) { order.push_back("top-capture" + std::to_string(int(e.phase()))); }, 0, true);
    keep += mid->addEventListener("ping", [&](Event&) { order.push_back("mid-capture"); }, 0, true);
    keep += leaf->addEventListener("ping", [&](Event& e) { order.push_back(e.phase() == Event::Phase::AtTarget ? "leaf" : "?"); });
    keep += mid->addEventListener("ping", [&](Event& e) {
        order.push_back("mid-bubble");
        EXPECT_EQ(e.target(), leaf.get());
        EXPECT_EQ(e.currentTarget(), mid.get());
        // Ends the climb at mid, so top-bubble is not recorded.
        e.stopPropagation();
    });
    keep += top->addEventListener("ping", [&](Event&) { order.push_back("top-bubble"); });
    leaf->dispatchEvent(Event("ping", true));
    // Capture runs from the top down, then the target, then bubbling from the target's parent
    // upwards. The 1 is the numeric value of the capture phase.
    EXPECT_EQ(order, (std::vector<std::string>{"top-capture1", "mid-capture", "leaf", "mid-bubble"}));
    order.clear();
    leaf->dispatchEvent(Event("ping", false)); // no bubbling
    // An event that does not bubble still goes through the capture listeners of its ancestors.
    EXPECT_EQ(order, (std::vector<std::string>{"top-capture1", "mid-capture", "leaf"}));
}

TEST(DisplayTree, EnterFrameRunsOnOrOffTheDisplayAndStopsWhenRemoved) {
    ManualClock clock;
    EventLoop loop(clock);
    auto s = Shape::create();
    int n = 0;
    {
        // The shape has no parent or stage; the frames reach it from the running loop, for as long
        // as this handle lives.
        Connection c = s->addEventListener(Event::ENTER_FRAME, [&](Event&) { ++n; });
        loop.runFrames(3);
        EXPECT_EQ(n, 3);
    }
    loop.runFrames(2);
    EXPECT_EQ(n, 3);
}

TEST(DisplayTree, TransformPropertiesComposeScaleRotateTranslate) {
    auto s = box(0, 0, 10, 10);
    s->setScaleX(2);
    s->setRotation(90);
    s->setX(100);
    // Local (10, 0): scaled to (20, 0), turned clockwise to (0, 20), moved to (100, 20).
    Point p = s->localToGlobal({10, 0});
    EXPECT_NEAR(p.x, 100, 1e-9);
    EXPECT_NEAR(p.y, 20, 1e-9);
    Point back = s->globalToLocal(p);
    EXPECT_NEAR(back.x, 10, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
    EXPECT_DOUBLE_EQ(s->scaleX(), 2);
    EXPECT_DOUBLE_EQ(s->rotation(), 90);
    // A mirrored x axis gives the same matrix as a half turn with y flipped, so the sign cannot be
    // recovered from the matrix alone.
    s->setScaleX(-1); // a flip reads back as set
    EXPECT_DOUBLE_EQ(s->scaleX(), -1);
}

TEST(DisplayTree, ParentTransformAppliesAfterTheChilds) {
    auto parent = Sprite::create();
    parent->setScaleX(2);
    parent->setX(50);
    auto child = box(0, 0, 10, 10);
    child->setX(5);
    parent->addChild(child);
    // child local 0 -> parent 5 -> top 2*5+50 = 60 (a wrong order gives 55 or 110).
    EXPECT_NEAR(child->localToGlobal({0, 0}).x, 60, 1e-9);
    // Null asks for the outermost coordinates, where the parent doubles the width to 20. Measured
    // in the parent, only the child's own x of 5 applies.
    EXPECT_EQ(child->getBounds(nullptr), Rectangle(60, 0, 20, 10));
    EXPECT_EQ(child->getBounds(parent.get()), Rectangle(5, 0, 10, 10));
}

TEST(DisplayTree, SetMatrixDecomposes) {
    auto s = Shape::create();
    // Scaling comes before rotation, the order the properties stand for; an uneven scale after the
    // rotation would add a skew. Rotation is in radians here and reads back in degrees, pi / 6 as
    // 30.
    Matrix m = Matrix::scaling(2, 3).concatenated(Matrix::rotation(M_PI / 6));
    m.translate(4, 5);
    s->setMatrix(m);
    EXPECT_NEAR(s->scaleX(), 2, 1e-12);
    EXPECT_NEAR(s->scaleY(), 3, 1e-12);
    EXPECT_NEAR(s->rotation(), 30, 1e-9);
    EXPECT_DOUBLE_EQ(s->x(), 4);
}

TEST(DisplayTree, WidthAndHeightReadAndWrite) {
    auto s = box(0, 0, 100, 40);
    s->setRotation(90);
    // Width is measured on the box around the turned shape, so 100 by 40 reads as 40 by 100.
    EXPECT_NEAR(s->width(), 40, 1e-9);
    EXPECT_NEAR(s->height(), 100, 1e-9);
    auto t = box(0, 0, 100, 40);
    t->setWidth(50);
    // The setter works through the scale: 50 / 100 = 0.5 here, and 80 / 40 = 2 for the height.
    EXPECT_NEAR(t->scaleX(), 0.5, 1e-12);
    EXPECT_NEAR(t->width(), 50, 1e-9);
    t->setHeight(80);
    EXPECT_NEAR(t->scaleY(), 2, 1e-12);
    auto empty = Shape::create();
    // The content is 0 wide, so no factor could make it 10, and the scale is left at 1.
    empty->setWidth(10); // nothing to scale
    EXPECT_DOUBLE_EQ(empty->scaleX(), 1);
}

TEST(DisplayTree, AlphaIsTheColourTransformsMultiplier) {
    auto s = Shape::create();
    s->setAlpha(0.25);
    EXPECT_DOUBLE_EQ(s->colorTransform().alphaMultiplier, 0.25);
    ColorTransform ct;
    ct.alphaMultiplier = 0.5;
    // Alpha and the colour transform share one value, so this replaces the 0.25 set above.
    s->setColorTransform(ct);
    EXPECT_DOUBLE_EQ(s->alpha(), 0.5);
}

TEST(DisplayTree, StageFocusAndResize) {
    Stage stage(100, 50);
    int resized = 0;
    Connection c = stage.addEventListener(Event::RESIZE, [&](Event&) { ++resized; });
    // Setting the size it already has sends no RESIZE; only the change to 200 counts.
    stage.setSize(100, 50);
    stage.setSize(200, 50);
    EXPECT_EQ(resized, 1);
    auto s = Sprite::create();
    stage.addChild(s);
    stage.setFocus(s.get());
    EXPECT_EQ(stage.focus(), s.get());
    // Focus has to be given up here, or the stage would go on pointing at an object that may be
    // destroyed.
    stage.removeChild(s.get());
    EXPECT_EQ(stage.focus(), nullptr); // left the stage
}

TEST(DisplayTree, MousePositionInLocalCoordinates) {
    Stage stage(100, 100);
    auto s = Sprite::create();
    s->setX(10);
    s->setScaleX(2);
    stage.addChild(s);
    stage.setPointer({30, 40});
    // The pointer goes back through the transform: (30 - 10) / 2 = 10. y has neither offset nor
    // scale and stays 40.
    EXPECT_DOUBLE_EQ(s->mouseX(), 10);
    EXPECT_DOUBLE_EQ(s->mouseY(), 40);
    // An object on no stage has no pointer position to convert and reads 0.
    EXPECT_DOUBLE_EQ(Sprite::create()->mouseX(), 0);
}

TEST(FrameClip, PlaysLoopsAndSignalsTheEnd) {
    ManualClock clock;
    EventLoop loop(clock);
    std::vector<int> drawn;
    // Also runs for frame 1 during create(), which is why the record below starts with 1.
    auto clip = FrameClip::create(3, [&](FrameClip&, int f) { drawn.push_back(f); });
    int ends = 0;
    Connection c = clip->addEventListener(FrameClip::FRAMES_END, [&](Event&) { ++ends; });
    clip->play();
    loop.runFrames(2);
    EXPECT_EQ(clip->currentFrame(), 3);
    // The event comes on reaching frame 3, two steps from frame 1, and not on the jump back to the
    // start.
    EXPECT_EQ(ends, 1);
    loop.runFrames(1);
    EXPECT_EQ(clip->currentFrame(), 1); // looped
    clip->stop();
    loop.runFrames(5);
    EXPECT_EQ(clip->currentFrame(), 1);
    EXPECT_EQ(drawn, (std::vector<int>{1, 2, 3, 1}));
}

TEST(FrameClip, GotoLabelsClampAndNoLoop) {
    ManualClock clock;
    EventLoop loop(clock);
    auto clip = FrameClip::create(100);
    clip->addLabel(10, "start");
    clip->gotoAndStop(500);
    // Frames are numbered from 1, and a number past the end is clamped to the last one.
    EXPECT_EQ(clip->currentFrame(), 100);
    clip->gotoAndStop("start");
    EXPECT_EQ(clip->currentFrame(), 10);
    clip->gotoAndStop(12);
    // A label holds beyond its own frame: 12 has none, so the one at 10 applies.
    EXPECT_EQ(clip->currentLabel(), "start");
    clip->gotoAndStop("nope"); // ignored
    EXPECT_EQ(clip->currentFrame(), 12);
    clip->setLooping(false);
    int script = 0;
    clip->addFrameScript(100, [&] { ++script; });
    clip->gotoAndPlay(98);
    // Two steps take it from 98 to 100, where it stops because looping is off. The other three
    // steps change nothing, so the script runs once.
    loop.runFrames(5);
    EXPECT_EQ(clip->currentFrame(), 100);
    EXPECT_FALSE(clip->isPlaying());
    EXPECT_EQ(script, 1);
    {
        testing_support::LogCapture log;
        // An unknown label is logged, and the clip neither moves nor starts playing.
        clip->gotoAndPlay("nope");
        EXPECT_TRUE(log.contains("unknown frame label 'nope'"));
    }
    EXPECT_EQ(clip->currentFrame(), 100);
    EXPECT_FALSE(clip->isPlaying());
    clip->gotoAndPlay("start");
    EXPECT_EQ(clip->currentFrame(), 10);
    EXPECT_TRUE(clip->isPlaying());
}

TEST(FrameClip, NamedInnerPartsAreChildren) {
    auto clip = FrameClip::create(2, [](FrameClip& c, int f) {
        // The callback runs again for later frames, so the part is made once and then found by
        // name. Without this check each drawn frame would add another book.
        if (!c.getChildByName("book")) {
            auto book = FrameClip::create(100);
            book->setName("book");
            c.addChild(book);
        }
        c.getChildByName("book")->setVisible(f == 1);
    });
    // create() has already drawn frame 1, so the part exists although no loop has run. The cast is
    // needed because children come back as their base type.
    auto book = std::dynamic_pointer_cast<FrameClip>(clip->getChildByName("book"));
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->totalFrames(), 100);
    clip->gotoAndStop(2);
    EXPECT_FALSE(book->visible());
}

TEST(DisplayTree, DestroyedObjectLeavesTheFramePump) {
    ManualClock clock;
    EventLoop loop(clock);
    int n = 0;
    Connection c;
    {
        auto s = Shape::create();
        c = s->addEventListener(Event::ENTER_FRAME, [&](Event&) { ++n; });
        loop.runFrames(1);
    }
    loop.runFrames(3); // the listener's handle outlives the object: nothing runs, nothing breaks
    EXPECT_EQ(n, 1);
    // By now the object is gone, so letting go of the handle must not reach into it.
    c.disconnect();
}

TEST(DisplayTree, MaskRules) {
    auto parent = Sprite::create();
    auto child = Shape::create();
    parent->addChild(child);
    // Refused masks are logged, not thrown, so the test needs the log to see the reason.
    testing_support::LogCapture log;
    child->setMask(parent); // an ancestor cannot mask
    EXPECT_EQ(child->mask(), nullptr);
    EXPECT_TRUE(log.contains("ancestor"));
    child->setMask(child); // nor the object itself
    EXPECT_EQ(child->mask(), nullptr);
    auto m = Shape::create();
    auto a = Shape::create(), b = Shape::create();
    a->setMask(m);
    b->setMask(m); // one mask masks one object at a time
    // Giving m to b took it away from a, and m's link back now names b.
    EXPECT_EQ(a->mask(), nullptr);
    EXPECT_EQ(m->maskedObject(), b.get());
    // Masks may not mask each other, directly or through children.
    m->setMask(b);
    // b is already masked by m, so each would need the other drawn first.
    EXPECT_EQ(m->mask(), nullptr);
    auto box = Sprite::create();
    auto inside = Shape::create();
    box->addChild(inside);
    auto outer = Shape::create();
    outer->setMask(box);
    // outer is masked by box, and box contains inside. Masking inside with outer would make the
    // chain come back to itself through a child.
    inside->setMask(outer);
    EXPECT_EQ(inside->mask(), nullptr);
    EXPECT_TRUE(log.contains("mask refused"));
    // Nor may a tree be added below its own mask.
    auto masked = Sprite::create();
    auto maskBox = Sprite::create();
    masked->setMask(maskBox);
    // The mask was legal when it was set; it is the later move that would close the ring, so
    // addChild has to check as well, and it throws where setMask only logs.
    EXPECT_THROW(maskBox->addChild(masked), std::invalid_argument);
}

namespace {

// A container that reports its own size and hears every removal.
class SizedBox : public Sprite {
public:
    // A fixed value with no content behind it, so a call through the base class shows whether this
    // override is reached.
    double width() const override { return 42; }
    void setWidth(double w) override { lastWidth = w; }
    std::shared_ptr<DisplayObject> removeChild(DisplayObject* child) override {
        ++removals;
        // The count is only an extra; without this call the child would stay in the list.
        return Sprite::removeChild(child);
    }
    // Negative until the setter runs, so a call that missed the override would show.
    double lastWidth = -1;
    int removals = 0;
};

TEST(DisplayTree, SizesAndRemovalAreVirtual) {
    auto box = std::make_shared<SizedBox>();
    DisplayObject& base = *box;
    EXPECT_DOUBLE_EQ(base.width(), 42);
    base.setWidth(7);
    EXPECT_DOUBLE_EQ(box->lastWidth, 7);
    auto child = Sprite::create();
    box->addChild(child);
    auto other = Sprite::create();
    other->addChild(child); // a move goes through the old parent's removal
    EXPECT_EQ(box->removals, 1);
    EXPECT_EQ(child->parent(), other.get());
}

TEST(DisplayTree, AWidthOfZeroCanBeSetBack) {
    auto s = Sprite::create();
    s->graphics().beginFill(0);
    s->graphics().drawRect(0, 0, 40, 20);
    s->setWidth(0);
    s->setHeight(0);
    EXPECT_DOUBLE_EQ(s->width(), 0);
    // The current width is 0, so no ratio to it can bring the size back. The scale has to come
    // from the drawn size: 80 / 40 = 2, and 10 / 20 = 0.5 for the height.
    s->setWidth(80);
    s->setHeight(10);
    EXPECT_DOUBLE_EQ(s->width(), 80);
    EXPECT_DOUBLE_EQ(s->height(), 10);
    s->setScaleX(-1); // a flip is kept
    s->setWidth(20);
    // The size gives 20 / 40 = 0.5 and the old sign is put back on it.
    EXPECT_DOUBLE_EQ(s->scaleX(), -0.5);
    s->setRotation(90); // rotated: by the ratio to the current size
    // Turned by 90 degrees, the width comes from the drawn height: 20 * 0.5 = 10. Asking for 20 is
    // a ratio of 2, which takes scaleX from -0.5 to -1.
    s->setWidth(s->width() * 2);
    EXPECT_NEAR(s->scaleX(), -1.0, 1e-12);
}

} // namespace

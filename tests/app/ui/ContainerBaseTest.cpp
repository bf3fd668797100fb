/*
 * Checks how a container places its aligned children, when it does so, and what it does with
 * unusable sizes and children that have gone. Adding an aligned child only schedules a layout
 * pass, so tests either advance the loop by 10 ms or call alignControls themselves. Setting a
 * width or height lays out immediately. A counting subclass shows how many passes really ran. The
 * last tests cover disabling a control and the kill hook that runs when clips leave the display.
 */
#include "UiFixture.h"
#include "app/ui/align/ContainerBase.h"
#include "app/ui/controls/ControlBase.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "platform/shell/MouseEvent.h"

namespace {

// Counts layout passes.
class CountingContainer : public ContainerBase {
public:
    // Being an override, this counts passes started by the timer and by size changes as well as
    // direct calls, then lets the real layout run.
    void alignControls() override {
        ++passes;
        ContainerBase::alignControls();
    }
    int passes = 0;
};

std::shared_ptr<pv::Sprite> box(double w, double h) { return ImageFunctions::createSpriteBox(w, h, 0x808080); }

// Setting the width and the height each runs a pass, so the counter is cleared last and tests
// start from 0.
std::shared_ptr<CountingContainer> sized(double w, double h) {
    auto c = std::make_shared<CountingContainer>();
    c->setWidth(w);
    c->setHeight(h);
    c->passes = 0;
    return c;
}

class ContainerBaseTest : public UiTest {};

// Bars take their height first and the full child gets the rest: 480 - 50 - 50 = 380. The bordered
// mode then takes 20 from every side, which gives x 20, y 50 + 20 = 70, width 640 - 40 = 600 and
// height 380 - 40 = 340.
TEST_F(ContainerBaseTest, BarsThenFullChildShareTheSpace) {
    for (const char* mode : {Alignment::ALIGN_FULL, Alignment::ALIGN_FULL_BORDER_20}) {
        auto c = sized(640, 480);
        auto top = box(50, 50), bottom = box(50, 50), full = box(10, 10);
        c->addChildAligned(top, Alignment::ALIGN_TOP);
        c->addChildAligned(bottom, Alignment::ALIGN_BOTTOM);
        c->addChildAligned(full, mode);
        loop.advance(10);
        EXPECT_DOUBLE_EQ(top->y(), 0);
        EXPECT_DOUBLE_EQ(bottom->y(), 430);
        EXPECT_DOUBLE_EQ(top->width(), 640);
        EXPECT_DOUBLE_EQ(bottom->width(), 640);
        // Building a std::string makes this compare the text, not the addresses of two character
        // pointers.
        bool border = std::string(mode) == Alignment::ALIGN_FULL_BORDER_20;
        EXPECT_DOUBLE_EQ(full->x(), border ? 20 : 0) << mode;
        EXPECT_DOUBLE_EQ(full->y(), border ? 70 : 50) << mode;
        EXPECT_DOUBLE_EQ(full->width(), border ? 600 : 640) << mode;
        EXPECT_DOUBLE_EQ(full->height(), border ? 340 : 380) << mode;
    }
}

TEST_F(ContainerBaseTest, RowsAndColumnsFollowTheOrderOfAddition) {
    auto c = sized(400, 300);
    auto r1 = box(50, 50), r2 = box(50, 50), r3 = box(50, 50);
    auto l1 = box(30, 10), v1 = box(20, 40), l2 = box(30, 10);
    auto t1 = box(10, 25), h1 = box(60, 15), t2 = box(10, 25);
    auto centre = box(100, 50);
    for (auto& [child, mode] : std::vector<std::pair<std::shared_ptr<pv::Sprite>, const char*>>{
             {r1, Alignment::ALIGN_RIGHT}, {r2, Alignment::ALIGN_RIGHT}, {r3, Alignment::ALIGN_RIGHT},
             {l1, Alignment::ALIGN_LEFT},   {v1, Alignment::ALIGN_VERT_CENTER}, {l2, Alignment::ALIGN_LEFT},
             {t1, Alignment::ALIGN_TOP},    {h1, Alignment::ALIGN_HORIZ_CENTER}, {t2, Alignment::ALIGN_TOP},
             {centre, Alignment::ALIGN_CENTER}})
        c->addChildAligned(child, mode);
    loop.advance(10);
    EXPECT_DOUBLE_EQ(r1->x(), 350);
    EXPECT_DOUBLE_EQ(r2->x(), 300);
    EXPECT_DOUBLE_EQ(r3->x(), 250);
    // Left offsets are shared by left and vertical-centre children.
    EXPECT_DOUBLE_EQ(l1->x(), 0);
    // Centred across the height, (300 - 40) / 2 = 130, yet its width of 20 still counts in the
    // row: l2 starts at 30 + 20 = 50.
    EXPECT_DOUBLE_EQ(v1->y(), 130);
    EXPECT_DOUBLE_EQ(l2->x(), 50);
    // Top offsets by top and horizontal-centre children; tops are stretched.
    EXPECT_DOUBLE_EQ(t1->y(), 0);
    // Centred as (400 - 60) / 2 = 170, while its height of 15 pushes t2 down to 25 + 15 = 40.
    EXPECT_DOUBLE_EQ(h1->x(), 170);
    EXPECT_DOUBLE_EQ(t2->y(), 40);
    EXPECT_DOUBLE_EQ(t2->width(), 400);
    // A centred child ignores the offsets used up by rows and columns: (400 - 100) / 2 = 150 and
    // (300 - 50) / 2 = 125.
    EXPECT_DOUBLE_EQ(centre->x(), 150);
    EXPECT_DOUBLE_EQ(centre->y(), 125);
}

TEST_F(ContainerBaseTest, SpacerAndFullBordersAndFullScreen) {
    auto c = sized(200, 100);
    auto a = box(20, 30), b = box(20, 30);
    // The extra true puts a gap of 10 after this child, so the next one starts at 30 + 10 = 40.
    c->addChildAligned(a, Alignment::ALIGN_TOP, true);
    c->addChildAligned(b, Alignment::ALIGN_TOP);
    auto bordered = box(10, 10);
    // In this mode the child's own position serves as its border on both sides: 200 - 2 * 15 = 170
    // and 100 - 2 * 15 = 70. The top children take nothing from it.
    bordered->setX(15);
    bordered->setY(15);
    c->addChildAligned(bordered, Alignment::ALIGN_FULL_BORDERS);
    auto screen = box(10, 10);
    c->addChildAligned(screen, Alignment::ALIGN_FULL_SCREEN);
    loop.advance(10);
    EXPECT_DOUBLE_EQ(b->y(), 40);
    EXPECT_DOUBLE_EQ(bordered->width(), 170);
    EXPECT_DOUBLE_EQ(bordered->height(), 70);
    EXPECT_DOUBLE_EQ(bordered->x(), 15);
    EXPECT_DOUBLE_EQ(screen->width(), 1024);
    EXPECT_DOUBLE_EQ(screen->height(), 768);
    // Without a usable screen size the child must keep its own, or it would be scaled down to
    // nothing.
    DrawGlobals::screenWidth = 0;
    auto untouched = box(10, 10);
    c->addChildAligned(untouched, Alignment::ALIGN_FULL_SCREEN);
    loop.advance(10);
    EXPECT_DOUBLE_EQ(untouched->width(), 10);
}

// Each addition restarts the delay. After the loop 1 ms has passed since the last one, 8 more make
// 9 with no pass yet, and the tenth brings the single pass for all ten children.
TEST_F(ContainerBaseTest, OneBurstIsOnePassTenMillisecondsAfterTheLast) {
    auto c = sized(100, 100);
    for (int i = 0; i < 10; ++i) {
        c->addChildAligned(box(5, 5), Alignment::ALIGN_LEFT);
        loop.advance(1);
    }
    loop.advance(8);
    EXPECT_EQ(c->passes, 0);
    loop.advance(1);
    EXPECT_EQ(c->passes, 1);
    loop.advance(100);
    EXPECT_EQ(c->passes, 1);
    // Even a child that asks for no alignment schedules a pass.
    c->addChildAligned(box(5, 5), Alignment::ALIGN_NONE);
    loop.advance(10);
    EXPECT_EQ(c->passes, 2);
    c->setWidth(100); // the same value still lays out
    EXPECT_EQ(c->passes, 3);
    auto empty = sized(10, 10);
    empty->alignControls();
    EXPECT_EQ(empty->passes, 1);
}

// The size is the one given, not measured from the children, so a box of 500 leaves the width at
// 0. NaN, infinity and negatives are logged and dropped, keeping the last good value; the height
// never got one and stays 0.
TEST_F(ContainerBaseTest, ReportsItsGivenSizeAndKeepsItOnBadValues) {
    auto c = std::make_shared<ContainerBase>();
    c->addChild(box(500, 500));
    EXPECT_DOUBLE_EQ(c->width(), 0);
    c->setWidth(120);
    for (double bad : {double(NAN), double(INFINITY), -5.0}) {
        c->setWidth(bad);
        c->setHeight(bad);
    }
    EXPECT_DOUBLE_EQ(c->width(), 120);
    EXPECT_DOUBLE_EQ(c->height(), 0);
    EXPECT_TRUE(logHas("ignored width"));
}

TEST_F(ContainerBaseTest, RemovalLeavesAGapUntilTheNextPass) {
    auto c = sized(300, 50);
    auto a = box(50, 50), b = box(50, 50);
    c->addChildAligned(a, Alignment::ALIGN_LEFT);
    c->addChildAligned(b, Alignment::ALIGN_LEFT);
    loop.advance(10);
    // Removal alone doesn't move the neighbours; b stays at 50 until a pass runs.
    c->removeChild(a.get());
    EXPECT_DOUBLE_EQ(b->x(), 50);
    c->alignControls();
    EXPECT_DOUBLE_EQ(b->x(), 0);
    c->removeChildAt(0);
    EXPECT_TRUE(c->layoutList().empty());
    // Removing what is not in the list removes it from the display only.
    auto plain = box(5, 5);
    c->addChild(plain);
    EXPECT_EQ(c->removeChild(plain.get()), plain);
}

TEST_F(ContainerBaseTest, AChildMovedOrFreedIsNoLongerPlaced) {
    auto first = sized(300, 50), second = sized(300, 50);
    auto moved = box(50, 50), other = box(50, 50);
    first->addChildAligned(moved, Alignment::ALIGN_LEFT);
    first->addChildAligned(other, Alignment::ALIGN_LEFT);
    // The new parent owns the position from here on. The first container must skip the child in
    // its next pass, or it would drag it from 200 back to 0, and must leave no room for it either.
    second->addChildPos(moved, 200, 0);
    first->alignControls();
    EXPECT_DOUBLE_EQ(moved->x(), 200);
    EXPECT_DOUBLE_EQ(other->x(), 0);
    // A child removed behind the container's back and freed.
    first->pv::DisplayObjectContainer::removeChildren();
    other.reset();
    first->alignControls();
    EXPECT_TRUE(first->layoutList().empty());
}

// The bars need 100 but only 60 is there, so the remaining -40 becomes 0 instead of a negative,
// mirrored scale. A height of 0 must not be final: at 200 the child grows back to 100.
TEST_F(ContainerBaseTest, FullChildInATooSmallContainerGetsNoNegativeSize) {
    auto c = sized(100, 60);
    auto top = box(10, 50), bottom = box(10, 50), full = box(10, 10);
    c->addChildAligned(top, Alignment::ALIGN_TOP);
    c->addChildAligned(bottom, Alignment::ALIGN_BOTTOM);
    c->addChildAligned(full, Alignment::ALIGN_FULL);
    c->alignControls();
    EXPECT_DOUBLE_EQ(full->height(), 0);
    EXPECT_GE(full->scaleY(), 0);
    c->setHeight(200);
    EXPECT_DOUBLE_EQ(full->height(), 100);
    auto inner = sized(10, 10);
    c->addChildAligned(inner, Alignment::ALIGN_FULL_BORDER_20);
    // The sum is 30 - 40 = -10. A nested container ignores negative widths and would stay at 10,
    // so the value has to be raised to 0 before it is passed on.
    c->setWidth(30);
    EXPECT_DOUBLE_EQ(inner->width(), 0);
}

// The listener sits on a child, so disabling must block input for everything inside the control,
// not just for the control itself.
TEST_F(ContainerBaseTest, DisabledControlIgnoresPresses) {
    auto control = std::make_shared<ControlBase>();
    auto face = box(100, 100);
    control->addChild(face);
    stage().addChild(control);
    int presses = 0;
    auto conn = face->addEventListener(pv::MouseEvent::MOUSE_DOWN, [&](pv::Event&) { ++presses; });
    control->setEnabled(false);
    pressAt({50, 50});
    EXPECT_EQ(presses, 0);
    EXPECT_DOUBLE_EQ(control->alpha(), 0.33);
    control->setEnabled(true);
    pressAt({50, 50});
    EXPECT_EQ(presses, 1);
    EXPECT_DOUBLE_EQ(control->alpha(), 1);
}

} // namespace

namespace {

// Counts kill() calls through a reference, so the counter must outlive the clips; the test
// declares it before them.
class Killed : public BookClip {
public:
    explicit Killed(int& count) : count_(count) {}

protected:
    void kill() override { ++count_; }

private:
    int& count_;
};

TEST_F(ContainerBaseTest, KillRunsForEveryClipLeavingTheDisplay) {
    int kills = 0;
    auto outer = std::make_shared<Killed>(kills);
    auto inner = std::make_shared<Killed>(kills);
    outer->addChild(inner);
    auto offStage = std::make_shared<Killed>(kills);
    offStage->addChild(std::make_shared<Killed>(kills));
    offStage->removeChildAt(0); // never on the display: nothing to release
    EXPECT_EQ(kills, 0);
    stage().addChild(outer);
    // Only the outer clip is removed, yet the nested one leaves the display with it, hence two
    // calls.
    stage().removeChild(outer.get());
    EXPECT_EQ(kills, 2);
}

} // namespace

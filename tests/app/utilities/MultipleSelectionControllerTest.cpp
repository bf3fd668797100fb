/*
 * Checks that the selection controller holds an element once and passes rotate, scale, skew and
 * move on to the selected elements except the one named as leader. The controller is a single
 * shared instance, so the fixture empties it before and after each test. The second test is one
 * running sequence: each step starts from the scales and positions the previous step left, so
 * reordering steps changes the expected numbers.
 */
#include "../drawing/ElementHarness.h"

#include "app/drawing/DrawingVisualShape.h"
#include "app/utilities/MultipleSelectionController.h"

namespace {

struct Selection : ::testing::Test, ElementHarness {
    MultipleSelectionController& msc = MultipleSelectionController::instance();
    Selection() { msc.removeAll(); }
    ~Selection() override { msc.removeAll(); }
    // Builds an element of the given kind at a position. The ID is taken from x, so elements in
    // one test need different x values to get different IDs. Only drawings go through prepare, and
    // the kind is compared as a std::string to match the text rather than the pointer.
    std::shared_ptr<DrawImage> prepared(const char* kind, pv::Point at) {
        auto r = drawing("<rect x=\"0\" y=\"0\" width=\"95\" height=\"45\" fill=\"red\"/>");
        r->elementType = kind;
        r->currentPos = at;
        r->elementID = uint32_t(at.x);
        auto e = element(r);
        if (kind == std::string(ElementProperties::TYPE_DRAWING)) {
            EXPECT_TRUE(prepare(*e));
        }
        e->reflectSizeAndPos();
        return e;
    }
};

} // namespace

TEST_F(Selection, AddsOnceAndClearsTheCutFlag) {
    auto a = prepared(ElementProperties::TYPE_DRAWING, {10, 10});
    msc.addElement(a.get());
    msc.addElement(a.get());
    EXPECT_EQ(msc.totalElements(), 1);
    EXPECT_TRUE(msc.checkIfElementIsSelected(a.get()));
    msc.isCutOrCopyAction = true;
    msc.removeAll();
    EXPECT_EQ(msc.totalElements(), 0);
    EXPECT_FALSE(msc.isCutOrCopyAction);
}

TEST_F(Selection, PassesChangesToEveryElementButTheLeader) {
    auto leader = prepared(ElementProperties::TYPE_DRAWING, {10, 10});
    auto other = prepared(ElementProperties::TYPE_DRAWING, {200, 100});
    auto text = prepared(ElementProperties::TYPE_TEXT, {300, 100});
    // The order of adding fixes the list indexes used below: leader 0, other 1, text 2.
    for (auto* e : {leader.get(), other.get(), text.get()}) msc.addElement(e);

    msc.rotate(30, leader.get());
    EXPECT_EQ(leader->properties->rotation, 0);
    EXPECT_EQ(other->properties->rotation, 30);

    other->properties->scales = pv::Point(1, 1);
    // The amounts are added to the scales: x is 1 + 0.5 = 1.5, y is 1 - 1.5 = -0.5, which is
    // stored as 0.5.
    msc.scale(0.5, -1.5, leader.get());
    EXPECT_EQ(other->properties->scales, pv::Point(1.5, 0.5)); // a negative result made positive
    EXPECT_EQ(other->properties->rotation, other->visualShape->newRotation());

    const double before = text->properties->scales.x;
    // Skewing multiplies: 1.5 * 2 = 3 for the width here, and 0.5 * 2 = 1 for the height below.
    msc.skewW(2, leader.get());
    EXPECT_DOUBLE_EQ(other->properties->scales.x, 3);
    EXPECT_EQ(text->properties->scales.x, before); // texts keep their aspect
    msc.skewH(2, leader.get());
    EXPECT_DOUBLE_EQ(other->properties->scales.y, 1);

    // Records the starting points that move is measured from: 200 + 5 = 205 and 100 - 5 = 95.
    msc.setInitPosition(leader.get());
    msc.move(5, -5, leader.get());
    EXPECT_EQ(other->properties->currentPos, pv::Point(205, 95));
    EXPECT_EQ(leader->properties->currentPos, pv::Point(10, 10));

    // The leader is in the saved lists too, hence three entries. The move list reports the start,
    // x 200, while the resize list reports the current x, 205.
    const auto moves = msc.saveLastMove();
    ASSERT_EQ(moves.list.size(), 3u);
    EXPECT_EQ(moves.list[1].objX, 200); // where the drag started
    const auto sizes = msc.saveLastResize();
    EXPECT_EQ(sizes.list[1].objScaleX, 3);
    EXPECT_EQ(sizes.list[1].objX, 205);
    EXPECT_EQ(sizes.list[1].objRotation, other->properties->rotation);
}

/*
 * Checks the geometry helpers on their own, without a viewer: transform lists become matrices,
 * view boxes become fitting matrices, and ellipses or point lists become paths. Matrices are
 * mostly judged by where they send a point, so a wrong order of factors shows up as a wrong
 * position. Malformed input has a fixed outcome too: an identity transform, an empty optional or
 * NaN, depending on the helper.
 */
#include "app/svg/utils/ShapePaths.h"
#include "app/svg/utils/TransformList.h"
#include "app/svg/utils/ViewBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void expectPoint(const pv::Matrix& m, pv::Point in, pv::Point out, const std::string& what) {
    pv::Point p = m.transformPoint(in);
    EXPECT_NEAR(p.x, out.x, 1e-9) << what;
    EXPECT_NEAR(p.y, out.y, 1e-9) << what;
}

// The item written last acts on the point first: "translate(10) scale(2)" takes (1,1) to (2,2) and
// then (12,2), while the reverse order goes through (11,1) to (22,2). Items with a wrong number of
// values, an unknown name or a unit leave the point where it was.
TEST(TransformListTest, ItemsApplyRightToLeft) {
    struct Case {
        std::string text;
        pv::Point in, out;
    };
    const Case cases[] = {
        {"translate(10) scale(2)", {1, 1}, {12, 2}},
        {"scale(2) translate(10)", {1, 1}, {22, 2}},
        {"rotate(90 10 10)", {20, 10}, {10, 20}},
        {"rotate(90)", {1, 0}, {0, 1}},
        {"matrix(1 0 0 1 5)", {1, 1}, {1, 1}},          // five values: identity
        {"matrix(2,0,0,3,5,7)", {1, 1}, {7, 10}},
        {"translate(1,2)", {0, 0}, {1, 2}},
        {"translate(1 2)", {0, 0}, {1, 2}},
        {"translate( 1 ,, 2 )", {0, 0}, {1, 2}},
        {"scale(2,3)", {1, 1}, {2, 3}},
        {"skewX(45)", {0, 1}, {1, 1}},
        {"skewY(45)", {1, 0}, {1, 1}},
        {"Translate(5)", {0, 0}, {0, 0}},              // names are case-sensitive
        {"translate(1 2 3)", {0, 0}, {0, 0}},
        {"translate(5px)", {0, 0}, {0, 0}},             // a unit is not a number
        {"translate(10)scale(2)", {1, 1}, {12, 2}},     // touching items are still split
        {"translate(10),scale(2)", {1, 1}, {12, 2}},
        {"translate(10", {1, 1}, {1, 1}},               // unterminated
        {"", {3, 4}, {3, 4}},
    };
    for (const auto& c : cases) expectPoint(TransformList::parse(c.text), c.in, c.out, c.text);
}

TEST(ViewBoxTest, FitsByAlignment) {
    auto box = ViewBox::parse("0 0 100 50");
    ASSERT_TRUE(box);
    // Meet takes the smaller of 200 / 100 and 200 / 50, so the scale is 2 and the 100 left over in
    // height is split into 50 above and 50 below.
    pv::Matrix meet = box->fit("xMidYMid meet", 200, 200);
    expectPoint(meet, {100, 50}, {200, 150}, "meet");
    expectPoint(meet, {0, 0}, {0, 50}, "meet origin");
    // Slice takes the larger ratio, 4, on both axes; xMin and yMin then need no shift.
    pv::Matrix slice = box->fit("xMinYMin slice", 200, 200);
    EXPECT_DOUBLE_EQ(slice.a, 4);
    EXPECT_DOUBLE_EQ(slice.d, 4);
    EXPECT_DOUBLE_EQ(slice.tx, 0);
    EXPECT_DOUBLE_EQ(slice.ty, 0);
    pv::Matrix none = box->fit("none", 200, 200);
    EXPECT_DOUBLE_EQ(none.a, 2);
    EXPECT_DOUBLE_EQ(none.d, 4);
    // Without a keyword the box is fitted as with meet: the scale is min(4, 2) = 2, and xMax puts
    // all the spare width, 400 - 200, on the left.
    pv::Matrix maxAlign = box->fit("xMaxYMax", 400, 100);
    expectPoint(maxAlign, {0, 0}, {200, 0}, "xMax");

    auto shifted = ViewBox::parse("10,20 10 10");
    ASSERT_TRUE(shifted);
    expectPoint(shifted->fit("xMidYMid meet", 100, 100), {10, 20}, {0, 0}, "box origin");

    EXPECT_FALSE(ViewBox::parse("0 0 100"));
    // A box without width is refused, since fitting divides by it.
    EXPECT_FALSE(ViewBox::parse("0 0 0 10"));
    EXPECT_FALSE(ViewBox::parse("0 0 a 10"));
}

TEST(ShapePathsTest, EllipsePathAndPoints) {
    VectorPath c = ShapePaths::ellipsePath(50, 50, 10, 10);
    EXPECT_EQ(c.commands.size(), 9u);
    EXPECT_EQ(c.data.size(), 34u);
    EXPECT_EQ(c.winding, "evenOdd");
    EXPECT_DOUBLE_EQ(c.data[0], 60);
    EXPECT_DOUBLE_EQ(c.data[1], 50);
    EXPECT_NEAR(c.data[2], 60, 1e-9);
    EXPECT_NEAR(c.data[3], 45.858, 1e-9);
    // The first curve ends at 45 degrees: 50 + 7.071 and 50 - 7.071, rounded to three decimals.
    EXPECT_NEAR(c.data[4], 57.071, 1e-9);
    EXPECT_NEAR(c.data[5], 42.929, 1e-9);
    EXPECT_DOUBLE_EQ(c.data[32], 60);
    EXPECT_DOUBLE_EQ(c.data[33], 50);

    EXPECT_EQ(ShapePaths::parsePoints(" 0,0  10 ,0,,10 10 "), (std::vector<double>{0, 0, 10, 0, 10, 10}));
    // A minus sign does not begin a new number, so "10-5" is one unreadable value and the result
    // has two entries, not three.
    auto bad = ShapePaths::parsePoints("5px 10-5");
    ASSERT_EQ(bad.size(), 2u);
    EXPECT_TRUE(std::isnan(bad[0]) && std::isnan(bad[1]));

    NodeBounds b;
    auto poly = ShapePaths::polyPath({0, 0, 10, 0, 10, 10}, true, b);
    ASSERT_TRUE(poly);
    EXPECT_EQ(poly->commands, (std::vector<int32_t>{1, 2, 2, 2}));
    // Closing repeats the first point, whose y is 0, instead of using a separate close command.
    EXPECT_EQ(poly->data.back(), 0);
    EXPECT_DOUBLE_EQ(b.xMax, 10);
    NodeBounds b2;
    EXPECT_EQ(ShapePaths::polyPath({0, 0, 10, 0, 10, 10}, false, b2)->commands, (std::vector<int32_t>{1, 2, 2}));
    // An odd count of coordinates or an empty list gives no path at all, whether closed or not.
    EXPECT_FALSE(ShapePaths::polyPath({0, 0, 10}, false, b2));
    EXPECT_FALSE(ShapePaths::polyPath({}, true, b2));
}

} // namespace

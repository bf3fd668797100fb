/*
 * Checks how captured paths are joined into one command list. The numbers of all paths are
 * appended to a single array, while line widths and path-start marks run parallel to the commands,
 * so these lists must keep equal lengths even when a path is skipped or cut short.
 */
#include "app/drawing/TidyCommand.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

CapturedPath path(double width, std::initializer_list<int32_t> cmds) {
    CapturedPath p;
    p.width = width;
    // Each command moves v on by 10, so the coordinates differ from command to command and a
    // swapped or lost number shows up: {1, 3, 2} gives 0 1, then 10 11 12 13, then 20 21.
    double v = 0;
    for (int32_t c : cmds) {
        if (c == VectorPath::MOVE_TO) p.path.moveTo(v, v + 1);
        if (c == VectorPath::LINE_TO) p.path.lineTo(v, v + 1);
        if (c == VectorPath::CURVE_TO) p.path.curveTo(v, v + 1, v + 2, v + 3);
        v += 10;
    }
    return p;
}

} // namespace

TEST(TidyCommand, NewListIsEmptyWithScaleOne) {
    TidyCommand t = TidyCommand::createTidyCommand({}, false);
    EXPECT_EQ(t.commandCount(), 0u);
    // Passing false counts the stroked commands alone; the default counts all of them.
    EXPECT_EQ(t.commandCount(false), 0u);
    EXPECT_EQ(t.theScale, 1);
    EXPECT_TRUE(t.data.empty());
}

TEST(TidyCommand, AppendsPathsInCaptureOrderWithWidthsMarksAndPoints) {
    // Capture order, not document order: the second path comes first here.
    std::vector<CapturedPath> paths{path(2, {1, 3, 2}), path(0.5, {1, 2})};
    TidyCommand t = TidyCommand::createTidyCommand(paths, false);
    EXPECT_EQ(t.commands, (std::vector<int32_t>{1, 3, 2, 1, 2}));
    EXPECT_EQ(t.line_width, (std::vector<double>{2, 2, 2, 0.5, 0.5}));
    EXPECT_EQ(t.nodeChanges, (std::vector<bool>{true, false, false, true, false}));
    // Move, curve, line give 2 + 4 + 2 numbers, copied as captured.
    std::vector<double> expected = paths[0].path.data;
    expected.insert(expected.end(), paths[1].path.data.begin(), paths[1].path.data.end());
    EXPECT_EQ(t.data, expected);
    EXPECT_EQ(t.countCurves(), 1u);
}

TEST(TidyCommand, DetailDecidesWhetherUnstrokedPathsCount) {
    struct Case {
        double width;
        bool detail;
        size_t all, stroked;
    } cases[] = {
        {0, false, 0, 0},
        {0, true, 3, 0},
        {NAN, false, 0, 0},  // a width that is not a number is no stroke
        {NAN, true, 3, 0},
        {-1, false, 0, 0},
        {1.5, false, 3, 3},
        {1.5, true, 3, 3},
    };
    // With detail on, a path of width 0 still contributes its 3 commands to the list, but none to
    // the stroked count. With detail off it is dropped entirely.
    for (const Case& c : cases) {
        TidyCommand t = TidyCommand::createTidyCommand({path(c.width, {1, 2, 2})}, c.detail);
        EXPECT_EQ(t.commandCount(), c.all) << c.width << " detail " << c.detail;
        EXPECT_EQ(t.commandCount(false), c.stroked) << c.width << " detail " << c.detail;
        EXPECT_EQ(t.line_width.size(), t.commands.size());
        EXPECT_EQ(t.nodeChanges.size(), t.commands.size());
    }
}

TEST(TidyCommand, PathWithTooFewPointsEndsWhereTheyRunOut) {
    CapturedPath p = path(1, {1, 3});
    // Move and curve need 2 + 4 = 6 numbers. With 4 left the curve is dropped together with its 2
    // stray numbers; copying them would shift the points of the next path. The total of 4 is
    // therefore one move from each path.
    p.path.data.resize(4);  // the curve lacks its end point
    TidyCommand t = TidyCommand::createTidyCommand({p, path(1, {1})}, false);
    EXPECT_EQ(t.commands, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(t.data.size(), 4u);
    EXPECT_EQ(t.nodeChanges, (std::vector<bool>{true, true}));
}

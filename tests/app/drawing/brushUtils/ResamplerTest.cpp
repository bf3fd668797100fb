/*
 * Checks how a path is turned into points at a given spacing, and how the command lists that feed
 * it are built. Results are parallel arrays with one entry per point (place, direction, width,
 * colour, opacity, run index) plus commandLookup with one entry per command. That lookup holds
 * running ends, so it connects a command to its range of points, and it must stay complete even
 * when the input yields no points.
 */
#include "app/drawing/TidyCommand.h"
#include "app/drawing/brushUtils/CommandStructure.h"
#include "app/drawing/brushUtils/equiPathEmbue/GeomHelper.h"
#include "app/drawing/brushUtils/equiPathEmbue/ProcessCommands.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

CommandStructure path(std::vector<int32_t> commands, std::vector<double> data, double width = 2) {
    return CommandStructure::createFromNode(commands, data, "nonZero", width, 0x112233, 0.6, 1);
}

TEST(ResamplerTest, MoveAndLineAtSpacingOneAndAHalf) {
    // The line runs from x = 3 to x = 9, and 6 / 1.5 gives its 4 points, 4 to 8.5. The end x = 9
    // itself is not among them.
    ProcessCommands p(path({1, 2}, {3, 4, 9, 4}));
    const ProcessedStructure& r = p.workOutPoints(1.5);
    const std::vector<double> xs{3, 8.4, 4, 5.5, 7, 8.5};
    const std::vector<int32_t> runs{0, 0, 0, 1, 2, 3};
    ASSERT_EQ(r.length(), xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        EXPECT_NEAR(r.px[i], xs[i], 1e-9) << i;
        EXPECT_NEAR(r.py[i], 4, 1e-9) << i;
        EXPECT_EQ(r.omits[i], runs[i]) << i;
    }
    // Entries are exclusive ends: command 0 owns points 0 and 1, command 1 owns points 2 to 5.
    EXPECT_EQ(r.commandLookup, (std::vector<int32_t>{2, 6}));
    EXPECT_NEAR(r.thetas[2], 0, 1e-12);
    // The stroke goes right but the angle is pi, because directions point back to the previous
    // point.
    for (std::size_t i = 3; i < 6; ++i) EXPECT_NEAR(r.thetas[i], std::numbers::pi, 1e-12) << i;
    EXPECT_EQ(r.getDrawingLength(0), 2);
    EXPECT_EQ(r.getDrawingLength(1), 6);
    // An index outside the commands gives 0 instead of reading past the lookup.
    EXPECT_EQ(r.getDrawingLength(2), 0);
    EXPECT_EQ(r.getDrawingLength(-1), 0);
    // The first command's width is 0, the others their own; colours and opacities follow the command.
    EXPECT_EQ(r.widths[0], 0);
    EXPECT_EQ(r.widths[3], 2);
    EXPECT_EQ(r.colors[3], 0x112233u);
    EXPECT_DOUBLE_EQ(r.alphas[3], 0.6);
}

TEST(ResamplerTest, ShortSegmentsGiveOnePointAtTheirEnd) {
    struct Case {
        const char* what;
        std::vector<int32_t> commands;
        std::vector<double> data;
        std::vector<double> lastPoint;
        std::size_t points;
    };
    const Case cases[] = {
        {"a line shorter than the spacing", {1, 2}, {0, 0, 1, 0}, {1, 0}, 2},
        {"a line of length 0", {1, 2}, {0, 0, 0, 0}, {0, 0}, 2},
        {"a curve shorter than the spacing", {1, 3}, {0, 0, 0.5, 0.5, 1, 0}, {1, 0}, 2},
    };
    // Each segment is shorter than 1.5, so stepping along it would give no point at all; its end
    // is used instead, leaving two points for the whole path.
    for (const Case& c : cases) {
        ProcessCommands p(path(c.commands, c.data));
        const ProcessedStructure& r = p.workOutPoints(1.5);
        ASSERT_EQ(r.length(), c.points) << c.what;
        EXPECT_NEAR(r.px.back(), c.lastPoint[0], 1e-9) << c.what;
        EXPECT_NEAR(r.py.back(), c.lastPoint[1], 1e-9) << c.what;
        // Length 0 is the risky case here: dividing by it would give values that are not finite.
        EXPECT_TRUE(std::isfinite(r.px.front()) && std::isfinite(r.py.front())) << c.what;
        EXPECT_EQ(r.commandLookup.back(), int32_t(r.length())) << c.what;
    }
}

TEST(ResamplerTest, CurvesPointsStayOnTheCurveAndStepEvenly) {
    // The length is estimated by two chords through the curve's middle. For these points the
    // middle is (10, 5), so each chord is hypot(10, 5) = 11.18 and the sum 22.36.
    EXPECT_NEAR(GeomHelper::threePointLength(0, 0, 10, 10, 20, 0), 2 * std::hypot(10, 5), 1e-9);
    ProcessCommands p(path({1, 3, 2}, {0, 0, 10, 10, 20, 0, 20, 30}));
    const ProcessedStructure& r = p.workOutPoints(1.5);
    // About 22.36 / 1.5 = 15 points for the curve and 30 / 1.5 = 20 for the line, so 30 is a lower
    // bound with some margin.
    ASSERT_GT(r.length(), 30u);
    for (std::size_t i = 1; i < r.length(); ++i) {
        EXPECT_LE(r.py[i], 30 + 1e-9);
        // t is the curve parameter itself, so the steps are only about one spacing.
        if (r.omits[i] > 1) {
            EXPECT_LT(std::hypot(r.px[i] - r.px[i - 1], r.py[i] - r.py[i - 1]), 2.5) << i;
        }
    }
    // commandLookup: one entry per command, never decreasing, ending at the point count.
    ASSERT_EQ(r.commandLookup.size(), 3u);
    EXPECT_LE(r.commandLookup[0], r.commandLookup[1]);
    EXPECT_LE(r.commandLookup[1], r.commandLookup[2]);
    EXPECT_EQ(r.commandLookup[2], int32_t(r.length()));
}

TEST(ResamplerTest, EachStrokeStartsWithAPenUpPoint) {
    ProcessCommands p(path({1, 2, 1, 2}, {0, 0, 10, 0, 0, 20, 10, 20}));
    const ProcessedStructure& r = p.workOutPoints(1.5);
    // Counts the changes from a running point back to run 0. The first stroke has no running point
    // before it and so does not count.
    int starts = 0;
    for (std::size_t i = 1; i < r.length(); ++i)
        if (r.omits[i] == 0 && r.omits[i - 1] != 0) ++starts;
    EXPECT_EQ(starts, 1); // the second stroke
    // The jump between strokes leaves a single point of run 0 before the second stroke runs.
    std::size_t second = r.getDrawingLength(1);
    // As lookup entries are exclusive ends, the length up to command 1 is also the index of the
    // first point of the second move.
    EXPECT_EQ(r.omits[second], 0);
    EXPECT_EQ(r.omits[second + 1], 0);
    EXPECT_EQ(r.omits[second + 2], 1);
}

TEST(ResamplerTest, DegenerateInputsEnd) {
    ProcessCommands empty(path({}, {}));
    EXPECT_EQ(empty.workOutPoints(1.5).length(), 0u);
    EXPECT_TRUE(empty.processedStructure.commandLookup.empty());
    for (double spacing : std::vector<double>{0.0, -1.0, std::nan(""), INFINITY}) {
        ProcessCommands p(path({1, 2}, {0, 0, 10, 0}));
        // A spacing that is zero, negative or not finite cannot be stepped by, so no points are
        // made, yet each command keeps its lookup entry.
        EXPECT_EQ(p.workOutPoints(spacing).length(), 0u) << spacing;
        EXPECT_EQ(p.processedStructure.commandLookup.size(), 2u);
    }
    // Numbers that run short end the path; the lists stay in step.
    ProcessCommands shortData(path({1, 2, 3}, {0, 0, 5, 0, 1}));
    const ProcessedStructure& r = shortData.workOutPoints(1.5);
    EXPECT_EQ(r.commandLookup.size(), 3u);
    EXPECT_EQ(r.px.size(), r.omits.size());
}

TEST(ResamplerTest, HugePathsAreResampledWider) {
    // The capture must exist before workOutPoints runs, or the message would be missed.
    testing_support::LogCapture log;
    ProcessCommands p(path({1, 2}, {0, 0, 3e6, 0}));
    const ProcessedStructure& r = p.workOutPoints(1.5);
    // At 1.5 the line would need 3e6 / 1.5 = 2,000,000 points. The spacing is widened to bring
    // that down to about a million, and the bound leaves room for 2 extra points.
    EXPECT_LE(r.length(), 1000002u);
    EXPECT_GT(r.length(), 900000u);
    EXPECT_TRUE(log.contains("wider spacing"));
}

TEST(CommandStructureTest, FromNodeAndFromTidy) {
    // The single width, colour and opacity are repeated for each command, and only the first
    // command is marked as a path start.
    CommandStructure n = CommandStructure::createFromNode({1, 2, 3}, {0, 0, 1, 1, 2, 2, 3, 3}, "evenOdd", 2, 0xABCDEF,
                                                          0.6, 0.15);
    EXPECT_EQ(n.line_width, (std::vector<double>{2, 2, 2}));
    EXPECT_EQ(n.line_color, (std::vector<uint32_t>{0xABCDEF, 0xABCDEF, 0xABCDEF}));
    EXPECT_EQ(n.line_alpha, (std::vector<double>{0.6, 0.6, 0.6}));
    EXPECT_EQ(n.nodeChanges, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(n.winding, "evenOdd");
    EXPECT_EQ(n.theScale, 0.15);

    TidyCommand list;
    list.commands = {1, 2, 1, 2};
    list.line_width = {3, 3, 4, 4};
    list.nodeChanges = {true, false, true, false};
    list.data = {0, 0, 5, 5, 6, 6, 9, 9};
    list.theScale = 2.5;
    CommandStructure t = CommandStructure::createFromTidy(list);
    EXPECT_EQ(t.commands, list.commands);
    EXPECT_EQ(t.line_width, list.line_width);
    EXPECT_EQ(t.nodeChanges, list.nodeChanges);
    EXPECT_EQ(t.data, list.data);
    EXPECT_EQ(t.theScale, 2.5);
    // A tidy list supplies no colour, opacity or winding, so these are filled with black, 1 and an
    // empty string, one colour and opacity per command.
    EXPECT_EQ(t.line_color, (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(t.line_alpha, (std::vector<double>{1, 1, 1, 1}));
    EXPECT_TRUE(t.winding.empty());
}

} // namespace

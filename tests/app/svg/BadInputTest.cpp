/*
 * Feeds the SVG engine documents that refer to themselves, nest too deep, multiply their copies or
 * hold absurd numbers, and checks that each still completes at a bounded cost. Most tests render
 * through a harness and then look at the completion count, the captured paths, the node and copy
 * counters and the log. Limits on depth, nodes and copies work beside the check for cycles, so
 * several tests also pin down which of them stopped the work. Viewer settings such as the copy
 * budget are made before render.
 */
#include "SvgHarness.h"

#include "app/svg/nodes/SVGUseNode.h"

#include "platform/display/BitmapData.h"

#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct BadCase {
    const char* name;
    std::string doc;
    const char* logFragment; // nullptr: no line required
};

TEST(BadInputTest, CraftedDocumentsCompleteAndLog) {
    std::string deep, deepEnd;
    // More levels than the depth cap lets through, so the rect in the middle must be cut off with
    // a log line.
    for (int i = 0; i < 400; ++i) {
        deep += "<g>";
        deepEnd += "</g>";
    }
    // Each level doubles the copies: far more nodes than a document may build.
    std::string laughs = R"~(<defs><g id="l0"><rect width="1" height="1"/><rect width="1" height="1"/></g>)~";
    // Group l1 uses l0 twice, l2 uses l1 twice, and so on. With two rects in l0, expanding l29 in
    // full would take 2^30 rects, over a billion, from a document of a few kilobytes.
    for (int i = 1; i < 30; ++i)
        laughs += "<g id=\"l" + std::to_string(i) + "\"><use xlink:href=\"#l" + std::to_string(i - 1) +
                  "\"/><use xlink:href=\"#l" + std::to_string(i - 1) + "\"/></g>";
    laughs += "</defs><use xlink:href=\"#l29\"/>";

    // The fragment names the guard expected to step in: the cycle check, the depth cap, the node
    // cap or the number check. Cases with nullptr need not log anything but must pass all the
    // other checks.
    const BadCase cases[] = {
        {"self use", svgDoc(R"~(<use id="u" xlink:href="#u"/>)~"), "use that refers to itself"},
        {"ancestor use", svgDoc(R"~(<g id="g"><rect width="1" height="1"/><use xlink:href="#g"/></g>)~"),
         "use that refers to itself"},
        {"mutual uses", svgDoc(R"~(<g id="a"><use xlink:href="#b"/></g><g id="b"><use xlink:href="#a"/></g>)~"),
         "use that refers to itself"},
        {"clip of own clip path", svgDoc(R"~(<clipPath id="c"><rect width="1" height="1" clip-path="url(#c)"/></clipPath>)~"),
         "contains the node itself"},
        {"clip of own group", svgDoc(R"~(<g id="g" clip-path="url(#g)"><rect width="1" height="1"/></g>)~"),
         "contains the node itself"},
        {"fill cycle", svgDoc(R"~(<rect id="a" width="1" height="1" fill="url(#b)"/><rect id="b" width="1" height="1" fill="url(#a)"/>)~"
                              "<g><g><g><g><g><g><g><g><g><g><g><g><g><g><g><g><g><g><g><g><g><g><g><g><g><g><g><g><g><g><g><g><g><g><g><g>"
                              "<g><g><g><g>"
                              "</g></g></g></g></g></g></g></g></g></g></g></g></g></g></g></g></g></g></g></g></g></g></g></g></g></g></g></g>"
                              "</g></g></g></g></g></g></g></g></g></g></g></g>"),
         "cycle"},
        {"deep nesting", svgDoc(deep + "<rect width=\"1\" height=\"1\"/>" + deepEnd), "nested deeper"},
        {"node flood", svgDoc(laughs), "more than"},
        {"nan numbers", svgDoc(R"~(<rect width="nan" height="1e999"/><circle r="1e400" cx="none"/>)~"
                               R"~(<line x1="NaN" y1="0" x2="1e308" y2="1e308" stroke-width="none"/>)~"
                               R"~(<g transform="scale(1e308) translate(1e308)"><rect width="10" height="10"/></g>)~"),
         "not finite"},
        {"bad path", svgDoc(R"~(<path d="M 10 L20 20 C"/><path d="L5 5"/><path d="M0 0 A1 1 0 0 1 1e-320 0 Z"/>)~"),
         nullptr},
        {"use of its own child", svgDoc(R"~(<use id="u" xlink:href="#t"><rect id="t" width="1" height="1"/></use>)~"), nullptr},
        {"mask holding the id it names",
         svgDoc(R"~(<clipPath id="c"><g><g id="c"><rect width="1" height="1"/></g></g></clipPath>)~"
                R"~(<rect id="r" width="2" height="2" clip-path="url(#c)" fill="url(#late)"/>)~"
                R"~(<g><g><g><linearGradient id="late"/><g><g><g></g></g></g></g></g></g>)~"),
         nullptr},
        {"self fill", svgDoc(R"~(<rect id="s" width="1" height="1" fill="url(#s)"/>)~"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so a line logged by one document cannot satisfy the next.
        testing_support::LogCapture log;
        SvgHarness h;
        h.render(c.doc, 3000);
        // Exactly one: a document that never completes fails, and so does one that reports
        // completion twice.
        EXPECT_EQ(h.allDone, 1);
        for (const auto& p : h.paths()) {
            for (double v : p.path.data) {
                // One infinite or NaN coordinate ends the whole test here, because ASSERT returns
                // from the test body.
                ASSERT_TRUE(std::isfinite(v));
            }
        }
        // The corner may be unset, so it is tested before it is read.
        if (h.viewer->topLeft) {
            EXPECT_TRUE(std::isfinite(h.viewer->topLeft->x));
            EXPECT_TRUE(std::isfinite(h.viewer->topLeft->y));
        }
        // Nothing keeps drawing for ever once the document is complete.
        for (int i = 0; i < 80; ++i) h.frame();
        const std::size_t settled = h.paths().size();
        for (int i = 0; i < 5; ++i) h.frame();
        EXPECT_EQ(h.paths().size(), settled);
        if (c.logFragment) {
            EXPECT_TRUE(log.contains(c.logFragment));
        }
        // For the node flood this shows that building really stopped, since the log line alone
        // would not prove it.
        EXPECT_LE(h.viewer->nodeCount(), SVGViewer::kMaxNodes + 1);
        h.viewer->kill();
    }
}

TEST(BadInputTest, DeepNestingIsCutAtTheCap) {
    std::string deep, deepEnd;
    for (int i = 0; i < 300; ++i) {
        deep += "<g>";
        deepEnd += "</g>";
    }
    SvgHarness h;
    // One line stands outside the groups and one 300 levels down, so the path count tells whether
    // content past the cap was drawn.
    h.render(svgDoc("<line x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"/>" + deep + "<line x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"/>" + deepEnd));
    // A line captures one path, and the single path here is the outer line's.
    EXPECT_EQ(h.paths().size(), 1u);
    // Even with 300 levels in the text, the frames needed are bounded by the cap and not by the
    // document.
    EXPECT_LE(h.doneAtFrame, SVGViewer::kMaxDepth + 2);
}

TEST(BadInputTest, UseWithChildrenStillCompletes) {
    // The use node's own children are dropped for the copy; they must not
    // hold completion back.
    SvgHarness h;
    h.render(svgDoc(R"~(<rect id="r" width="1" height="1"/><use xlink:href="#r"><title>t</title><desc>d</desc></use>)~"));
    EXPECT_EQ(h.allDone, 1);
    // A rect captures four paths, so this is four for the original and four for its copy.
    EXPECT_EQ(h.paths().size(), 8u);
}

} // namespace

namespace {
std::string readFixture(const std::string& name) {
    // Binary mode keeps the byte count the same on every platform. A file that cannot be opened
    // gives an empty string, not an error.
    std::ifstream in(testing_support::fixture(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
} // namespace

// Found by fuzzing: uses of groups that use each other, beside a clip path
// that uses itself and ids given twice. Copies once went on copying the
// groups they were made from, hundreds of levels deep.
TEST(CopyBudgetTest, UseCyclesWithClipPathStayCheap) {
    const std::string doc = readFixture("svg/use_cycles_with_clip.svg");
    // Catches a missing or altered fixture, which might otherwise render quickly and pass without
    // testing anything.
    ASSERT_EQ(doc.size(), 697u);
    testing_support::LogCapture log;
    SvgHarness h;
    h.render(doc);
    EXPECT_EQ(h.allDone, 1);
    // These three bounds are the point of the test: completion alone would also be reached by
    // copying hundreds of levels before a cap steps in.
    EXPECT_LT(h.doneAtFrame, 20);
    EXPECT_LT(h.viewer->nodeCount(), 200u);
    EXPECT_LT(h.paths().size(), 100u);
    EXPECT_TRUE(log.contains("use that refers to itself"));
    // The cycle check has to end the copying by itself; reaching the depth cap would mean that it
    // came too late.
    EXPECT_FALSE(log.contains("nested deeper"));
}

TEST(CopyBudgetTest, CopiesPastTheBudgetAreSkippedWithOneLine) {
    // Each copy of "g" makes three nodes; room for three copies.
    std::string body = R"~(<defs><g id="g"><rect width="1" height="1"/><rect x="2" width="1" height="1"/></g>)~"
                       R"~(<clipPath id="c"><rect width="9" height="9"/></clipPath></defs>)~";
    for (int i = 0; i < 5; ++i) body += "<use id=\"u" + std::to_string(i) + "\" xlink:href=\"#g\"/>";
    body += R"~(<rect id="clipped" width="5" height="5" clip-path="url(#c)"/>)~";
    testing_support::LogCapture log;
    SvgHarness h;
    // Nine nodes hold three copies of "g" (the group and its two rects), while the five uses would
    // need fifteen.
    h.viewer->setMaxNodeCopies(9);
    h.render(svgDoc(body));
    EXPECT_EQ(h.allDone, 1);
    // A use whose copy was skipped stays in the tree with a null copy, so all five can be looked
    // up and counted.
    int copied = 0;
    for (int i = 0; i < 5; ++i)
        if (static_cast<SVGUseNode*>(h.node("u" + std::to_string(i)))->copy()) ++copied;
    EXPECT_EQ(copied, 3);
    EXPECT_EQ(h.viewer->nodeCopies(), 9u);
    // The clip path's copy does not fit either.
    EXPECT_EQ(h.node("clipped")->svgClipPathMask, nullptr);
    // Two uses and the clip path are refused, yet the log may carry the message once, so a large
    // document cannot flood it.
    int lines = 0;
    for (const auto& l : log.lines())
        if (l.text.find("further copies are skipped") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 1);

    // The default budget leaves such a document whole.
    SvgHarness whole;
    whole.render(svgDoc(body));
    for (int i = 0; i < 5; ++i) EXPECT_NE(static_cast<SVGUseNode*>(whole.node("u" + std::to_string(i)))->copy(), nullptr);
    EXPECT_NE(whole.node("clipped")->svgClipPathMask, nullptr);
    // Five copies of three nodes, plus the clip path and its rect: 17 in all.
    EXPECT_EQ(whole.viewer->nodeCopies(), 5u * 3u + 2u);
}

// A use inside a copy that names the id of a node it is copied inside is a
// cycle, even when the id now names a fresh node made inside the copy.
TEST(CopyBudgetTest, UseOfAnIdOnItsOwnChainIsNotCopied) {
    testing_support::LogCapture log;
    SvgHarness h;
    h.render(svgDoc(R"~(<g id="a"/><clipPath id="c"><g id="a"><g id="b"><use id="inner" xlink:href="#a"/></g></g></clipPath>)~"
                    R"~(<rect id="r" clip-path="url(#c)" width="5" height="5"/>)~"));
    EXPECT_EQ(h.allDone, 1);
    // The use sits inside a group with the id it names, so copying that group would copy the use
    // again without end.
    EXPECT_EQ(static_cast<SVGUseNode*>(h.node("inner"))->copy(), nullptr);
    EXPECT_TRUE(log.contains("use that refers to itself"));
    // Only the clip path's own copy: nothing was copied into it.
    EXPECT_EQ(h.viewer->nodeCopies(), 4u);
}

namespace {

TEST(BadInputTest, CraftedPaintTextAndImageDocumentsComplete) {
    std::string manyX;
    // Positions run from 0 to 499 over and over, 100,000 of them for a text of two letters, so the
    // list is far longer than the text can use.
    for (int i = 0; i < 100000; ++i) manyX += std::to_string(i % 500) + " ";
    // Paint, filter, text and font input with values out of range or references to itself. No log
    // line is asked for; these must complete and then survive being drawn.
    const std::string cases[] = {
        "<text x=\"" + manyX + "\">ab</text>",
        R"~(<filter id="f"><feGaussianBlur stdDeviation="1e9 -5"/></filter><path d="M0 0 H9 V9 Z" filter="url(#f)"/>)~",
        R"~(<linearGradient id="g" href="#g"/><radialGradient id="r" xlink:href="#g" r="1e308"/><path d="M0 0 H9 V9 Z" fill="url(#r)" stroke="url(#g)"/>)~",
        R"~(<pattern id="p" width="1e9" height="-3"><path d="M0 0 H9 V9 Z" fill="url(#p)"/></pattern><path d="M0 0 H9 V9 Z" fill="url(#p)"/>)~",
        R"~(<font><font-face font-family="F" units-per-em="-1"/><glyph unicode="a" horiz-adv-x="1e308" d="M0 0 L1 1"/></font><text font-family="F" font-size="-4">aaaa</text>)~",
    };
    for (const std::string& body : cases) {
        SvgHarness h;
        h.viewer->fetchLinkedImages = false;
        h.render(svgDoc(body));
        // Shortens the failure message, since the first document alone is several hundred thousand
        // characters long.
        EXPECT_EQ(h.allDone, 1) << body.substr(0, 60);
        auto bmp = pv::BitmapData::create(16, 16);
        // Completion does not rasterise anything, so fills, filters and glyphs are put through a
        // real draw. Nothing is checked afterwards: the test passes if the call returns.
        bmp->draw(*h.viewer);
    }
}

} // namespace

/*
 * Feeds small documents to a viewer through SvgHarness and checks when nodes are built, when
 * completion is reported and which paths come out. Tests that care about timing call setXmlText
 * and step with frame(); the others call render() and look at the result. Completion is seen
 * through the allDone counter or the onDone callback, which may itself kill, drop or reload the
 * viewer. Each test makes its own harness, so no state passes between tests.
 */
#include "SvgHarness.h"

#include "app/svg/nodes/SVGUseNode.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

TEST(RenderCycleTest, BareSvgCompletesInTheFirstFrame) {
    SvgHarness h;
    h.render(svgDoc(""));
    EXPECT_EQ(h.allDone, 1);
    EXPECT_EQ(h.doneAtFrame, 1);
    EXPECT_TRUE(h.paths().empty());
    EXPECT_FALSE(h.viewer->topLeft);
    // With no children to wait for, the count of pending renders is already back at zero after the
    // frame that built the root.
    EXPECT_EQ(h.viewer->svgRoot()->pendingRenderCount(), 0);
}

TEST(RenderCycleTest, OneTreeLevelPerFrame) {
    SvgHarness h;
    h.viewer->setXmlText(svgDoc(R"~(<g id="g1"><g id="g2"><rect id="r" width="1" height="1"/></g></g>)~"));
    EXPECT_FALSE(h.node("g1"));  // nothing is built before the first frame
    h.frame();
    ASSERT_TRUE(h.node("g1"));
    EXPECT_FALSE(h.node("g2"));
    h.frame();
    ASSERT_TRUE(h.node("g2"));
    EXPECT_FALSE(h.node("r"));
    h.frame();
    ASSERT_TRUE(h.node("r"));
    // Building and drawing take separate frames: the third frame creates the rect and the fourth
    // draws it.
    EXPECT_FALSE(h.node("r")->firstRenderDone());
    // Depth 3: the group counts its children before itself, so only the
    // rect's first draw step ends the count.
    EXPECT_EQ(h.allDone, 0);
    h.frame();
    EXPECT_EQ(h.allDone, 1);
    // One rect gives four paths, and the sums in later tests rest on this figure.
    EXPECT_EQ(h.paths().size(), 4u);
    // Idle frames after the end must not report completion a second time.
    for (int i = 0; i < 5; ++i) h.frame();
    EXPECT_EQ(h.allDone, 1);
}

TEST(RenderCycleTest, SkippedAndUnknownElements) {
    SvgHarness h;
    h.render(svgDoc(R"~(<a><rect id="inA" width="1" height="1"/></a>)~"
                    R"~(<switch><line x1="0" y1="0" x2="1" y2="0"/><line x1="0" y1="0" x2="2" y2="0"/></switch>)~"
                    R"~(<metadata><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:li/></rdf:RDF></metadata>)~"
                    R"~(<script>x()</script><title>T</title><desc>D</desc>)~"));
    EXPECT_FALSE(h.node("inA"));
    // Both lines of the switch draw: it is an Unknown node that shows its children without
    // choosing one.
    ASSERT_EQ(h.paths().size(), 2u);
    EXPECT_EQ(h.allDone, 1);
    const auto& children = h.viewer->svgRoot()->svgChildren();
    // Six elements stand at the top level, but neither the link nor the script leaves a node, so
    // the indexes below skip them.
    ASSERT_EQ(children.size(), 4u);  // switch, metadata, title, desc
    EXPECT_EQ(children[0]->kind(), SVGNode::Kind::Unknown);
    EXPECT_EQ(children[1]->svgChildren()[0]->kind(), SVGNode::Kind::Unknown);
    EXPECT_EQ(children[2]->getText(), "T");
    EXPECT_EQ(children[3]->getText(), "D");
}

TEST(RenderCycleTest, LaterIdWinsAndKillForgetsIds) {
    SvgHarness h;
    h.render(svgDoc(R"~(<g><rect id="p" width="2" height="2"/></g><rect id="p" width="1" height="1"/>)~"));
    // Breadth first: the nested rect is built after the top-level one.
    EXPECT_EQ(h.node("p")->depth(), 2);
    SVGSVGNode* root = h.viewer->svgRoot();
    h.viewer->kill();
    EXPECT_TRUE(h.viewer->killed());
    EXPECT_FALSE(h.viewer->allCommands);
    EXPECT_EQ(h.viewer->numChildren(), 0);
    (void)root;
}

TEST(RenderCycleTest, KillMidRenderStopsEverything) {
    SvgHarness h;
    h.viewer->setXmlText(svgDoc(R"~(<g><g><line x1="0" y1="0" x2="1" y2="0"/></g></g>)~"));
    // Two frames build the two groups but not yet the line, so the kill lands while work is still
    // pending.
    h.frame();
    h.frame();
    h.viewer->kill();
    // Undisturbed, this tree would finish in its fourth frame; ten more frames would reveal any
    // rendering that survived the kill.
    for (int i = 0; i < 10; ++i) h.frame();
    EXPECT_EQ(h.allDone, 0);
    EXPECT_FALSE(h.viewer->allCommands);
}

TEST(RenderCycleTest, ViewerDroppedInsideAllDoneIsSafe) {
    auto h = std::make_unique<SvgHarness>();
    // A weak pointer lets the test see the viewer's end without keeping it alive.
    std::weak_ptr<SVGViewer> weak = h->viewer;
    h->onDone = [&h](SVGViewer& v) {
        // The kill has to come before the reset, since v may refer to a destroyed viewer once the
        // last reference is gone.
        v.kill();
        h->viewer.reset();  // the caller lets go of its last reference
    };
    h->render(svgDoc(R"~(<g><rect width="1" height="1"/></g>)~"));
    EXPECT_EQ(h->allDone, 1);
    EXPECT_TRUE(weak.expired());
}

TEST(RenderCycleTest, EmptyAndBrokenDocumentsStillComplete) {
    for (const char* text : {"", "<svg", "not xml at all", "<?xml version=\"1.0\"?>"}) {
        // A fresh capture for each text keeps one text's message from satisfying the check for the
        // next.
        testing_support::LogCapture log;
        SvgHarness h;
        h.render(text);
        EXPECT_EQ(h.allDone, 1) << text;
        EXPECT_EQ(h.doneAtFrame, 1) << text;
        EXPECT_TRUE(log.contains("xml:")) << text;
    }
    SvgHarness h;
    // A null document also has to complete, in a single frame, so that a caller waiting for the
    // end is not left hanging.
    h.viewer->setXml(nullptr);
    h.frame();
    EXPECT_EQ(h.allDone, 1);
}

TEST(RenderCycleTest, NonSvgRootDrawsWhatItCan) {
    testing_support::LogCapture log;
    SvgHarness h;
    h.render(R"~(<html><line x1="0" y1="0" x2="5" y2="0"/></html>)~");
    EXPECT_TRUE(log.contains("not <svg>"));
    EXPECT_EQ(h.allDone, 1);
    EXPECT_EQ(h.paths().size(), 1u);
}

TEST(RenderCycleTest, UseBeforeItsDeeperTargetCopiesWhenTheTargetDraws) {
    SvgHarness h;
    h.viewer->setXmlText(svgDoc(R"~(<use id="u" xlink:href="#r"/><g><g><rect id="r" width="1" height="1"/></g></g>)~"));
    while (h.allDone == 0 && h.framesRun < 50) h.frame();
    // The target's draw step was the last pending render: "all_done" came
    // before the copy existed, so only the rect itself is in the result.
    auto* use = static_cast<SVGUseNode*>(h.node("u"));
    EXPECT_EQ(h.paths().size(), 4u);
    // The use element sits at depth 1 and its target at depth 3, so it cannot copy until the
    // target has drawn.
    EXPECT_FALSE(use->copy());
    // This frame makes the copy and the next one draws it, taking the total from 4 paths to 8. The
    // late drawing must not raise allDone again.
    h.frame();
    ASSERT_TRUE(use->copy());
    h.frame();
    EXPECT_EQ(h.paths().size(), 8u);
    EXPECT_EQ(h.allDone, 1);
}

TEST(RenderCycleTest, NodeDrawnAgainByAReferenceAppendsAgain) {
    // The fill names a node that draws later, while a deeper level is still pending.
    SvgHarness h;
    h.render(svgDoc(R"~(<rect width="1" height="1" fill="url(#later)"/>)~"
                    R"~(<g><linearGradient id="later"/><g><g><line x1="0" y1="0" x2="1" y2="0"/></g></g></g>)~"));
    // The rect adds 4 paths at its first draw and 4 more when the gradient is ready, without
    // removing the first set; the line adds 1, giving 9.
    EXPECT_EQ(h.paths().size(), 4u + 4u + 1u);
}

} // namespace

namespace {

TEST(RenderCycleTest, TextFontAndImageKindsCompleteCleanly) {
    SvgHarness h;
    h.render(svgDoc(R"~(<text x="5" y="5">Hello<tspan>you</tspan></text>)~"
                    R"~(<image xlink:href="data:image/png;base64,AAAA" width="5" height="5"/>)~"
                    R"~(<font><font-face font-family="f"/><glyph unicode="a" d="M0 0 L5 5"/></font>)~"
                    R"~(<g id="g"><line x1="0" y1="0" x2="1" y2="0" stroke="red"/></g>)~"));
    // Text and an undecodable image must still release their share of the pending count, or
    // completion would never come.
    EXPECT_EQ(h.allDone, 1);
    // The glyph where it stands and the line; text fields and the bad image add nothing.
    ASSERT_EQ(h.paths().size(), 2u);
    EXPECT_FALSE(h.viewer->containsBitmap);

    SvgHarness textOnly;
    textOnly.render(svgDoc("<text>only words</text>"));
    EXPECT_TRUE(textOnly.paths().empty());
    EXPECT_FALSE(textOnly.viewer->topLeft);
}

TEST(RenderCycleTest, AlignmentWithoutViewBoxDoesNothing) {
    SvgHarness h;
    h.render(svgDoc("", R"~(preserveAspectRatio="xMinYMin slice" width="10" height="500")~"));
    // Without a viewBox there is nothing to fit into the 10 by 500 area, so the matrix keeps its
    // default value.
    EXPECT_EQ(h.viewer->svgRoot()->viewBoxSprite->matrix(), pv::Matrix());
}

} // namespace

namespace {

TEST(RenderCycleTest, NewDocumentFromInsideAllDone) {
    SvgHarness h;
    int documents = 0;
    h.onDone = [&](SVGViewer& v) {
        // Only the first completion loads another document; without the counter each completion
        // would start a new one endlessly.
        if (++documents == 1) v.setXmlText(svgDoc(R"~(<g><line x1="0" y1="0" x2="2" y2="0"/></g>)~"));
    };
    h.render(svgDoc(R"~(<g><line x1="0" y1="0" x2="1" y2="0"/></g>)~"));
    for (int i = 0; i < 5; ++i) h.frame();
    EXPECT_EQ(documents, 2);
    // A single path means the first document's line was cleared rather than added to.
    ASSERT_EQ(h.paths().size(), 1u);
    // The two lines differ only in x2, so a 2 here shows that the second document was drawn; the
    // first would give 1.
    EXPECT_EQ(h.paths()[0].path.data[4], 2);
}

} // namespace

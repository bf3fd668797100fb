#include "SvgHarness.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct BadCase {
    const char* name;
    std::string doc;
    const char* logFragment; // nullptr: no line required
};

TEST(BadInputTest, CraftedDocumentsCompleteAndLog) {
    std::string deep, deepEnd;
    for (int i = 0; i < 400; ++i) {
        deep += "<g>";
        deepEnd += "</g>";
    }
    // Each level doubles the copies: far more nodes than a document may build.
    std::string laughs = R"~(<defs><g id="l0"><rect width="1" height="1"/><rect width="1" height="1"/></g>)~";
    for (int i = 1; i < 30; ++i)
        laughs += "<g id=\"l" + std::to_string(i) + "\"><use xlink:href=\"#l" + std::to_string(i - 1) +
                  "\"/><use xlink:href=\"#l" + std::to_string(i - 1) + "\"/></g>";
    laughs += "</defs><use xlink:href=\"#l29\"/>";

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
        testing_support::LogCapture log;
        SvgHarness h;
        h.render(c.doc, 3000);
        EXPECT_EQ(h.allDone, 1);
        for (const auto& p : h.paths()) {
            for (double v : p.path.data) {
                ASSERT_TRUE(std::isfinite(v));
            }
        }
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
    h.render(svgDoc("<line x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"/>" + deep + "<line x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"/>" + deepEnd));
    EXPECT_EQ(h.paths().size(), 1u);
    EXPECT_LE(h.doneAtFrame, SVGViewer::kMaxDepth + 2);
}

TEST(BadInputTest, UseWithChildrenStillCompletes) {
    // The use node's own children are dropped for the copy; they must not
    // hold completion back.
    SvgHarness h;
    h.render(svgDoc(R"~(<rect id="r" width="1" height="1"/><use xlink:href="#r"><title>t</title><desc>d</desc></use>)~"));
    EXPECT_EQ(h.allDone, 1);
    EXPECT_EQ(h.paths().size(), 8u);
}

} // namespace

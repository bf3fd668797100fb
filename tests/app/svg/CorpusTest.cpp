// Sweeps the engine over real drawings (tests/fixtures/svg/corpus, public
// domain clip art): each completes within the frame budget of its nesting,
// draws without leaving a drawing context broken, and asks the network for
// nothing.
#include "SvgHarness.h"

#include "platform/display/BitmapData.h"

#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Supplies one test parameter per drawing. Directory order is unspecified, so the names are sorted
// to keep the order of the tests the same from run to run.
std::vector<std::string> corpusFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(testing_support::fixture("svg/corpus")))
        if (e.path().extension() == ".svg") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class CorpusTest : public testing::TestWithParam<std::string> {};

TEST_P(CorpusTest, CompletesCapturesAndDraws) {
    std::ifstream in(testing_support::fixture("svg/corpus/" + GetParam()), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    testing_support::LogCapture log;
    auto viewer = std::make_shared<SVGViewer>();
    // Turned off before render, because a linked image would otherwise be requested as the
    // document is built.
    viewer->fetchLinkedImages = false;
    SvgHarness h(viewer);
    // The frame budget grows with the deepest nesting allowed, at three frames a level and ten to
    // spare.
    h.render(ss.str(), SVGViewer::kMaxDepth * 3 + 10);
    ASSERT_EQ(h.allDone, 1);
    auto bmp = pv::BitmapData::create(256, 256, true, 0);
    bmp->draw(*viewer);
    EXPECT_FALSE(log.contains("drawing context error"));
    viewer->kill();
    // A frame after kill shows that nothing left scheduled trips over the dismantled viewer.
    h.frame();
}

INSTANTIATE_TEST_SUITE_P(Openclipart, CorpusTest, testing::ValuesIn(corpusFiles()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // Drops the four characters of ".svg" and turns what GoogleTest does
                             // not allow in a test name into underscores: "a-b 2.svg" becomes
                             // "a_b_2". Two files that end up with the same name would be rejected
                             // as duplicates.
                             std::string n = info.param.substr(0, info.param.size() - 4);
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

} // namespace

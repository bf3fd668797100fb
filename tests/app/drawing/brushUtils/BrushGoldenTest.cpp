// One stored picture per brush kind: an S-shaped stroke drawn whole, as the
// engine paints a brushed path (top), and revealed step by step to its end,
// as playback draws it (bottom). PENVELLA_UPDATE_GOLDEN=1 rewrites them.
#include "app/drawing/ElementProperties.h"
#include "app/drawing/brushUtils/Brush.h"
#include "app/drawing/brushUtils/BrushProperties.h"
#include "app/drawing/brushUtils/CommandStructure.h"
#include "app/drawing/brushUtils/MultiBrush.h"

#include "platform/display/BitmapData.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"

#include "support/GoldenImage.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

CommandStructure sCurve(double top, double scale) {
    // move, two quadratic curves, a line: curves and a corner in one stroke.
    return CommandStructure::createFromNode({1, 3, 3, 2},
                                            {12, top + 30, 60, top - 20, 100, top + 15, 140, top + 50, 180, top + 5,
                                             215, top + 30},
                                            "nonZero", 9, 0x2A4F8C, 1, scale);
}

BrushProperties brushOf(int kind) {
    ElementProperties record{ElementProperties::TYPE_DRAWING};
    record.brush = kind;
    return BrushProperties(record);
}

struct Kind {
    int brush;
    const char* name;
};

class BrushGoldenTest : public testing::TestWithParam<Kind> {};

TEST_P(BrushGoldenTest, WholeAndRevealed) {
    pv::Stage stage(228, 110);
    stage.setColor(0xFFFFFF);
    auto whole = pv::Sprite::create();
    auto revealed = pv::Sprite::create();
    stage.addChild(whole);
    stage.addChild(revealed);

    // A stroked path without a fill, as the engine hands it over.
    MultiBrush painted(*whole, sCurve(20, -1), brushOf(GetParam().brush), true);
    painted.comIndex = 3;
    painted.render();

    MultiBrush reveal(*revealed, sCurve(72, 1), brushOf(GetParam().brush), false);
    for (int step = 1; step <= 3; ++step) {
        reveal.comIndex = step;
        reveal.render();
    }
    testing_support::expectGolden(*stage.renderToBitmap(), std::string("brush/golden_") + GetParam().name + ".png");
}

INSTANTIATE_TEST_SUITE_P(EveryKind, BrushGoldenTest,
                         testing::Values(Kind{Brush::NORMAL, "normal"}, Kind{Brush::AIRFOIL, "airfoil"},
                                         Kind{Brush::SERRATED, "serrated"}, Kind{Brush::WOBBLY, "wobbly"},
                                         Kind{Brush::DOTDASH, "dotdash"}, Kind{Brush::STITCH, "stitch"},
                                         Kind{Brush::ZIP, "zip"}, Kind{Brush::CALLIGRAPHY, "calligraphy"},
                                         Kind{Brush::RAINBOW, "rainbow"}),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

} // namespace

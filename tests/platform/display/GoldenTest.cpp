// Small scenes compared with stored pictures, within a tolerance
// (PENVELLA_UPDATE_GOLDEN=1 rewrites them after a deliberate change).
#include "platform/display/Bitmap.h"
#include "platform/display/BlurFilter.h"
#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/DropShadowFilter.h"
#include "platform/display/GlowFilter.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "support/GoldenImage.h"

#include <gtest/gtest.h>


using namespace pv;

namespace {

// Puts the picture name into the path shared by this group, so \"mask\" is compared with
// display/golden_mask.png.
void expectGolden(const BitmapData& got, const std::string& name) {
    testing_support::expectGolden(got, "display/golden_" + name + ".png");
}

// The fill is left open after the rectangle, so anything drawn later into the returned shape would
// belong to the same fill.
std::shared_ptr<Shape> rect(double x, double y, double w, double h, uint32_t c, double a = 1) {
    auto s = Shape::create();
    s->graphics().beginFill(c, a);
    s->graphics().drawRect(x, y, w, h);
    return s;
}

} // namespace

TEST(Golden, MaskedGradientCircle) {
    Stage stage(48, 48);
    stage.setColor(0xFFFFFF);
    auto circle = Shape::create();
    Matrix m;
    // The 40 by 40 box placed at 4,4 is centred on 24,24 with radius 20, which matches the circle
    // drawn below, so the last colour falls on its rim.
    m.createGradientBox(40, 40, 0, 4, 4);
    circle->graphics().beginGradientFill(GradientType::Radial, {0xFFCC00, 0x0033CC}, {1, 1}, {0, 255}, m);
    circle->graphics().drawCircle(24, 24, 20);
    // The rectangle is centred on its own origin, so moving it to 24,24 and rotating it turns it
    // about the circle's centre. Its faint fill must not show, because an uncached mask works by
    // coverage.
    auto mask = rect(-8, -16, 16, 32, 0, 0.3);
    mask->setX(24);
    mask->setY(24);
    mask->setRotation(30);
    stage.addChild(circle);
    stage.addChild(mask);
    circle->setMask(mask);
    expectGolden(*stage.renderToBitmap(), "mask");
}

TEST(Golden, BlendModes) {
    Stage stage(48, 24);
    stage.setColor(0x336699);
    const BlendMode modes[] = {BlendMode::Multiply, BlendMode::Screen, BlendMode::Difference, BlendMode::Overlay};
    for (int i = 0; i < 4; ++i) {
        // Bars 10 wide start at 1, 13, 25 and 37, which leaves two columns of plain background
        // between neighbours.
        auto s = rect(i * 12 + 1, 2, 10, 20, 0xCC8844);
        s->setBlendMode(modes[i]);
        stage.addChild(s);
    }
    // Added last, the half-transparent strip lies across all four bars and shows that normal
    // blending resumes after each special mode.
    auto over = rect(0, 10, 48, 4, 0xFFFFFF, 0.5);
    stage.addChild(over);
    expectGolden(*stage.renderToBitmap(), "blend");
}

TEST(Golden, Filters) {
    Stage stage(64, 32);
    stage.setColor(0xEEEEEE);
    auto a = rect(6, 6, 16, 16, 0xCC2222);
    a->setFilters({std::make_shared<DropShadowFilter>(4, 45, 0x000000, 0.6, 4, 4, 1, 2)});
    auto b = rect(28, 8, 12, 12, 0x2222CC);
    b->setFilters({std::make_shared<GlowFilter>(0xFFCC00, 1, 8, 8, 2, 1)});
    auto c = rect(48, 8, 10, 16, 0x22AA22);
    // The first three rows take a third of red, green and blue each, giving grey; the fourth row
    // passes alpha through.
    std::array<double, 20> grey{0.33, 0.33, 0.33, 0, 0, 0.33, 0.33, 0.33, 0, 0, 0.33, 0.33, 0.33, 0, 0, 0, 0, 0, 1, 0};
    // Filters run in list order, so the matrix greys what the blur has already spread. The blur
    // has no vertical size and softens the left and right edges only.
    c->setFilters({std::make_shared<BlurFilter>(4, 0, 1), std::make_shared<ColorMatrixFilter>(grey)});
    stage.addChild(a);
    stage.addChild(b);
    stage.addChild(c);
    expectGolden(*stage.renderToBitmap(), "filters");
}

TEST(Golden, GradientsAndStrokes) {
    Stage stage(48, 32);
    stage.setColor(0xFFFFFF);
    auto s = Shape::create();
    Matrix m;
    // The box is much smaller than the 40 by 24 shape, so the Reflect spread has to mirror the
    // ramp several times; 0.5 is its rotation in radians.
    m.createGradientBox(12, 12, 0.5);
    s->graphics().lineStyle(3, 0x333333, 1, false, LineScaleMode::Normal, CapsStyle::Round, JointStyle::Miter);
    s->graphics().beginGradientFill(GradientType::Linear, {0xFF0000, 0x00FF00, 0x0000FF}, {1, 0.5, 1}, {0, 128, 255}, m,
                                    SpreadMethod::Reflect);
    s->graphics().drawRoundRect(4, 4, 40, 24, 10);
    // Ending the fill here keeps the hairline curve below from being filled with the gradient.
    s->graphics().endFill();
    s->graphics().lineStyle(0, 0x000000);
    s->graphics().moveTo(4, 30);
    s->graphics().curveTo(24, 16, 44, 30);
    stage.addChild(s);
    expectGolden(*stage.renderToBitmap(), "gradients");
}

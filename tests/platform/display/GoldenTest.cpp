// Small scenes compared with stored pictures, within a tolerance: the
// largest channel difference and the share of pixels that differ by more than rounding noise.
// Set PENVELLA_UPDATE_GOLDEN=1 to rewrite the pictures after a deliberate change.
#include "platform/display/Bitmap.h"
#include "platform/display/BlurFilter.h"
#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/DropShadowFilter.h"
#include "platform/display/GlowFilter.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/PNGEncoder.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace pv;

namespace {

constexpr int kMaxChannelDiff = 8;
constexpr double kMaxDifferingShare = 0.02;
constexpr int kNoise = 2; // rounding differences below this do not count as differing

void expectGolden(const BitmapData& got, const std::string& name) {
    auto path = testing_support::fixture("display/golden_" + name + ".png");
    if (std::getenv("PENVELLA_UPDATE_GOLDEN")) {
        auto bytes = PNGEncoder::encode(got);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    auto want = ImageDecoder::decodeFile(path.string());
    ASSERT_TRUE(want) << "missing golden " << path;
    ASSERT_EQ(want.bitmap->width(), got.width());
    ASSERT_EQ(want.bitmap->height(), got.height());
    int worst = 0;
    long differing = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x) {
            uint32_t a = got.getPixel32(x, y), b = want.bitmap->getPixel32(x, y);
            int d = 0;
            for (int sh = 0; sh < 32; sh += 8) d = std::max(d, std::abs(int((a >> sh) & 0xFF) - int((b >> sh) & 0xFF)));
            worst = std::max(worst, d);
            differing += d > kNoise;
        }
    EXPECT_LE(worst, kMaxChannelDiff) << name;
    EXPECT_LE(double(differing) / (got.width() * got.height()), kMaxDifferingShare) << name;
}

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
    m.createGradientBox(40, 40, 0, 4, 4);
    circle->graphics().beginGradientFill(GradientType::Radial, {0xFFCC00, 0x0033CC}, {1, 1}, {0, 255}, m);
    circle->graphics().drawCircle(24, 24, 20);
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
        auto s = rect(i * 12 + 1, 2, 10, 20, 0xCC8844);
        s->setBlendMode(modes[i]);
        stage.addChild(s);
    }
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
    std::array<double, 20> grey{0.33, 0.33, 0.33, 0, 0, 0.33, 0.33, 0.33, 0, 0, 0.33, 0.33, 0.33, 0, 0, 0, 0, 0, 1, 0};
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
    m.createGradientBox(12, 12, 0.5);
    s->graphics().lineStyle(3, 0x333333, 1, false, LineScaleMode::Normal, CapsStyle::Round, JointStyle::Miter);
    s->graphics().beginGradientFill(GradientType::Linear, {0xFF0000, 0x00FF00, 0x0000FF}, {1, 0.5, 1}, {0, 128, 255}, m,
                                    SpreadMethod::Reflect);
    s->graphics().drawRoundRect(4, 4, 40, 24, 10);
    s->graphics().endFill();
    s->graphics().lineStyle(0, 0x000000);
    s->graphics().moveTo(4, 30);
    s->graphics().curveTo(24, 16, 44, 30);
    stage.addChild(s);
    expectGolden(*stage.renderToBitmap(), "gradients");
}

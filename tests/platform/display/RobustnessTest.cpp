// Random trees with hostile values: nothing may crash and no Cairo context
// may end up in its error state (the renderer logs an Error line if one does).
#include "platform/display/Bitmap.h"
#include "platform/display/BevelFilter.h"
#include "platform/display/BlurFilter.h"
#include "platform/display/DropShadowFilter.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

using namespace pv;

namespace {

// About two draws in three give an ordinary value from -50 up to 150; the rest come from the table
// of extremes. The mix matters: if every number were extreme, few shapes would get far enough to
// be drawn. The pick range ends at size - 1 because uniform_int_distribution includes both ends.
double hostile(std::mt19937& rng) {
    static const double values[] = {0, 1, -1, 0.5, 100, -1e6, 1e6, 1e30, -1e30, 1e300,
                                    std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(), 1e-300, 3.25};
    std::uniform_int_distribution<int> pick(0, int(std::size(values)) - 1);
    std::uniform_real_distribution<double> plain(-50, 150);
    return rng() % 3 ? plain(rng) : values[pick(rng)];
}

// Issues twelve commands in random order with no regard for sense, so a line may come before any
// move and a fill may be left open or ended twice. C++ leaves the order of argument evaluation
// open, so one seed can give different trees under different compilers.
void randomGraphics(Graphics& g, std::mt19937& rng) {
    for (int i = 0; i < 12; ++i) {
        switch (rng() % 12) {
        case 0: g.lineStyle(hostile(rng), rng(), hostile(rng)); break;
        case 1: g.beginFill(rng(), hostile(rng)); break;
        case 2: {
            Matrix m(hostile(rng), hostile(rng), hostile(rng), hostile(rng), hostile(rng), hostile(rng));
            // Each list has 0 to 3 entries that are copies of one value. The three lengths are
            // drawn separately, so they often disagree, for example three colors with one alpha
            // and no ratio.
            std::vector<uint32_t> colors(rng() % 4, rng());
            std::vector<double> alphas(rng() % 4, hostile(rng)), ratios(rng() % 4, hostile(rng));
            g.beginGradientFill(rng() % 2 ? GradientType::Linear : GradientType::Radial, colors, alphas, ratios, m,
                                SpreadMethod(rng() % 3), InterpolationMethod(rng() % 2), hostile(rng));
            break;
        }
        case 3: g.endFill(); break;
        case 4: g.moveTo(hostile(rng), hostile(rng)); break;
        case 5: g.lineTo(hostile(rng), hostile(rng)); break;
        case 6: g.curveTo(hostile(rng), hostile(rng), hostile(rng), hostile(rng)); break;
        case 7: g.drawRect(hostile(rng), hostile(rng), hostile(rng), hostile(rng)); break;
        case 8: g.drawRoundRect(hostile(rng), hostile(rng), hostile(rng), hostile(rng), hostile(rng)); break;
        case 9: g.drawCircle(hostile(rng), hostile(rng), hostile(rng)); break;
        // The five command codes are fixed and only the four data values vary.
        case 10: g.drawPath({1, 2, 3, 7, 2}, {hostile(rng), hostile(rng), hostile(rng), hostile(rng)}, Winding(rng() % 2)); break;
        case 11:
            g.lineGradientStyle(GradientType::Linear, {uint32_t(rng())}, {hostile(rng)}, {hostile(rng)},
                                Matrix(hostile(rng), 0, 0, hostile(rng), 0, 0));
            break;
        }
    }
}

} // namespace

TEST(Robustness, RandomHostileTreesRenderWithoutContextErrors) {
    // A fixed default seed keeps runs repeatable; PV_SEED tries other trees. The same generator
    // feeds every choice below, so adding or removing a single draw changes all that follows.
    std::mt19937 rng(std::getenv("PV_SEED") ? std::atoi(std::getenv("PV_SEED")) : 1234);
    testing_support::LogCapture log;
    auto target = BitmapData::create(64, 64, true, 0);
    // PV_ROUNDS set to 0, or to text that is no number, skips the loop and leaves only the final
    // checks.
    const int rounds = std::getenv("PV_ROUNDS") ? std::atoi(std::getenv("PV_ROUNDS")) : 60;
    for (int round = 0; round < rounds; ++round) {
        auto root = Sprite::create();
        std::vector<std::shared_ptr<DisplayObject>> all;
        for (int i = 0; i < 6; ++i) {
            std::shared_ptr<DisplayObject> o;
            // One object in four is a bitmap with sides of 1 to 20 pixels, never zero; the others
            // are sprites with random drawing.
            if (rng() % 4 == 0) {
                o = Bitmap::create(BitmapData::create(1 + rng() % 20, 1 + rng() % 20, true, rng()), rng() % 2);
            } else {
                auto s = Sprite::create();
                randomGraphics(s->graphics(), rng);
                o = s;
            }
            o->setMatrix(Matrix(hostile(rng), hostile(rng), hostile(rng), hostile(rng), hostile(rng), hostile(rng)));
            // A third of the objects get a plain shift instead, so that not every object is
            // distorted by a hostile scale or skew.
            if (rng() % 3 == 0) o->setMatrix(Matrix(1, 0, 0, 1, hostile(rng), hostile(rng)));
            o->setAlpha(rng() % 4 ? 1.0 : hostile(rng));
            o->setBlendMode(BlendMode(rng() % 13));
            if (rng() % 5 == 0) o->setFilters({std::make_shared<BlurFilter>(hostile(rng), hostile(rng), int(rng() % 4))});
            if (rng() % 7 == 0)
                o->setFilters({std::make_shared<DropShadowFilter>(hostile(rng), hostile(rng), rng(), hostile(rng), 4, 4, hostile(rng))});
            if (rng() % 9 == 0) o->setFilters({std::make_shared<BevelFilter>(hostile(rng), hostile(rng))});
            o->setCacheAsBitmap(rng() % 4 == 0);
            all.push_back(o);
            // The object was just pushed, so the modulus leaves out the last entry and a parent is
            // always an earlier object: nothing can become its own ancestor. The size test comes
            // first to avoid a modulus of zero. A candidate that is no container casts to null,
            // and the object goes to the root.
            auto parent = all.size() > 1 && rng() % 2 ? std::dynamic_pointer_cast<DisplayObjectContainer>(all[rng() % (all.size() - 1)])
                                                      : nullptr;
            (parent ? parent : std::static_pointer_cast<DisplayObjectContainer>(root))->addChild(o);
        }
        // Both picks are independent, so an object may become its own mask, or be masked by its
        // parent or child.
        if (rng() % 2) all[rng() % all.size()]->setMask(all[rng() % all.size()]);
        Matrix m = rng() % 2 ? Matrix(1, 0, 0, 1, 5, 5) : Matrix(hostile(rng), 0, 0, hostile(rng), hostile(rng), hostile(rng));
        target->draw(*root, m, {}, BlendMode(rng() % 13), std::nullopt, rng() % 2, StageQuality(rng() % 4));
        // The results are dropped, since these queries only have to survive the same hostile tree
        // that was just drawn.
        for (auto& o : all) {
            o->getBounds(root.get());
            o->hitTestPoint(hostile(rng), hostile(rng), true);
        }
        root->pointerTarget({10, 10});
    }
    EXPECT_FALSE(log.any(pv::Log::Error));
    for (auto& l : log.lines())
        if (l.level >= pv::Log::Error) ADD_FAILURE() << l.text;
    // The target still draws normally afterwards.
    target->fillRect(target->rect(), 0);
    // The target was shared by all rounds, so lasting damage to it would show here. It was cleared
    // first, so the red pixel at (5, 5) can only come from this 10 by 10 square.
    auto s = Shape::create();
    s->graphics().beginFill(0xFF0000);
    s->graphics().drawRect(0, 0, 10, 10);
    target->draw(*s);
    EXPECT_EQ(target->getPixel32(5, 5), 0xFFFF0000u);
}

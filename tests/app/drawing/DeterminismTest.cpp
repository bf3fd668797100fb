/*
 * Renders one small animation three times and demands the same picture, frame for frame, each
 * time. fill() puts a drawing, a GIF, a move-in and a morph on a canvas, and render() steps it
 * with tick() and hashes the pixels after each step. The seed differs in every render, a real-time
 * play comes between the first two, and the third uses a new canvas, so leftover state or a
 * dependence on the clock shows up as a differing list.
 */
#include "CanvasHarness.h"

#include "platform/display/BitmapData.h"

#include <functional>
#include <random>

namespace {

struct Determinism : ::testing::Test, CanvasHarness {
    void fill(DrawCanvas& c) {
        auto a = record(600, 200, 400);
        a->currentPos = {200, 200};
        auto b = gif(400, 200, 400);
        b->currentPos = {600, 200};
        auto m = record(500, 200, 400);
        m->currentPos = {400, 500};
        m->drawStyle = ElementProperties::DRAW_STYLE_MOVEIN;
        for (auto& r : {a, b, m}) {
            auto e = c.addElement(r, true);
            for (int i = 0; i < 500 && !e->prepared(); ++i) loop.runFrames(1);
        }
        // The morph goes in last, because it takes its source ID from the element at index 0,
        // which must already be there.
        auto morph = record(500, 200, 400);
        morph->currentPos = {700, 500};
        morph->drawStyle = ElementProperties::DRAW_STYLE_MORPH;
        morph->morphFromID = c.getDrawImageAtIndex(0)->properties->elementID;
        auto e = c.addElement(morph, true);
        for (int i = 0; i < 500 && !e->prepared(); ++i) loop.runFrames(1);
    }
    // Every frame's pixels hashed; the clock jumps and frames run between ticks.
    std::vector<size_t> render(DrawCanvas& c, unsigned seed) {
        std::mt19937 rng(seed);
        std::vector<size_t> frames;
        int finished = 0;
        auto l = c.addEventListener(DrawCanvas::FINISHED_RUN, [&](pv::Event&) { ++finished; });
        c.setEditMode(true);
        c.run(false, true, false);
        auto bmp = pv::BitmapData::create(512, 384, false, 0xFFFFFF);
        for (int i = 0; i < 400 && finished == 0; ++i) {
            // Between ticks the clock moves 0 to 199 ms and 0 to 2 frames run, so a picture timed
            // by the clock would differ between seeds.
            loop.advance(double(rng() % 200));
            loop.runFrames(int(rng() % 3));
            c.tick();
            bmp->fillRect({0, 0, 512, 384}, 0xFFFFFFFF);
            bmp->draw(c, pv::Matrix(0.5, 0, 0, 0.5, 0, 0));
            std::vector<uint32_t> px = bmp->getPixels({0, 0, 512, 384});
            frames.push_back(std::hash<std::string_view>{}(
                std::string_view(reinterpret_cast<const char*>(px.data()), px.size() * 4)));
        }
        c.stopAllRuns();
        c.setSlowMode(false);
        c.setEditMode(true);
        return frames;
    }
};

} // namespace

TEST_F(Determinism, RendersMatchAfterARealTimePlayAndOnAFreshCanvas) {
    fill(*canvas);
    auto first = render(*canvas, 1);
    ASSERT_GT(first.size(), 20u);
    canvas->run(false, false, false);
    // The first render's finish is already counted, so this play ends at a count of 2.
    for (int i = 0; i < 600 && count(DrawCanvas::FINISHED_RUN) < 2; ++i) loop.runFrames(1);
    canvas->setEditMode(true);
    auto second = render(*canvas, 2);
    EXPECT_EQ(second, first);
    auto fresh = std::make_shared<DrawCanvas>();
    fresh->showProgress = [](double) {};
    fill(*fresh);
    auto third = render(*fresh, 3);
    EXPECT_EQ(third.size(), first.size());
    EXPECT_EQ(third == first, true);
}

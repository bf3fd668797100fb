#include "platform/core/EventLoop.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ImageCache.h"
#include "platform/display/ImageLoader.h"
#include "platform/display/PNGEncoder.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace pv;

namespace {

std::shared_ptr<BitmapData> solid(int w, int h, uint32_t argb = 0xFF102030) { return BitmapData::create(w, h, true, argb); }

void writeBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

TEST(ImageCache, LeastRecentlyUsedGoFirstUnderTheByteCap) {
    // 10 x 10 ARGB: 400 bytes of pixels and 256 of bookkeeping each; the cap holds three.
    ImageCache cache(3 * 656 + 10);
    struct Step {
        const char* op; // "put" or "get"
        const char* key;
        std::vector<std::string> present; // after the step
    };
    const Step steps[] = {
        {"put", "a", {"a"}},
        {"put", "b", {"a", "b"}},
        {"put", "c", {"a", "b", "c"}},
        {"get", "a", {"a", "b", "c"}},       // a is now the newest
        {"put", "d", {"a", "c", "d"}},       // b, the oldest, goes
        {"put", "c", {"a", "c", "d"}},       // a second put replaces, no growth
        {"put", "e", {"c", "d", "e"}},
        {"get", "zz", {"c", "d", "e"}},      // a miss changes nothing
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.op) + " " + s.key);
        if (std::string(s.op) == "put") cache.insert(s.key, solid(10, 10));
        else cache.find(s.key);
        EXPECT_EQ(cache.size(), s.present.size());
        for (const char* k : {"a", "b", "c", "d", "e"})
            EXPECT_EQ(cache.contains(k), std::find(s.present.begin(), s.present.end(), k) != s.present.end()) << k;
        EXPECT_EQ(cache.bytes(), s.present.size() * 656);
    }
    // A picture bigger than the cap is not kept; lowering the cap trims at once.
    cache.insert("huge", solid(100, 100));
    EXPECT_EQ(cache.find("huge"), nullptr);
    cache.setCapacity(700);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.contains("e")); // the newest stays
    // Someone disposing a shared picture makes it a miss, not a crash.
    cache.find("e")->dispose();
    EXPECT_EQ(cache.find("e"), nullptr);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.bytes(), 0u);
    // Empty keys (an unreadable file) are never kept.
    cache.insert("", solid(1, 1));
    EXPECT_EQ(cache.size(), 0u);
}

TEST(ImageCache, FileKeysFollowSizeAndTimeAndBytesKeysTheContent) {
    testing_support::TempHome home;
    auto p = home.path() / "a.png";
    writeBytes(p, {1, 2, 3});
    const std::string k1 = ImageCache::fileKey(p.string());
    EXPECT_FALSE(k1.empty());
    EXPECT_EQ(ImageCache::fileKey(p.string()), k1);
    writeBytes(p, {1, 2, 3, 4});
    EXPECT_NE(ImageCache::fileKey(p.string()), k1);
    const std::string k2 = ImageCache::fileKey(p.string());
    writeBytes(p, {9, 9, 9, 9}); // same size: the time tells
    std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) + std::chrono::seconds(5));
    EXPECT_NE(ImageCache::fileKey(p.string()), k2);
    EXPECT_EQ(ImageCache::fileKey((home.path() / "none.png").string()), "");
    EXPECT_EQ(ImageCache::bytesKey({1, 2}), ImageCache::bytesKey({1, 2}));
    EXPECT_NE(ImageCache::bytesKey({1, 2}), ImageCache::bytesKey({2, 1}));
}

// A second load of the same picture is a hit: it still arrives on a later
// turn with the same pixels, and its bitmap is the one already decoded. A
// rewritten file misses.
TEST(ImageLoader, AHitBehavesAsAMissAndARewrittenFileMisses) {
    testing_support::TempHome home;
    ManualClock clock;
    EventLoop loop(clock);
    ImageCache::shared().clear();
    auto file = home.path() / "p.png";
    writeBytes(file, PNGEncoder::encode(*solid(6, 4, 0xFFFF0000)));
    auto bytes = PNGEncoder::encode(*solid(3, 3, 0xFF00FF00));

    struct Source {
        const char* what;
        std::function<void(ImageLoader&)> start;
    };
    const Source sources[] = {
        {"file", [&](ImageLoader& l) { l.load(file.string()); }},
        {"bytes", [&](ImageLoader& l) { l.loadBytes(bytes); }},
    };
    for (const auto& s : sources) {
        SCOPED_TRACE(s.what);
        std::shared_ptr<BitmapData> first;
        for (int round = 0; round < 2; ++round) {
            ImageLoader loader(loop);
            int complete = 0;
            Connections keep;
            keep += loader.addEventListener(Event::COMPLETE, [&](Event&) { ++complete; });
            s.start(loader);
            EXPECT_EQ(complete, 0); // never inside the call, hit or miss
            EXPECT_TRUE(loop.runUntil([&] { return complete > 0; }, 10000));
            ASSERT_NE(loader.bitmap(), nullptr);
            if (round == 0) {
                first = loader.bitmap();
            } else {
                EXPECT_EQ(loader.bitmap(), first); // shared, not decoded again
                EXPECT_EQ(loader.bitmap()->getPixels(loader.bitmap()->rect()), first->getPixels(first->rect()));
            }
        }
    }
    writeBytes(file, PNGEncoder::encode(*solid(5, 5, 0xFF0000FF)));
    ImageLoader again(loop);
    bool done = false;
    Connections keep;
    keep += again.addEventListener(Event::COMPLETE, [&](Event&) { done = true; });
    again.load(file.string());
    EXPECT_TRUE(loop.runUntil([&] { return done; }, 10000));
    ASSERT_NE(again.bitmap(), nullptr);
    EXPECT_EQ(again.bitmap()->width(), 5);
    EXPECT_EQ(again.bitmap()->getPixel32(0, 0), 0xFF0000FFu);
    ImageCache::shared().clear();
}

TEST(ImageLoader, AClosedOrDestroyedLoadersResultIsDropped) {
    ManualClock clock;
    EventLoop loop(clock);
    ImageCache::shared().clear();
    auto bytes = PNGEncoder::encode(*solid(300, 200));
    int told = 0;
    {
        ImageLoader closed(loop);
        Connections keep;
        keep += closed.addEventListener(Event::COMPLETE, [&](Event&) { ++told; });
        keep += closed.addEventListener(ImageLoadEvent::IO_ERROR, [&](Event&) { ++told; });
        closed.loadBytes(bytes);
        closed.close();
        loop.processPending();
        loop.advance(100);
        EXPECT_EQ(told, 0);
        // A new load after the close is heard as usual.
        closed.loadBytes(bytes);
        loop.processPending();
        EXPECT_EQ(told, 1);
    }
    for (int i = 0; i < 8; ++i) {
        auto gone = std::make_unique<ImageLoader>(loop);
        Connections keep;
        keep += gone->addEventListener(Event::COMPLETE, [&](Event&) { ++told; });
        gone->loadBytes(bytes);
        gone.reset();
        keep.clear();
    }
    loop.processPending();
    loop.advance(100);
    EXPECT_EQ(told, 1);
    ImageCache::shared().clear();
}

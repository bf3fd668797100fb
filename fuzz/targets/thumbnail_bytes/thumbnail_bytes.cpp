// Bytes as a thumbnail's picture (first byte odd: a bitmap, else a
// drawing): the loader tells at most one outcome, and a drawing's raster
// fits 80 x 80.
#include "app/ui/utilities/AnySnapshotLoader.h"
#include "platform/core/Clock.h"
#include "platform/core/EventLoop.h"
#include "platform/display/BitmapData.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static pv::ManualClock clock;
    static pv::EventLoop loop(clock);
    if (size == 0) return 0;
    const bool bitmap = data[0] & 1;
    auto loader = std::make_shared<AnySnapshotLoader>(120, 120, true);
    int complete = 0, failed = 0;
    pv::Connection c1 = loader->addEventListener("complete", [&](pv::Event&) { ++complete; });
    pv::Connection c2 = loader->addEventListener("ioError", [&](pv::Event&) { ++failed; });
    loader->loadFromBytes(std::vector<uint8_t>(data + 1, data + size), bitmap);
    for (int i = 0; i < 100 && complete + failed == 0; ++i) {
        loop.processPending();
        loop.advance(20);
    }
    if (complete + failed > 1) std::abort();
    if (complete && !bitmap) {
        auto raster = loader->getBitmapData();
        if (!raster || raster->width() > 80 || raster->height() > 80) std::abort();
    }
    loader->kill();
    loop.processPending();
    return 0;
}

// Feeds arbitrary bytes to the SVG engine as a document: parse, build the
// node tree, render every level frame by frame, capture strokes, rasterise
// the result small, kill. Completion must come and nothing may crash.
#include "app/svg/core/SVGViewer.h"

#include "platform/core/Event.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Renderer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

// Text fields start the font libraries, whose caches live until exit: not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libpango\nleak:libcairo\nleak:libglib\nleak:libgobject\nleak:libharfbuzz\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        pv::Log::setSink([](int, std::string_view, std::string_view) {});
        // A blurred layer costs its area times the blur passes, which is linear
        // but seconds under the sanitizers for the largest layers; smaller
        // layers run the same code and keep every input within the time limit.
        pv::Renderer::maxLayerPixels = 512 * 512;
        return true;
    }();
    (void)quiet;
    if (size > 256 * 1024) return 0;

    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    auto viewer = std::make_shared<SVGViewer>();
    // Linked images are refused without a request; data addresses decode.
    viewer->fetchLinkedImages = false;
    bool done = false;
    pv::Connection c = viewer->addEventListener(SVGViewer::ALL_DONE, [&](pv::Event&) { done = true; });
    viewer->setXmlText(std::string_view(reinterpret_cast<const char*>(data), size));
    // Every level takes one frame and nesting is capped, so completion
    // comes within a bounded number of frames.
    int frames = 0;
    while (!done && frames < SVGViewer::kMaxDepth * 3 + 10) {
        loop.runFrames(1);
        ++frames;
    }
    if (!done) std::abort();
    auto bmp = pv::BitmapData::create(32, 32);
    bmp->draw(*viewer);
    viewer->kill();
    loop.runFrames(2);
    return 0;
}

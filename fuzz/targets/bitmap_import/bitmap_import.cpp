// Picture bytes through the whole import: decode, copy and analysis bitmaps,
// palette, every colour's outlines, the four documents, each read back by
// the SVG engine to completion. Nothing may crash or hang.
#include "app/screens/edit/images/BitmapImportTracing.h"
#include "app/svg/core/SVGViewer.h"

#include "platform/core/Event.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ImageDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

void readBack(const std::string& doc) {
    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    auto viewer = std::make_shared<SVGViewer>();
    viewer->fetchLinkedImages = false;
    bool done = false;
    pv::Connection c = viewer->addEventListener(SVGViewer::ALL_DONE, [&](pv::Event&) { done = true; });
    viewer->setXmlText(doc);
    for (int frames = 0; !done && frames < 50; ++frames) loop.runFrames(1);
    if (!done) std::abort();
    viewer->kill();
    loop.runFrames(2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        pv::Log::setSink([](int, std::string_view, std::string_view) {});
        return true;
    }();
    (void)quiet;
    if (size > 64 * 1024) return 0;
    auto decoded = pv::ImageDecoder::decode(data, size);
    if (!decoded) return 0;
    // Keep each run small: the copy is what is costly, not the analysis.
    auto a = BitmapImportTracing::analyse(*decoded.bitmap, 400);
    if (!a) return 0;
    std::vector<ColourPoints> points;
    for (int i = 0; i < a->maxColours; ++i)
        BitmapImportTracing::buildPointsForColour(a->simpleColourBitmap, a->colours[i].colour, a->scalePoint, points);
    double segEach = 0;
    auto zigzag = BitmapImportTracing::createColourInPoints(a->pngSize.x, a->pngSize.y, segEach);
    readBack(BitmapImportTracing::createXMLFromPoints(points, a->pngSize, 0, true, a->pngBytes));
    readBack(BitmapImportTracing::createXMLFromPoints(points, a->pngSize, 0, false, a->pngBytes));
    readBack(BitmapImportTracing::createXMLFromPoints(zigzag, a->pngSize, segEach, false, a->pngBytes));
    return 0;
}

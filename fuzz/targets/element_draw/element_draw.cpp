// An element of bytes from outside, prepared and drawn to its end in render
// mode. The first byte picks the kind: an SVG drawing, a text written in the
// bundled handwriting font, or an animated GIF; the second the record's
// oddities (draw time, colour effect, style). Every draw must end with
// exactly one "finished_drawing" within a bounded number of ticks.
#include "app/DrawGlobals.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/DrawText.h"
#include "app/drawing/GIFtoXML.h"
#include "app/drawing/Hand.h"
#include "app/fontTools/PNFont.h"
#include "platform/codec/Xml.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

namespace {

std::shared_ptr<PNFont> handwriting() {
    static std::shared_ptr<PNFont> font = [] {
        FilePro file(std::string(PENVELLA_RESOURCE_DIR) + "/fonts/handwriting/script.pnfont");
        return PNFont::createFromFile(file);
    }();
    return font;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        pv::Log::setSink([](int, std::string_view, std::string_view) {});
        setenv("PENVELLA_HOME", "/tmp/penvella-fuzz-element-draw", 1);
        return true;
    }();
    (void)quiet;
    if (size < 2 || size > 128 * 1024) return 0;
    const uint8_t kind = data[0] % 3, quirks = data[1];
    const std::string body(reinterpret_cast<const char*>(data + 2), size - 2);

    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    std::shared_ptr<ElementProperties> record;
    if (kind == 0) {
        auto doc = std::make_shared<pugi::xml_document>();
        pv::Xml::parse(*doc, body);
        record = std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING, "f", doc);
        record->targetHeight = (quirks & 1) ? std::numeric_limits<double>::quiet_NaN() : 120;
    } else if (kind == 1) {
        record = std::make_shared<ElementProperties>(ElementProperties::TYPE_TEXT, "f", nullptr, body.substr(0, 400));
        record->setFont(handwriting());
    } else {
        Bytes gif(body.begin(), body.end());
        record = std::make_shared<ElementProperties>(ElementProperties::TYPE_GIF, "f", GIFtoXML::encode(gif));
    }
    const double times[] = {-1, 0, 700, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), -50, 5000, 2000};
    record->setTargetTime(times[(quirks >> 1) & 7]);
    if (quirks & 16) record->colourEffect = 99;
    if (quirks & 32) record->drawStyle = "x";
    if (quirks & 64) record->brush = 8;

    auto element = std::make_shared<DrawImage>(record);
    bool prepared = false, invalid = false;
    int finished = 0;
    pv::Connection a = element->addEventListener(DrawImage::DRAWING_PREPARED, [&](pv::Event&) { prepared = true; });
    pv::Connection b = element->addEventListener(DrawImage::DRAWING_INVALID, [&](pv::Event&) { invalid = true; });
    pv::Connection c = element->addEventListener(DrawImage::FINISHED_DRAWING, [&](pv::Event&) { ++finished; });
    element->prepare();
    for (int i = 0; i < 2000 && !prepared && !invalid; ++i) loop.runFrames(1);
    if (!prepared && !invalid) std::abort();

    auto hand = Hand::create();
    auto right = std::make_shared<CustomHand>();
    right->setMD5(CustomHand::DEFAULT_RIGHT);
    hand->setHand(right);
    element->slowMode = true;
    element->initForRun();
    // A GIF's own delays may ask for hours: keep the run short.
    if (record->targetTime() > 60000) record->setTargetTime(60000);
    element->draw(hand);
    // Every tick ends a glyph or moves the clock on; a few ticks more for the end.
    const double drawTime = std::isfinite(record->targetTime()) ? std::max(0.0, record->targetTime()) : 0;
    const int glyphs = element->drawText ? element->drawText->countActualCharacters() : 0;
    const int bound = int(drawTime / 1000 * DrawGlobals::renderFrameRate) + glyphs + 10;
    for (int i = 0; i < bound && finished == 0; ++i) element->tick(DrawGlobals::renderFrameRate);
    for (int i = 0; i < 3; ++i) element->tick(DrawGlobals::renderFrameRate);
    if (finished != 1) std::abort();
    element->clearContainer(true);
    loop.runFrames(2);
    return 0;
}

// Any path and any brush value through the brush renderer, in fill mode
// and step by step in progressive mode, then rasterised small.
#include "app/drawing/ElementProperties.h"
#include "app/drawing/brushUtils/BrushProperties.h"
#include "app/drawing/brushUtils/CommandStructure.h"
#include "app/drawing/brushUtils/MultiBrush.h"

#include "platform/core/Log.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Sprite.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Turns the input into a brush record and a list of drawing commands, then renders them twice,
// filled and progressive, each into its own sprite and a 32 x 32 bitmap. The first four bytes
// choose the brush, scale and dots; the rest become commands with matching style entries. It
// checks no result, so only a crash, hang or sanitizer report counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        pv::Log::setSink([](int, std::string_view, std::string_view) {});
        return true;
    }();
    (void)quiet;
    if (size < 4 || size > 4096) return 0;
    ElementProperties record{ElementProperties::TYPE_DRAWING};
    record.brush = (data[0] | (data[1] << 8)) & 0x1FF;
    // Scales from tiny to huge, and some that are no scale at all.
    const double scales[] = {1, 0.25, 3, 0, -1, NAN, 1e-3, 40};
    record.theScale = scales[data[2] % 8];
    const bool withDots = data[3] & 1;
    record.if_dots = withDots;
    BrushProperties brush(record);
    CommandStructure s;
    std::size_t at = 4;
    while (at < size) {
        const int32_t c = 1 + data[at++] % 3;
        const int need = c == 3 ? 4 : 2;
        // A command cut off by the end of the input is dropped whole, so commands and coordinates
        // stay in step.
        if (at + std::size_t(need) > size) break;
        s.commands.push_back(c);
        for (int k = 0; k < need; ++k) s.data.push_back(double(int8_t(data[at++])) * 2);
        s.line_width.push_back(double(data[at - 1] % 40));
        s.line_color.push_back(0x102030u * uint32_t(s.commands.size()));
        s.line_alpha.push_back(0.5);
        s.nodeChanges.push_back(c == 1);
    }
    s.theScale = record.theScale;
    for (bool fill : {true, false}) {
        pv::Sprite scope;
        if (fill) scope.graphics().beginFill(0x808080, 1);
        MultiBrush b(scope, s, brush, fill);
        // Fill mode renders once at the last command, progressive once per command: three commands
        // give 2, then 0, 1, 2. With none, the loop never starts.
        for (int step = 0; step < int(s.commands.size()); step += fill ? int(s.commands.size()) : 1) {
            b.comIndex = fill ? int(s.commands.size()) - 1 : step;
            b.render();
        }
        auto bmp = pv::BitmapData::create(32, 32);
        bmp->draw(scope);
    }
    return 0;
}

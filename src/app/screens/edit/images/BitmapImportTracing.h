#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/tracing/ColourInfo.h"
#include "app/tracing/ColourPoints.h"
#include "app/tracing/PixelImage.h"
#include "platform/display/Point.h"

namespace pv {
class BitmapData;
}

// The picture-independent work of the bitmap import: the PNG copy and the
// analysis bitmap of a decoded picture, its palette, each colour's traced
// outlines, the zigzag strokes and the SVG document text. The dialog paces
// these steps; tests, the fuzz target and the benchmark call them directly.
class BitmapImportTracing {
public:
    static constexpr int SIZE_FOR_ANALYSE = 240;
    static constexpr int MIN_IMAGE_QUALITY = 1024;
    static constexpr int MAX_TRACED_COLOURS = 5;
    static constexpr size_t MIN_OUTLINE_POINTS = 26;

    struct Analysis {
        std::vector<uint8_t> pngBytes;
        pv::Point pngSize;
        PixelImage simpleColourBitmap;
        double scalePoint = 1;
        std::vector<ColourInfo> colours;
        int maxColours = 0;
    };

    // None when the analysis bitmap would have no pixel one way (a picture
    // more than 120 times as long as it is wide) or the PNG copy fails.
    static std::optional<Analysis> analyse(const pv::BitmapData& picture, double imageQuality);

    // Makes near-white pixels (every channel at least 0xFE) transparent.
    static void removeBackground(PixelImage& image);

    // The opaque black mask of the pixels holding every bit of colour c;
    // empty when none does.
    static PixelImage maskForColour(const PixelImage& analysis, uint32_t colour);

    // Colour c's outlines (shapes, then holes) in PNG-copy pixels, appended
    // to points. Failures are logged and end that colour only.
    static void buildPointsForColour(const PixelImage& analysis, uint32_t colour, double scalePoint,
                                     std::vector<ColourPoints>& points);

    static Outline simplifyPoints(const Outline& outline, double scalePoint);

    // One zigzag sweeping a w x h picture; segEach receives its stroke width.
    static std::vector<ColourPoints> createColourInPoints(double width, double height, double& segEach);

    // The SVG document; the picture is embedded unless lineOnly.
    static std::string createXMLFromPoints(const std::vector<ColourPoints>& points, pv::Point pngSize,
                                           double segEach, bool lineOnly, const std::vector<uint8_t>& pngBytes);

    // The stroke-width the document writes.
    static int strokeWidth(double segEach, pv::Point pngSize);
    // Plain decimal text of a path number, never in exponent form.
    static std::string pathNumber(double v);
};

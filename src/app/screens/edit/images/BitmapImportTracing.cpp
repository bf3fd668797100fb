/*
 * Turns a bitmap into coloured strokes and writes them as SVG. analyse() makes two copies of the
 * picture: a PNG for the output and a smaller bitmap in which colours are counted and shapes are
 * found. buildPointsForColour() masks one colour in that bitmap, blurs the mask, extracts its
 * regions and adds their outlines to the caller's list, scaled to PNG pixels.
 * createColourInPoints() makes a plain zigzag over the whole area instead. createXMLFromPoints()
 * accepts either kind of points.
 */
#include "app/screens/edit/images/BitmapImportTracing.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/svg/utils/Base64.h"
#include "app/tracing/BitmapShapeExtractor.h"
#include "app/tracing/FastColourReducer.h"
#include "app/tracing/MarchingSquares.h"
#include "app/utilities/LogSource.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/NumberText.h"
#include "platform/display/BitmapData.h"
#include "platform/display/BlurFilter.h"
#include "platform/display/FilterKernels.h"
#include "platform/display/PNGEncoder.h"

namespace {
const LogSource& source() {
    static const LogSource s = LogSource::ofClass("screens.edit.images::BitmapToSVGDialog");
    return s;
}

// The picture is drawn at the given scale and not stretched to w and h. A canvas smaller than the
// scaled picture cuts off its right and bottom edges, as happens by about a pixel with the
// analysis copy.
std::shared_ptr<pv::BitmapData> scaledCopy(const pv::BitmapData& picture, int w, int h, double scale) {
    auto out = pv::BitmapData::create(w, h, true, 0);
    pv::Matrix m;
    m.scale(scale, scale);
    out->draw(picture, m, {}, pv::BlendMode::Normal, std::nullopt, true);
    return out;
}
} // namespace

std::optional<BitmapImportTracing::Analysis> BitmapImportTracing::analyse(const pv::BitmapData& picture,
                                                                           double imageQuality) {
    const double width = picture.width();
    const double height = picture.height();
    if (width < 1 || height < 1) return std::nullopt;
    Analysis r;

    const double q = std::max<double>(MIN_IMAGE_QUALITY, imageQuality);
    // Shrinks until both sides are within q and never enlarges. With q = 1000, a picture of 2000
    // by 4000 first gives 0.5 for the width, then 0.25 for the height, so the PNG is 500 by 1000.
    double s = 1;
    if (width > q) s = q / width;
    if (height > q && q / height < s) s = q / height;

    const double a = std::min(SIZE_FOR_ANALYSE / width, SIZE_FOR_ANALYSE / height);
    // One pixel less than the scaled side. If the short side scales to 1.5, int gives 1 and the
    // result is 0, which is refused below.
    const int aw = int(width * a) - 1;
    const int ah = int(height * a) - 1;
    if (aw < 1 || ah < 1) {
        SupportLog::report(source(), "loadedComplete: the picture is too long and thin to analyse", 4);
        return std::nullopt;
    }

    try {
        auto copy = scaledCopy(picture, std::max(1, int(width * s)), std::max(1, int(height * s)), s);
        r.pngBytes = pv::PNGEncoder::encode(*copy);
        r.pngSize = {double(copy->width()), double(copy->height())};
        auto simple = scaledCopy(picture, aw, ah, a);
        r.simpleColourBitmap = PixelImage::fromBitmapData(*simple);
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("loadedComplete: ") + e.what(), 4);
        return std::nullopt;
    }
    if (r.pngBytes.empty()) return std::nullopt;
    // Leads from analysis pixels to PNG pixels: dividing by a returns to the source picture,
    // multiplying by s goes on to the PNG. With s = 0.5 and a = 0.25 the factor is 2, so x = 100
    // becomes 200.
    r.scalePoint = s / a;

    // Must come before the colours are indexed, or the near-white background would be among the
    // pixels they are taken from.
    removeBackground(r.simpleColourBitmap);
    r.colours = FastColourReducer::indexColours(r.simpleColourBitmap, true, true, false);
    r.colours.insert(r.colours.begin(), ColourInfo(0, 999));
    // The entry put in front counts towards the limit, so at most MAX_TRACED_COLOURS - 1 indexed
    // colours fit without a reduction. Beyond that the list is built anew with the last flag set,
    // gets its front entry again and is reduced together with the bitmap.
    if (r.colours.size() > size_t(MAX_TRACED_COLOURS)) {
        r.colours = FastColourReducer::indexColours(r.simpleColourBitmap, true, true, true);
        r.colours.insert(r.colours.begin(), ColourInfo(0, 999));
        FastColourReducer::reduce(r.simpleColourBitmap, r.colours);
    }
    r.maxColours = std::min<int>(int(r.colours.size()), MAX_TRACED_COLOURS);
    return r;
}

// Sets pixels to 0 when red, green and blue are all 0xFE or more. 0xFFFEFFFE is cleared, while
// 0xFFFFFDFF stays because its green is 0xFD.
void BitmapImportTracing::removeBackground(PixelImage& image) {
    // Channel by channel: a packed compare of the 24 bits would also take
    // every pixel whose red alone is 255.
    for (uint32_t& p : image.pixels) {
        const uint32_t v = image.readAs(p);
        if (v == 0) continue;
        if (((v >> 16) & 0xFF) >= 0xFE && ((v >> 8) & 0xFF) >= 0xFE && (v & 0xFF) >= 0xFE) p = 0;
    }
}

// Selects pixels that contain all the bits of the colour, which is wider than equality: 0x800000
// takes 0xFFC08040, as 0xC0 has bit 0x80, but not 0xFF408040. Colour 0 has no bits to miss and
// takes every pixel that is not 0. When nothing is selected the result is an empty image, which
// the caller tests for.
PixelImage BitmapImportTracing::maskForColour(const PixelImage& analysis, uint32_t colour) {
    colour &= 0xFFFFFF;
    PixelImage mask(analysis.width, analysis.height, true, 0);
    bool any = false;
    for (size_t i = 0; i < analysis.pixels.size(); ++i) {
        const uint32_t v = analysis.readAs(analysis.pixels[i]);
        if (v == 0 || (v & colour) != colour) continue;
        // A pixel without colour bits differs only in alpha and keeps it.
        mask.pixels[i] = (v & 0xFFFFFF) ? 0xFF000000u : (v & 0xFF000000u);
        any = true;
    }
    if (!any) return PixelImage();
    return mask;
}

void BitmapImportTracing::buildPointsForColour(const PixelImage& analysis, uint32_t colour, double scalePoint,
                                               std::vector<ColourPoints>& points) {
    const PixelImage mask = maskForColour(analysis, colour);
    if (mask.empty()) return;

    ExtractedShapeCollection shapes;
    try {
        // The blur as the bitmap filter applies it, on the alpha alone: the
        // mask is black, so its colour channels stay 0 through every pass.
        using K = pv::FilterKernels;
        const pv::BlurFilter blur(4, 4, 1);
        const pv::FilterInsets in = blur.insets();
        // The plane is larger than the mask by the filter's insets, so the blur has room to spread
        // at the edges. Only the middle is copied back, which keeps the blurred image the size of
        // the mask and its points in analysis coordinates.
        const int w = mask.width + in.left + in.right, h = mask.height + in.top + in.bottom;
        K::Plane plane(size_t(w) * size_t(h), 0);
        for (int y = 0; y < mask.height; ++y)
            for (int x = 0; x < mask.width; ++x)
                plane[size_t(y + in.top) * size_t(w) + size_t(x + in.left)] =
                    uint8_t(mask.pixels[size_t(y) * size_t(mask.width) + size_t(x)] >> 24);
        K::blurPlane(plane, w, h, K::radius(blur.blurX), K::radius(blur.blurY), K::passes(blur.quality));
        PixelImage blurred(mask.width, mask.height, true, 0);
        for (int y = 0; y < mask.height; ++y)
            for (int x = 0; x < mask.width; ++x)
                blurred.pixels[size_t(y) * size_t(mask.width) + size_t(x)] =
                    uint32_t(plane[size_t(y + in.top) * size_t(w) + size_t(x + in.left)]) << 24;
        shapes = BitmapShapeExtractor::extractShapes(blurred);
    } catch (const std::exception& e) {
        SupportLog::report(source(),
                           "shapesForColour extracting shapes: " + std::to_string(colour) + " : " + e.what(), 4);
        return;
    }

    auto trace = [&](std::vector<RegionBitmap>& regions) {
        for (RegionBitmap& region : regions) {
            Outline outline = MarchingSquares::getBlobOutlinePointsClockwise(region);
            // Frees each region's pixels once its outline is taken, so the memory in use shrinks
            // as the loop goes on.
            region = RegionBitmap();
            if (outline.size() >= MIN_OUTLINE_POINTS)
                points.emplace_back(simplifyPoints(outline, scalePoint), colour);
        }
    };
    // Outlines added before an exception stay in points; a failure of the extraction above adds
    // none for this colour.
    try {
        trace(shapes.shapes);
        trace(shapes.negative_shapes);
    } catch (const std::exception& e) {
        SupportLog::report(source(), "shapesForColour creating points: " + std::to_string(colour) + " : " + e.what(),
                           4);
    }
}

// Keeps every k-th point, where k is 2.5 percent of the count, held between 2 and 20. For 500
// points k is 12: indexes 0 to 492 give 42 points, and index 499 is added so that the outline
// keeps its end, 43 in all.
Outline BitmapImportTracing::simplifyPoints(const Outline& outline, double scalePoint) {
    const size_t n = outline.size();
    Outline out;
    if (n == 0) return out;
    size_t k = std::clamp<size_t>(size_t(double(n) * 0.025), 2, 20);
    size_t last = 0;
    for (size_t i = 0; i < n; i += k) {
        out.push_back({outline[i].x * scalePoint, outline[i].y * scalePoint});
        last = i;
    }
    if (last != n - 1) out.push_back({outline[n - 1].x * scalePoint, outline[n - 1].y * scalePoint});
    return out;
}

// Covers the area with one zigzag between two walking points: a runs along the top edge and then
// down the right one, b down the left edge and then along the bottom. For 100 by 100 the step is
// 20, so the first strokes join (20, 0) to (0, 20) and (40, 0) to (0, 40), until b reaches the
// right edge. A width of 0 gives no points.
std::vector<ColourPoints> BitmapImportTracing::createColourInPoints(double w, double h, double& segEach) {
    const double seg = std::clamp((w + h) / 10, 6.0, 50.0);
    pv::Point a, b;
    Outline pts;
    while (b.x < w) {
        if (a.x >= w) {
            a.x = w;
            a.y += seg;
        } else {
            a.x += seg;
        }
        if (b.y >= h) {
            b.y = h;
            b.x += seg;
        } else {
            b.y += seg;
        }
        // A step may overshoot the far edge, so both points are pulled back before use and no
        // stroke leaves the area.
        a = {std::min(a.x, w), std::min(a.y, h)};
        b = {std::min(b.x, w), std::min(b.y, h)};
        pts.push_back(a);
        // Long strokes get their start twice and a middle point: (100, 0) to (0, 100) is 141 long
        // and becomes (100, 0), (100, 0), (50, 50), (0, 100).
        if (pv::Point::distance(a, b) > 100) {
            pts.push_back(a);
            pts.push_back({(a.x + b.x) / 2, (a.y + b.y) / 2});
        }
        pts.push_back(b);
    }
    // Diagonal strokes one step apart lie about 0.71 steps from each other, so a width of 0.75
    // steps lets them overlap slightly. A step of 20 gives 15.
    segEach = seg * 0.75;
    return {ColourPoints(std::move(pts), 0)};
}

// Without a usable segEach the width is 1 percent of the longer side, between 1 and 30: 850 by 600
// gives 8.5, rounded up to 9. The negated compare sends NaN this way too.
int BitmapImportTracing::strokeWidth(double segEach, pv::Point pngSize) {
    double w = segEach;
    if (!(segEach > 1)) w = std::clamp(std::max(pngSize.x, pngSize.y) * 0.01, 1.0, 30.0);
    return int(std::ceil(w));
}

// Keeps exponents out of the path data: a number whose text has an e is written again with 20
// decimals and loses its trailing zeros. They are cut only after a decimal point, as otherwise 100
// would shrink to 1.
std::string BitmapImportTracing::pathNumber(double v) {
    std::string t = pv::numberToString(v);
    if (t.find('e') == std::string::npos) return t;
    t = pv::numberToFixed(v, 20);
    if (t.find('.') != std::string::npos) {
        while (!t.empty() && t.back() == '0') t.pop_back();
        if (!t.empty() && t.back() == '.') t.pop_back();
    }
    return t;
}

// With lineOnly the strokes are visible and stand alone. Otherwise they get opacity 0 and the PNG
// is embedded after them, so the picture shows while the paths are still in the document.
std::string BitmapImportTracing::createXMLFromPoints(const std::vector<ColourPoints>& points, pv::Point pngSize,
                                                     double segEach, bool lineOnly,
                                                     const std::vector<uint8_t>& pngBytes) {
    const std::string W = std::to_string(int(pngSize.x));
    const std::string H = std::to_string(int(pngSize.y));
    const std::string width = std::to_string(strokeWidth(segEach, pngSize));
    std::string x;
    x += "<?xml version=\"1.0\" encoding=\"utf-8\"?> \r";
    x += "<!-- CREATED IN VANTREL PENVELLA -->\r";
    x += "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1 Tiny//EN\" "
         "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11-tiny.dtd\">\r";
    x += "<svg version=\"1.1\" baseProfile=\"tiny\" id=\"Layer_1\" xmlns=\"http://www.w3.org/2000/svg\" "
         "xmlns:xlink=\"http://www.w3.org/1999/xlink\"  x=\"0px\" y=\"0px\" width=\"" +
         W + "px\" height=\"" + H + "px\" viewBox=\"0 0 " + W + " " + H + "\">\r";
    char hex[16];
    for (const ColourPoints& cp : points) {
        std::snprintf(hex, sizeof hex, "%x", unsigned(cp.colour & 0xFFFFFF));
        x += "<path fill=\"none\" stroke=\"#";
        x += hex;
        x += lineOnly ? "\"  " : "\" stroke-opacity = \"0\" ";
        x += "stroke-width=\"" + width + "\" d=\"";
        for (size_t i = 0; i < cp.points.size(); ++i) {
            // Two points give M10,20,L30,40: the comma before each L is part of the separator.
            x += i == 0 ? "M" : ",L";
            x += pathNumber(cp.points[i].x) + "," + pathNumber(cp.points[i].y);
        }
        x += "\" />\r";
    }
    if (!lineOnly) {
        x += "<image width=\"" + W + "\" height=\"" + H + "\" xlink:href=\"data:image/png;base64," +
             Base64::encode(pngBytes) + "\" />";
    }
    x += "\r</svg>";
    return x;
}

/*
 * Keeps an image as premultiplied ARGB words in a Cairo surface and implements pixel access,
 * copying, filling, comparing, filtering and drawing on it. Colours from callers pass through
 * fixAlpha and premultiply on the way in and through unpremultiply on the way out, while clone,
 * copyPixels and applyFilter move stored words directly. toIRect and clip turn a caller's
 * rectangle into whole pixels inside a bitmap. Operations that write words directly finish with
 * markDirty, which informs Cairo and raises the version. After dispose the surface is null and the
 * sizes are 0, which the operations test before touching memory.
 */
#include "platform/display/BitmapData.h"

#include "platform/core/Log.h"
#include "platform/display/BitmapFilter.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace pv {

namespace {

const char* kSource = "display";

// Integer rectangle clipped to 0..w x 0..h.
struct IRect {
    // The zero defaults make an IRect built from {} empty, which is how toIRect and clip report
    // that nothing is left.
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
};

IRect toIRect(const Rectangle& r) {
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height)) return {};
    double l = std::floor(r.x + 1e-9), t = std::floor(r.y + 1e-9);
    double rr = std::floor(r.x + r.width + 1e-9), b = std::floor(r.y + r.height + 1e-9);
    // Clamping must come before the conversion to int, which is undefined for values out of range.
    // With edges within 1e8 either way, a width is at most 2e8 and still fits.
    l = std::clamp(l, -1e8, 1e8);
    t = std::clamp(t, -1e8, 1e8);
    rr = std::clamp(rr, -1e8, 1e8);
    b = std::clamp(b, -1e8, 1e8);
    return {int(l), int(t), int(rr - l), int(b - t)};
}

// A destination coordinate as a whole pixel, kept where integer sums cannot overflow.
int pixelCoord(double v) { return std::isfinite(v) ? int(std::clamp(std::floor(v), -1e8, 1e8)) : 0; }

// Intersects with the bitmap area: x -3 and w 10 against a width of 5 give x 0 and w 5. Negative
// sizes also end up as the empty rectangle.
IRect clip(IRect r, int w, int h) {
    int l = std::max(r.x, 0), t = std::max(r.y, 0);
    int rr = std::min(r.x + r.w, w), b = std::min(r.y + r.h, h);
    if (rr <= l || b <= t) return {};
    return {l, t, rr - l, b - t};
}

// The comparison is unsigned, so with alpha in the mask a pixel of higher alpha ranks above one of
// lower alpha whatever the colours. An unknown op sets ok to false.
bool compareOp(const std::string& op, uint32_t a, uint32_t b, bool& ok) {
    ok = true;
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    if (op == ">") return a > b;
    if (op == ">=") return a >= b;
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    ok = false;
    return false;
}

} // namespace

// Adding 127 before dividing by 255 rounds to nearest: channel 200 at alpha 128 gives 25727 / 255
// = 100. At alpha 0 the colour is lost, because the whole word becomes 0.
uint32_t BitmapData::premultiply(uint32_t argb) {
    uint32_t a = argb >> 24;
    if (a == 255) return argb;
    if (a == 0) return 0;
    auto m = [a](uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (m((argb >> 16) & 0xFF) << 16) | (m((argb >> 8) & 0xFF) << 8) | m(argb & 0xFF);
}

// Reverses premultiply only approximately: the 100 stored at alpha 128 comes back as 25564 / 128 =
// 199, not 200. The cap at 255 matters for words whose channel exceeds their alpha, where the
// quotient would spill into the next channel.
uint32_t BitmapData::unpremultiply(uint32_t p) {
    uint32_t a = p >> 24;
    if (a == 255) return p;
    if (a == 0) return 0;
    auto u = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (u((p >> 16) & 0xFF) << 16) | (u((p >> 8) & 0xFF) << 8) | u(p & 0xFF);
}

BitmapData::BitmapData(int width, int height, bool transparent, uint32_t fill) : transparent_(transparent) {
    // Both limits are needed: 8191 x 2048 has 16775168 pixels and passes, while 8191 x 2049 has
    // 16783359 and fails although each side is allowed.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || long(width) * long(height) > kMaxPixels)
        throw BitmapSizeError("invalid bitmap size " + std::to_string(width) + "x" + std::to_string(height));
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo reports failure through an error surface, not a null pointer. It is released here
    // because the destructor does not run when a constructor throws.
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        throw BitmapSizeError("cannot allocate bitmap " + std::to_string(width) + "x" + std::to_string(height));
    }
    width_ = width;
    height_ = height;
    stride_ = cairo_image_surface_get_stride(surface_);
    // A new image surface starts zeroed, so transparent black needs no pass over the pixels.
    uint32_t p = premultiply(fixAlpha(fill));
    // An opaque bitmap does not return here, since fixAlpha turns even a fill of 0 into
    // 0xFF000000.
    if (p == 0) return;
    cairo_surface_flush(surface_);
    for (int y = 0; y < height_; ++y) std::fill_n(row(y), width_, p);
    cairo_surface_mark_dirty(surface_);
}

BitmapData::~BitmapData() { dispose(); }

// May be called repeatedly, and the destructor relies on that. With width and height at 0, rect()
// is empty too.
void BitmapData::dispose() {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = nullptr;
    width_ = height_ = stride_ = 0;
}

bool BitmapData::alive(const char* op) const {
    if (surface_) return true;
    Log::warn(kSource, std::string("BitmapData.") + op + " on a disposed bitmap ignored");
    return false;
}

// The flush completes pending Cairo drawing before the memory is touched. row() goes through here,
// so it has no valid result once the surface is gone.
uint8_t* BitmapData::data() {
    if (!surface_) return nullptr;
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

const uint8_t* BitmapData::data() const {
    if (!surface_) return nullptr;
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

// Cairo must be told about writes made behind its back, or it may go on using stale cached
// contents.
void BitmapData::markDirty() {
    ++version_;
    if (surface_) cairo_surface_mark_dirty(surface_);
}

cairo_surface_t* BitmapData::surface() const {
    if (surface_) cairo_surface_flush(surface_);
    return surface_;
}

std::shared_ptr<BitmapData> BitmapData::clone() const {
    if (!alive("clone")) return nullptr;
    auto c = std::make_shared<BitmapData>(width_, height_, transparent_, 0);
    const uint8_t* src = data();
    uint8_t* dst = c->data();
    // Rows are copied one by one because each surface has its own stride. Copying stored words
    // avoids the rounding of an unpremultiply and premultiply round trip.
    for (int y = 0; y < height_; ++y) std::memcpy(dst + std::size_t(y) * c->stride_, src + std::size_t(y) * stride_, width_ * 4);
    c->markDirty();
    return c;
}

uint32_t BitmapData::getPixel32(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return unpremultiply(row(y)[x]);
}

void BitmapData::setPixel32(int x, int y, uint32_t argb) {
    if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // Alpha is forced before premultiplying; in the other order an opaque bitmap would store
    // colours darkened by an alpha it then discards.
    row(y)[x] = premultiply(fixAlpha(argb));
    markDirty();
}

void BitmapData::setPixel(int x, int y, uint32_t rgb) {
    if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint32_t old = unpremultiply(row(y)[x]);
    // The old alpha is kept, so a pixel with alpha 0 stays 0 and does not take on the new colour.
    row(y)[x] = premultiply(fixAlpha((old & 0xFF000000u) | (rgb & 0xFFFFFF)));
    markDirty();
}

void BitmapData::fillRect(const Rectangle& r, uint32_t argb) {
    if (!alive("fillRect")) return;
    IRect c = clip(toIRect(r), width_, height_);
    if (c.empty()) return;
    uint32_t p = premultiply(fixAlpha(argb));
    for (int y = c.y; y < c.y + c.h; ++y) std::fill_n(row(y) + c.x, c.w, p);
    markDirty();
}

// Replaces the destination words, or composites over them when mergeAlpha is set. The source is
// clipped first and then the destination, with each trim carried over to the other side so that
// pixels keep their pairing.
void BitmapData::copyPixels(const BitmapData& src, const Rectangle& sourceRect, const Point& dest, bool mergeAlpha) {
    if (!alive("copyPixels") || !src.alive("copyPixels")) return;
    IRect s = toIRect(sourceRect);
    int dx = pixelCoord(dest.x), dy = pixelCoord(dest.y);
    // pixelCoord maps a non-finite value to 0, so without this test such a point would copy to the
    // edge.
    if (!std::isfinite(dest.x) || !std::isfinite(dest.y)) return;
    // Clip against the source, then against the destination.
    IRect sc = clip(s, src.width_, src.height_);
    if (sc.empty()) return;
    // Columns trimmed from the source move the target along: a source x of -2 aimed at 10 starts
    // with source column 0 at 12.
    dx += sc.x - s.x;
    dy += sc.y - s.y;
    IRect d = clip({dx, dy, sc.w, sc.h}, width_, height_);
    if (d.empty()) return;
    // Likewise for the destination: if dx is -3, d.x is 0 and reading starts three columns further
    // into the source.
    int sx = sc.x + (d.x - dx), sy = sc.y + (d.y - dy);
    // Rows are copied through a buffer so that a bitmap may copy onto itself.
    std::vector<uint32_t> buf(std::size_t(d.w) * d.h);
    for (int y = 0; y < d.h; ++y) std::memcpy(&buf[std::size_t(y) * d.w], src.row(sy + y) + sx, d.w * 4);
    for (int y = 0; y < d.h; ++y) {
        uint32_t* out = row(d.y + y) + d.x;
        const uint32_t* in = &buf[std::size_t(y) * d.w];
        for (int x = 0; x < d.w; ++x) {
            uint32_t p = in[x];
            if (mergeAlpha) {
                // Source-over on premultiplied words: source plus destination times (255 - source
                // alpha) / 255. Alpha 128 over alpha 255 gives 128 + 127 = 255.
                uint32_t sa = p >> 24, inv = 255 - sa, q = out[x];
                auto ch = [&](int sh) { return std::min<uint32_t>(255, ((p >> sh) & 0xFF) + (((q >> sh) & 0xFF) * inv + 127) / 255); };
                p = (ch(24) << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
            }
            out[x] = transparent_ ? p : (p | 0xFF000000u);
        }
    }
    markDirty();
}

// The result is packed to the clipped size: a rectangle 10 wide that hangs 4 columns over the
// right edge yields 6 values per row, so callers cannot index it by the width they asked for.
std::vector<uint32_t> BitmapData::getPixels(const Rectangle& r) const {
    std::vector<uint32_t> out;
    if (!alive("getPixels")) return out;
    IRect c = clip(toIRect(r), width_, height_);
    if (c.empty()) return out;
    out.reserve(std::size_t(c.w) * c.h);
    for (int y = c.y; y < c.y + c.h; ++y) {
        const uint32_t* in = row(y) + c.x;
        for (int x = 0; x < c.w; ++x) out.push_back(unpremultiply(in[x]));
    }
    return out;
}

void BitmapData::setPixels(const Rectangle& r, const std::vector<uint32_t>& argb) {
    if (!alive("setPixels")) return;
    IRect full = toIRect(r);
    IRect c = clip(full, width_, height_);
    if (c.empty()) return;
    // Data is laid out over the rectangle as asked; rows outside are skipped.
    std::size_t i = 0;
    for (int y = full.y; y < full.y + full.h; ++y) {
        for (int x = full.x; x < full.x + full.w; ++x, ++i) {
            // Rows written before the data ran out have changed, so they are marked before
            // leaving.
            if (i >= argb.size()) {
                markDirty();
                return;
            }
            if (x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h) row(y)[x] = premultiply(fixAlpha(argb[i]));
        }
    }
    markDirty();
}

void BitmapData::draw(DisplayObject& source, const Matrix& matrix, const ColorTransform& ct, BlendMode blend,
                      const std::optional<Rectangle>& clipRect, bool smoothing, StageQuality quality,
                      RenderRecorder* recorder) {
    if (!alive("draw")) return;
    Renderer::Options o;
    o.matrix = matrix;
    o.colorTransform = ct;
    o.blendMode = blend;
    o.clipRect = clipRect;
    o.smoothing = smoothing;
    o.quality = quality;
    o.recorder = recorder;
    Renderer::render(source, *this, o);
    // Every operator but erase and alpha keeps an opaque destination opaque;
    // only then is the whole bitmap brought back to full alpha.
    std::function<bool(const DisplayObject&)> lowersAlpha = [&](const DisplayObject& d) {
        // The walk covers the whole subtree, so an erasing object nested several levels down is
        // found, and it stops at the first hit.
        if (d.blendMode() == BlendMode::Erase || d.blendMode() == BlendMode::Alpha) return true;
        if (auto* c = dynamic_cast<const DisplayObjectContainer*>(&d))
            for (auto& ch : c->children())
                if (lowersAlpha(*ch)) return true;
        return false;
    };
    bool mayLower = blend == BlendMode::Erase || blend == BlendMode::Alpha;
    if (!mayLower) mayLower = lowersAlpha(source);
    if (!transparent_ && mayLower) {
        for (int y = 0; y < height_; ++y)
            for (uint32_t* p = row(y), *e = p + width_; p != e; ++p) *p |= 0xFF000000u;
        markDirty();
    }
}

void BitmapData::draw(const BitmapData& source, const Matrix& matrix, const ColorTransform& ct, BlendMode blend,
                      const std::optional<Rectangle>& clipRect, bool smoothing) {
    if (!alive("draw") || !source.alive("draw")) return;
    // Cairo puts a context into an error state when given a matrix that cannot be inverted, so
    // such input is turned away before a context exists.
    if (!matrix.isDrawable() || !ct.isFinite()) {
        Log::warn(kSource, "BitmapData.draw: singular or non-finite matrix or colour transform; nothing drawn");
        return;
    }
    Rectangle dev = matrix.transformRect(source.rect());
    if (!(std::fabs(dev.x) < 4194304 && std::fabs(dev.y) < 4194304 && std::fabs(dev.right()) < 4194304 &&
          std::fabs(dev.bottom()) < 4194304)) {
        Log::warn(kSource, "BitmapData.draw: bitmap placed beyond the drawable coordinate range; nothing drawn");
        return;
    }
    cairo_surface_t* img = source.surface();
    std::shared_ptr<BitmapData> tmp;
    double alpha = 1;
    // Paint alpha covers a pure fade; other transforms are applied to a copy, leaving the const
    // source untouched.
    if (!ct.isAlphaOnly() || ct.alphaMultiplier > 1) {
        tmp = source.clone();
        tmp->colorTransform(tmp->rect(), ct);
        img = tmp->surface();
    } else {
        alpha = std::clamp(ct.alphaMultiplier, 0.0, 1.0);
    }
    cairo_t* cr = cairo_create(surface_);
    // This clip is set before the matrix and is therefore in destination pixels. The later one
    // around the bitmap is in source pixels, and Cairo intersects the two.
    if (clipRect) {
        cairo_rectangle(cr, clipRect->x, clipRect->y, clipRect->width, clipRect->height);
        cairo_clip(cr);
    }
    cairo_matrix_t m{matrix.a, matrix.b, matrix.c, matrix.d, matrix.tx, matrix.ty};
    cairo_set_matrix(cr, &m);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), smoothing ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    bool supported = true;
    cairo_set_operator(cr, Renderer::cairoOperator(blend, supported));
    cairo_rectangle(cr, 0, 0, source.width(), source.height());
    // Clipping to the bitmap's outline confines the paint to it. Without this, operators that also
    // affect areas where the source is empty would change the rest of the destination.
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, alpha);
    Renderer::checkContext(cr, "BitmapData.draw");
    cairo_destroy(cr);
    markDirty();
}

int BitmapData::threshold(const BitmapData& src, const Rectangle& sourceRect, const Point& dest, const std::string& op,
                          uint32_t thr, uint32_t color, uint32_t mask, bool copySource) {
    if (!alive("threshold") || !src.alive("threshold")) return 0;
    bool ok = true;
    // A trial comparison validates op once, before a pixel is touched.
    compareOp(op, 0, 0, ok);
    if (!ok) {
        Log::warn(kSource, "BitmapData.threshold: unknown operation '" + op + "'");
        return 0;
    }
    IRect s = clip(toIRect(sourceRect), src.width_, src.height_);
    if (s.empty()) return 0;
    int dx = pixelCoord(dest.x) + (s.x - toIRect(sourceRect).x), dy = pixelCoord(dest.y) + (s.y - toIRect(sourceRect).y);
    // getPixels returns a copy, so src may be this bitmap without freshly written pixels being
    // tested again.
    std::vector<uint32_t> in = src.getPixels({double(s.x), double(s.y), double(s.w), double(s.h)});
    int count = 0;
    uint32_t t = thr & mask;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            uint32_t p = in[std::size_t(y) * s.w + x];
            // With op ">", thr 0x80 and mask 0xFF, the pixel 0xFF2040A0 is tested as 0xA0 > 0x80
            // and matches.
            bool hit = compareOp(op, p & mask, t, ok);
            int tx = dx + x, ty = dy + y;
            // Counting precedes the bounds test, so matches that would land outside this bitmap
            // are still included in the result.
            if (hit) ++count;
            if (tx < 0 || ty < 0 || tx >= width_ || ty >= height_) continue;
            if (hit)
                row(ty)[tx] = premultiply(fixAlpha(color));
            else if (copySource)
                row(ty)[tx] = premultiply(fixAlpha(p));
        }
    markDirty();
    return count;
}

// Works with an explicit stack of seed pixels, each grown into a horizontal run, so large areas
// cannot exhaust the call stack. Pixels are compared as stored words, with no tolerance.
void BitmapData::floodFill(int x, int y, uint32_t argb) {
    if (!alive("floodFill") || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint32_t target = row(y)[x];
    uint32_t repl = premultiply(fixAlpha(argb));
    // Needed for termination: filled pixels would otherwise still equal the target and be queued
    // again and again.
    if (target == repl) return;
    std::vector<std::pair<int, int>> stack{{x, y}};
    while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        stack.pop_back();
        uint32_t* r = row(cy);
        // A seed may have been filled through another run since it was queued.
        if (r[cx] != target) continue;
        // Fill the run, then queue the rows above and below.
        int l = cx, rr = cx;
        while (l > 0 && r[l - 1] == target) --l;
        while (rr < width_ - 1 && r[rr + 1] == target) ++rr;
        for (int i = l; i <= rr; ++i) r[i] = repl;
        for (int ny : {cy - 1, cy + 1}) {
            if (ny < 0 || ny >= height_) continue;
            // One seed per connected stretch is enough, since the run grows both ways when popped.
            // Below a run from 2 to 8, target pixels at 2-4 and 6-7 queue just columns 2 and 6.
            uint32_t* nr = row(ny);
            for (int i = l; i <= rr; ++i)
                if (nr[i] == target && (i == l || nr[i - 1] != target)) stack.push_back({i, ny});
        }
    }
    markDirty();
}

Rectangle BitmapData::getColorBoundsRect(uint32_t mask, uint32_t color, bool findColor) const {
    if (!alive("getColorBoundsRect")) return {};
    // The bounds start inverted, so the first match sets all four; r still at -1 after the scan
    // means there was none.
    int l = width_, t = height_, r = -1, b = -1;
    uint32_t want = color & mask;
    for (int y = 0; y < height_; ++y) {
        const uint32_t* in = row(y);
        for (int x = 0; x < width_; ++x) {
            bool eq = (unpremultiply(in[x]) & mask) == want;
            if (eq == findColor) {
                l = std::min(l, x);
                r = std::max(r, x);
                t = std::min(t, y);
                b = std::max(b, y);
            }
        }
    }
    if (r < 0) return {};
    // Edges are inclusive, hence the added 1: matches at columns 2 and 5 give a width of 4.
    return {double(l), double(t), double(r - l + 1), double(b - t + 1)};
}

BitmapData::CompareResult BitmapData::compare(const BitmapData& o) const {
    CompareResult res;
    if (!alive("compare") || !o.alive("compare")) return res;
    if (o.width_ != width_ || o.height_ != height_) {
        res.sizesDiffer = true;
        return res;
    }
    std::shared_ptr<BitmapData> diff;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            uint32_t p = unpremultiply(row(y)[x]), q = unpremultiply(o.row(y)[x]);
            if (p == q) continue;
            // Created at the first mismatch, so a null difference means equality. It starts at 0,
            // which is what equal pixels keep.
            if (!diff) diff = std::make_shared<BitmapData>(width_, height_, true, 0);
            uint32_t out;
            if ((p & 0xFFFFFF) != (q & 0xFFFFFF)) {
                // Channel differences wrap modulo 256: 0x10 minus 0x20 gives 0xF0. When colours
                // differ, the result is opaque and a difference in alpha is not shown.
                auto d = [&](int sh) { return ((((p >> sh) & 0xFF) - ((q >> sh) & 0xFF)) & 0xFF) << sh; };
                out = 0xFF000000u | d(16) | d(8) | d(0);
            } else {
                // Alpha-only differences are stored as the alpha of white: 0xFF against 0x80 gives
                // 0x7FFFFFFF.
                out = ((((p >> 24) - (q >> 24)) & 0xFF) << 24) | 0xFFFFFF;
            }
            diff->row(y)[x] = premultiply(out);
        }
    if (diff) diff->markDirty();
    res.difference = diff;
    return res;
}

void BitmapData::copyChannel(const BitmapData& src, const Rectangle& sourceRect, const Point& dest, unsigned sc,
                             unsigned dc) {
    if (!alive("copyChannel") || !src.alive("copyChannel")) return;
    auto shift = [](unsigned ch) -> int {
        switch (ch) {
        case 1: return 16;
        case 2: return 8;
        case 4: return 0;
        case 8: return 24;
        default: return -1;
        }
    };
    int ss = shift(sc), ds = shift(dc);
    // Channel values cannot be combined; 3, for instance, is rejected.
    if (ss < 0 || ds < 0) {
        Log::warn(kSource, "BitmapData.copyChannel: unknown channel");
        return;
    }
    // Alpha is fixed at 0xFF in an opaque bitmap, so there is nothing to write.
    if (ds == 24 && !transparent_) return;
    IRect s0 = toIRect(sourceRect);
    IRect s = clip(s0, src.width_, src.height_);
    if (s.empty()) return;
    std::vector<uint32_t> in = src.getPixels({double(s.x), double(s.y), double(s.w), double(s.h)});
    int dx = pixelCoord(dest.x) + (s.x - s0.x), dy = pixelCoord(dest.y) + (s.y - s0.y);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            int tx = dx + x, ty = dy + y;
            if (tx < 0 || ty < 0 || tx >= width_ || ty >= height_) continue;
            uint32_t v = (in[std::size_t(y) * s.w + x] >> ss) & 0xFF;
            // The channel is replaced in the unpremultiplied colour, because a new alpha changes
            // how the other channels are stored: alpha 0x80 put into 0xFF2040A0 gives 0x802040A0.
            // A pixel stored as 0 has no colour left, so raising its alpha makes it black.
            uint32_t p = unpremultiply(row(ty)[tx]);
            p = (p & ~(0xFFu << ds)) | (v << ds);
            row(ty)[tx] = premultiply(fixAlpha(p));
        }
    markDirty();
}

// Pure arithmetic on the insets, without clipping, so the result may reach outside the bitmap: x
// 10 with a left inset of 4 gives 6.
Rectangle BitmapData::generateFilterRect(const Rectangle& r, const BitmapFilter& f) const {
    FilterInsets in = f.insets();
    return Rectangle::fromEdges(r.x - in.left, r.y - in.top, r.right() + in.right, r.bottom() + in.bottom);
}

void BitmapData::applyFilter(const BitmapData& src, const Rectangle& sourceRect, const Point& dest,
                             const BitmapFilter& f) {
    if (!alive("applyFilter") || !src.alive("applyFilter")) return;
    IRect s = clip(toIRect(sourceRect), src.width_, src.height_);
    if (s.empty()) return;
    FilterInsets in = f.insets();
    int w = s.w + in.left + in.right, h = s.h + in.top + in.bottom;
    if (long(w) * long(h) > kMaxPixels * 4L) {
        Log::warn(kSource, "BitmapData.applyFilter: filter area too large; nothing drawn");
        return;
    }
    // The zeroed margin gives the filter room to spread beyond the source area. As the filter
    // works on this buffer, source and destination may be the same bitmap.
    std::vector<uint32_t> buf(std::size_t(w) * h, 0);
    for (int y = 0; y < s.h; ++y) std::memcpy(&buf[std::size_t(y + in.top) * w + in.left], src.row(s.y + y) + s.x, s.w * 4);
    f.apply(buf.data(), w, h, w);
    // dest marks where the unfiltered corner lands: for x 10 and a left inset of 4, buffer column
    // 0 goes to 6 and column 4 to 10.
    int ox = pixelCoord(dest.x) - in.left, oy = pixelCoord(dest.y) - in.top;
    for (int y = 0; y < h; ++y) {
        int ty = oy + y;
        if (ty < 0 || ty >= height_) continue;
        for (int x = 0; x < w; ++x) {
            int tx = ox + x;
            if (tx < 0 || tx >= width_) continue;
            uint32_t p = buf[std::size_t(y) * w + x];
            // The output replaces what was there, margins included, so transparent buffer pixels
            // clear a transparent destination and turn an opaque one black.
            row(ty)[tx] = transparent_ ? p : (p | 0xFF000000u);
        }
    }
    markDirty();
}

void BitmapData::colorTransform(const Rectangle& r, const ColorTransform& ct) {
    if (!alive("colorTransform")) return;
    if (!ct.isFinite()) {
        Log::warn(kSource, "BitmapData.colorTransform: non-finite colour transform ignored");
        return;
    }
    IRect c = clip(toIRect(r), width_, height_);
    for (int y = c.y; y < c.y + c.h; ++y) {
        uint32_t* p = row(y) + c.x;
        // ct works on unpremultiplied channels, hence the conversion both ways around it.
        for (int x = 0; x < c.w; ++x) p[x] = premultiply(fixAlpha(ct.apply(unpremultiply(p[x]))));
    }
    markDirty();
}

} // namespace pv

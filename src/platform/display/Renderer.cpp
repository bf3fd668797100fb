/*
 * Draws a display tree into a bitmap through Cairo. Renderer::render sets up the clip, the root's
 * matrix and one Target, then renderNode decides for each object reached whether it can be painted
 * straight away by drawContent, which recurses into the children, or needs renderLayered, which
 * paints it into its own surface, applies filters, mask and alpha, and composites the result. Pass
 * carries the settings of the walk, while Target names the surface being painted. Two results are
 * kept on the objects between renders: bounds for culling, and finished layers of objects with
 * cacheAsBitmap set.
 */
#include "platform/display/Renderer.h"

#include "platform/core/Log.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapFilter.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Graphics.h"

#include <algorithm>
#include <cmath>

namespace pv {

long Renderer::maxLayerPixels = BitmapData::kMaxPixels;

namespace {

const char* kSource = "display";

struct IBox {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    IBox intersect(const IBox& o) const {
        int l = std::max(x, o.x), t = std::max(y, o.y), r = std::min(x + w, o.x + o.w), b = std::min(y + h, o.y + o.h);
        if (r <= l || b <= t) return {};
        return {l, t, r - l, b - t};
    }
};

// Smallest whole-pixel box that covers r. Clamping the edges to 1e8 either way keeps the int casts
// and the width (at most 2e8) in range even for infinite edges; a NaN edge gives an empty box.
IBox outward(const Rectangle& r) {
    if (std::isnan(r.x) || std::isnan(r.y) || std::isnan(r.right()) || std::isnan(r.bottom())) return {};
    auto c = [](double v) { return std::clamp(v, -1e8, 1e8); };
    double l = std::floor(c(r.x)), t = std::floor(c(r.y)), rr = std::ceil(c(r.right())), b = std::ceil(c(r.bottom()));
    return {int(l), int(t), int(rr - l), int(b - t)};
}

// A layer surface, or null when Cairo cannot make one that size (its
// sides are limited to 32767 pixels) or memory runs out.
cairo_surface_t* newSurface(int w, int h) {
    if (w <= 0 || h <= 0 || w > 32767 || h > 32767 || long(w) * long(h) > Renderer::maxLayerPixels) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // On failure Cairo hands back an error surface, not a null pointer, and that object has to be
    // destroyed like a good one.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

// A drawing surface: pixel (0, 0) of the surface sits at device (ox, oy).
struct Target {
    cairo_surface_t* surface;
    cairo_t* cr;
    int ox, oy, w, h;
    std::optional<IBox> cull; // where drawing can show (the clip); the whole surface when unset
    IBox box() const { return {ox, oy, w, h}; }
    IBox cullBox() const { return cull ? cull->intersect(box()) : box(); }
};

// Device pixels added around a subtree's bounds before it is skipped:
// hairlines and strokes that do not scale reach past the local bounds.
constexpr double kCullMargin = 16;

// Degenerate rectangles (a hairline along an axis) count: only their edges are used.
Rectangle spanOf(const Rectangle& a, const Rectangle& b) {
    return Rectangle::fromEdges(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.right(), b.right()),
                                std::max(a.bottom(), b.bottom()));
}

bool finiteRect(const Rectangle& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// Local bounds of o and its subtree, kept on the object until changeCount moves on; a change in a
// child must therefore also change its parents' counts. Child kind 0 is not painted, 1 has a
// usable box, 2 is to be visited every time. Unbounded means the bounds cannot prove that nothing
// shows, because of filters, the alpha blend or non-finite content, and it passes up from painted
// children to their container.
const DisplayObject::CullBounds& cullBounds(const DisplayObject& o) {
    auto& cb = o.cullBounds_;
    if (cb.valid && cb.stamp == o.changeCount()) return cb;
    DisplayObject::CullBounds fresh;
    fresh.valid = true;
    fresh.stamp = o.changeCount();
    fresh.unbounded = !o.filters().empty() || o.blendMode() == BlendMode::Alpha;
    Rectangle r = o.contentBounds(true);
    if (!finiteRect(r)) fresh.unbounded = true;
    if (auto* c = dynamic_cast<const DisplayObjectContainer*>(&o)) {
        const auto& kids = c->children();
        fresh.childBoxes.resize(kids.size());
        fresh.childKinds.assign(kids.size(), 0);
        for (std::size_t i = 0; i < kids.size(); ++i) {
            const auto& ch = kids[i];
            if (!ch->visible() || ch->isMask()) continue;
            if (!ch->matrix().isFinite()) {
                fresh.childKinds[i] = 2; // drawing it tells why it is not drawn
                continue;
            }
            const auto& sub = cullBounds(*ch);
            const Rectangle box = ch->matrix().transformRect(sub.bounds);
            fresh.childBoxes[i] = box;
            fresh.childKinds[i] = sub.unbounded || !finiteRect(box) ? 2 : 1;
            if (sub.unbounded) fresh.unbounded = true;
            r = spanOf(r, box);
        }
    }
    fresh.bounds = r;
    cb = fresh;
    return cb;
}

// Whether nothing of o, drawn through M, can land in the box.
bool outsideBox(const DisplayObject& o, const Matrix& M, const IBox& box) {
    const auto& cb = cullBounds(o);
    if (cb.unbounded) return false;
    Rectangle dev = M.transformRect(cb.bounds);
    if (!finiteRect(dev)) return false;
    // With a box starting at x 0, an object whose right edge is at -16 is skipped, since -16 + 16
    // <= 0, while one at -15 is drawn.
    return dev.right() + kCullMargin <= box.x || dev.x - kCullMargin >= box.x + box.w ||
           dev.bottom() + kCullMargin <= box.y || dev.y - kCullMargin >= box.y + box.h;
}

// maskDepth is mutable because the Pass travels as const; renderLayered raises it around drawing a
// mask and lowers it afterwards, so it counts nesting and not masks in total.
struct Pass {
    const Renderer::Options& opt;
    const DisplayObject* root;
    Matrix rootDevice;
    IBox clip;
    mutable int maskDepth = 0; // masks being drawn for masks...
};

// A record about object o drawn through m; callers add the fields their kind carries.
RenderRecord objectRecord(RenderRecord::Kind kind, const DisplayObject& o, const Matrix& m, std::string detail) {
    RenderRecord r{kind};
    r.name = o.name();
    r.object = &o;
    r.matrix = m;
    r.detail = std::move(detail);
    return r;
}

void recordSkip(const Pass& p, const DisplayObject& o, const Matrix& m, const std::string& why) {
    if (p.opt.recorder) p.opt.recorder->record(objectRecord(RenderRecord::Kind::Skipped, o, m, why));
}

// Scales each pixel's alpha (premultiplied storage) by k and adds off (0..255 units).
void scaleAlpha(cairo_surface_t* s, double k, double off) {
    cairo_surface_flush(s);
    uint8_t* d = cairo_image_surface_get_data(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s),
        st = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(d + std::size_t(y) * st);
        for (int x = 0; x < w; ++x) {
            uint32_t p = row[x];
            uint32_t a = p >> 24;
            if (a == 0) continue; // offsets do not create colour where there is none
            // Storage is premultiplied, so colour must change by the same ratio as alpha or its
            // hue would shift. Alpha 128 with k 0.5 and off 0 gives na 64 and f 0.5, and a channel
            // of 100 becomes 50. A premultiplied channel may not exceed its alpha, hence the cap
            // at na.
            double na = std::clamp(a * k + off, 0.0, 255.0);
            double f = na / a;
            auto ch = [&](int sh) { return uint32_t(std::min(na, std::round(((p >> sh) & 0xFF) * f))); };
            row[x] = (uint32_t(std::lround(na)) << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
        }
    }
    cairo_surface_mark_dirty(s);
}

// Blend modes Cairo has no operator for, done by hand over the target.
void customBlend(Target& t, cairo_surface_t* layer, int lx, int ly, BlendMode mode, double alpha, const IBox& clip) {
    IBox lb{lx, ly, cairo_image_surface_get_width(layer), cairo_image_surface_get_height(layer)};
    IBox area = lb.intersect(t.box()).intersect(clip);
    if (area.empty()) return;
    cairo_surface_flush(t.surface);
    cairo_surface_flush(layer);
    uint8_t* td = cairo_image_surface_get_data(t.surface);
    uint8_t* ld = cairo_image_surface_get_data(layer);
    int ts = cairo_image_surface_get_stride(t.surface), ls = cairo_image_surface_get_stride(layer);
    for (int y = area.y; y < area.y + area.h; ++y) {
        auto* trow = reinterpret_cast<uint32_t*>(td + std::size_t(y - t.oy) * ts);
        auto* lrow = reinterpret_cast<uint32_t*>(ld + std::size_t(y - ly) * ls);
        for (int x = area.x; x < area.x + area.w; ++x) {
            uint32_t s = lrow[x - lx];
            uint32_t& d = trow[x - t.ox];
            double sa = (s >> 24) / 255.0 * alpha;
            if (sa <= 0) continue;
            double da = d >> 24;
            // Destination alpha is kept; just the colour channels change. With layer alpha 0.5,
            // Subtract takes a stored source channel of 100 from 200 as 200 - 50 = 150. Invert
            // with da 255, dc 200 and sa 0.5 gives 100 + 27.5 = 127.5, stored as 128.
            uint32_t out = d & 0xFF000000u;
            for (int sh = 0; sh < 24; sh += 8) {
                double dc = (d >> sh) & 0xFF, sc = ((s >> sh) & 0xFF) * alpha, r;
                if (mode == BlendMode::Subtract)
                    r = std::max(0.0, dc - sc);
                else // Invert: the destination's colour inverted where the source covers
                    r = dc * (1 - sa) + (da - dc) * sa;
                out |= uint32_t(std::clamp(std::lround(r), 0L, long(da))) << sh;
            }
            d = out;
        }
    }
    cairo_surface_mark_dirty(t.surface);
}

void renderNode(const Pass& p, const DisplayObject& o, const Matrix& M, const ColorTransform& CT, BlendMode blend,
                Target& t, bool coverage);

// Paints the object's own content, then its children over it in list order. op and blend apply to
// the own content alone; each child goes through renderNode with its own blend mode.
void drawContent(const Pass& p, const DisplayObject& o, const Matrix& M, const ColorTransform& CT, Target& t,
                 bool coverage, cairo_operator_t op, BlendMode blend) {
    RenderContext ctx;
    ctx.cr = t.cr;
    // M maps to device pixels, but a layer surface starts at (ox, oy): with ox 100, device x 130
    // has to land on surface pixel 30.
    ctx.matrix = M.concatenated(Matrix::translation(-t.ox, -t.oy));
    ctx.colorTransform = CT;
    ctx.quality = p.opt.quality;
    ctx.smoothing = p.opt.smoothing;
    ctx.coverageOnly = coverage;
    ctx.recorder = p.opt.recorder;
    ctx.object = &o;
    ctx.op = op;
    ctx.blend = blend;
    o.renderContent(ctx);
    if (auto* c = dynamic_cast<const DisplayObjectContainer*>(&o)) {
        const IBox box = t.cullBox();
        const auto& kids = c->children();
        const auto& cb = cullBounds(*c);
        // Kept child boxes through a matrix without rotation: four products a child.
        const bool quick = M.b == 0 && M.c == 0 && cb.childKinds.size() == kids.size();
        const double bl = box.x - kCullMargin, bt = box.y - kCullMargin, br = box.x + box.w + kCullMargin,
                     bb = box.y + box.h + kCullMargin;
        for (std::size_t i = 0; i < kids.size(); ++i) {
            // The kept kinds answer without touching the child (its visibility
            // and mask state are part of this container's change count).
            if (quick && cb.childKinds[i] == 0) continue;
            if (quick && cb.childKinds[i] == 1) {
                const Rectangle& r = cb.childBoxes[i];
                // With b and c zero, device x depends on local x alone. A negative scale swaps the
                // edges, as a -1 with tx 100 turns 10..30 into 90..70, hence the min and max
                // below.
                const double x0 = M.a * r.x + M.tx, x1 = M.a * r.right() + M.tx;
                const double y0 = M.d * r.y + M.ty, y1 = M.d * r.bottom() + M.ty;
                if (std::max(x0, x1) <= bl || std::min(x0, x1) >= br || std::max(y0, y1) <= bt ||
                    std::min(y0, y1) >= bb)
                    continue;
            }
            const auto& ch = kids[i];
            if (!ch->visible() || ch->isMask()) continue;
            Matrix cm = ch->matrix().concatenated(M);
            if (!quick && outsideBox(*ch, cm, box)) continue;
            renderNode(p, *ch, cm, CT.concatenated(ch->colorTransform()), ch->blendMode(), t, coverage);
        }
    }
}

} // namespace

namespace {

// What a cached picture was drawn from, object by object in paint order:
// enough to tell "only a Graphics list grew" from any other change.
struct NodeSnap {
    const DisplayObject* obj;
    Matrix m;
    ColorTransform ct;
    bool visible;
    BlendMode blend;
    std::vector<const BitmapFilter*> filters;
    const DisplayObject* mask;
    bool cache;
    int children;
    const BitmapData* bmp;
    uint64_t bmpVersion;
    uint64_t own;
    const Graphics* g;
    Graphics::TailMark mark;
    std::size_t gCount;
    uint64_t gVersion;
};

// Appends the object, then its children, then its mask, and compareSnaps relies on that order to
// know what came last. depth grows at masks alone, so two objects masking each other stop at
// kMaxMaskDepth instead of recursing for ever.
void snapshot(const DisplayObject& o, std::vector<NodeSnap>& out, bool top = true, int depth = 0) {
    NodeSnap n{&o, o.matrix(), o.colorTransform(), o.visible(), o.blendMode(), {}, o.mask().get(), o.cacheAsBitmap(),
               0, nullptr, 0, o.ownContentCount(), o.graphicsList(), {}, 0, 0};
    for (auto& f : o.filters()) n.filters.push_back(f.get());
    if (auto* b = dynamic_cast<const Bitmap*>(&o); b && b->bitmapData()) {
        n.bmp = b->bitmapData().get();
        n.bmpVersion = b->bitmapData()->version();
    }
    if (n.g) {
        n.mark = n.g->tailMark();
        n.gCount = n.g->commandCount();
        n.gVersion = n.g->version();
    }
    auto* c = dynamic_cast<const DisplayObjectContainer*>(&o);
    n.children = c ? c->numChildren() : 0;
    out.push_back(std::move(n));
    // Masks are not painted where they sit; a mask inside the picture counts
    // through the object it masks. The cached object's own mask is applied
    // after the cache and is not part of it.
    if (c)
        for (auto& ch : c->children())
            if (!ch->isMask()) snapshot(*ch, out, false, depth);
    if (!top && o.mask() && depth < DisplayObject::kMaxMaskDepth) snapshot(*o.mask(), out, false, depth + 1);
}

// Same: the kept picture holds; Grown: only the last-painted Graphics list
// grew (its index in `grown`); Different: draw again.
enum class SnapDiff { Same, Grown, Different };

// Entry 0 is the cached object. Its matrix and colour transform are left out because renderLayered
// has them in its own key, and its blend and mask because they are applied after the cache. An
// empty old list gives Different, which renderLayered uses to discard a picture.
SnapDiff compareSnaps(const std::vector<NodeSnap>& old, const std::vector<NodeSnap>& now, int& grown) {
    grown = -1;
    if (old.size() != now.size() || old.empty()) return SnapDiff::Different;
    for (std::size_t i = 0; i < now.size(); ++i) {
        const NodeSnap &a = old[i], &b = now[i];
        if (a.obj != b.obj || a.own != b.own || a.g != b.g || a.children != b.children || a.bmp != b.bmp ||
            a.bmpVersion != b.bmpVersion || a.filters != b.filters)
            return SnapDiff::Different;
        if (i > 0 && (!(a.m == b.m) || !(a.ct == b.ct) || a.visible != b.visible || a.blend != b.blend ||
                      a.mask != b.mask || a.cache != b.cache))
            return SnapDiff::Different;
        if (b.g && b.gVersion != a.gVersion) {
            // A second changed list, or one whose tail cannot be drawn by itself, rules out
            // extending. Of three entries, a growth at index 2 is Grown, while at index 1 it is
            // Different, since entry 2 was painted above it.
            if (grown >= 0 || !b.g->canDrawTail(a.mark)) return SnapDiff::Different;
            grown = int(i);
        }
    }
    if (grown < 0) return SnapDiff::Same;
    // Only the very last thing painted may grow: anything above it would be covered wrongly.
    return grown == int(now.size()) - 1 ? SnapDiff::Grown : SnapDiff::Different;
}

} // namespace

// The kept layer of a cacheAsBitmap object and the conditions it was drawn under. It holds one
// reference to the surface, and renderLayered takes another while using it. ix and iy are valid
// for tx and ty alone; other positions are found from the difference, so the four must be updated
// together.
struct DisplayObject::Cache {
    cairo_surface_t* surface = nullptr;
    std::vector<NodeSnap> snap;
    StageQuality quality = StageQuality::Best;
    bool smoothing = false;
    double a = 0, b = 0, c = 0, d = 0, fx = 0, fy = 0; // matrix without its whole-pixel translation
    int ix = 0, iy = 0;                                // layer position for the cached translation
    double tx = 0, ty = 0;
    ColorTransform ct;
    ~Cache() {
        if (surface) cairo_surface_destroy(surface);
    }
};

namespace {

// Brings a kept picture up to date when the only change below the cached
// object is that the last-painted Graphics list grew: draws just the new
// commands onto it (growing the picture when the drawing spreads). False
// when the change is of any other kind.
bool extendCache(const Pass& p, const DisplayObject& o, const Matrix& M, const ColorTransform& inner, const IBox& dev,
                 DisplayObject::Cache& slot, std::vector<NodeSnap>& now, int grown, int& lx, int& ly) {
    // Filters have already been run over the kept pixels, so new commands drawn on top would lack
    // them.
    if (!o.filters().empty()) return false;
    const std::vector<NodeSnap>& old = slot.snap;
    const DisplayObject* g = now[grown].obj;
    std::vector<const DisplayObject*> chain;
    // Snapshots also list masks. Reaching the top of the tree without meeting o means the grown
    // list belongs to a mask from elsewhere; a mask inside o is caught by isMask below.
    for (const DisplayObject* q = g; q != &o; q = q->parent()) {
        if (!q) return false;
        chain.push_back(q);
    }
    Matrix gm = M;
    ColorTransform gct = inner;
    // Back down from the cached object, collecting matrix and colour as drawContent would. An
    // object on the way with a mask, filters, a blend mode or its own cache needs a layer around
    // its whole content, which a partial draw cannot give.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const DisplayObject* q = *it;
        if (!q->visible() || q->isMask() || q->blendMode() != BlendMode::Normal || !q->filters().empty() || q->mask() ||
            q->cacheAsBitmap())
            return false;
        gm = q->matrix().concatenated(gm);
        gct = gct.concatenated(q->colorTransform());
    }
    if (!gm.isDrawable() || !gct.isFinite()) return false;

    int x0 = slot.ix + int(std::floor(M.tx) - std::floor(slot.tx)), y0 = slot.iy + int(std::floor(M.ty) - std::floor(slot.ty));
    IBox have{x0, y0, cairo_image_surface_get_width(slot.surface), cairo_image_surface_get_height(slot.surface)};
    // When the new bounds leave the kept picture, it is copied into a larger one first. A union
    // 200 wide gets 50 on each side and becomes 300; one 40 wide gets the minimum of 16 and
    // becomes 72. If memory runs out, the slot is still untouched and the caller redraws
    // everything.
    if (dev.intersect(have).w != dev.w || dev.intersect(have).h != dev.h) {
        // Grow with a margin so that a spreading drawing does not regrow every frame.
        int l = std::min(have.x, dev.x), t = std::min(have.y, dev.y);
        int r = std::max(have.x + have.w, dev.x + dev.w), b = std::max(have.y + have.h, dev.y + dev.h);
        int mx = std::max(16, (r - l) / 4), my = std::max(16, (b - t) / 4);
        IBox u{l - mx, t - my, r - l + 2 * mx, b - t + 2 * my};
        cairo_surface_t* bigger = newSurface(u.w, u.h);
        if (!bigger) return false;
        cairo_t* c = cairo_create(bigger);
        cairo_set_source_surface(c, slot.surface, have.x - u.x, have.y - u.y);
        cairo_paint(c);
        cairo_destroy(c);
        cairo_surface_destroy(slot.surface);
        slot.surface = bigger;
        slot.ix = x0 = u.x;
        slot.iy = y0 = u.y;
        slot.tx = M.tx;
        slot.ty = M.ty;
    }
    cairo_t* cr = cairo_create(slot.surface);
    GraphicsDrawState st{gm.concatenated(Matrix::translation(-x0, -y0)), gct, p.opt.quality, false, p.opt.recorder, g};
    g->graphicsList()->drawTail(cr, st, old[grown].mark);
    Renderer::checkContext(cr, "cache");
    cairo_destroy(cr);
    cairo_surface_mark_dirty(slot.surface);
    // old refers to slot.snap, so the tail mark had to be used before this line replaces the list.
    // After a false return now is still whole, and the caller needs it for the full redraw.
    slot.snap = std::move(now);
    lx = x0;
    ly = y0;
    return true;
}

void renderLayered(const Pass& p, const DisplayObject& o, const Matrix& M, const ColorTransform& CT, BlendMode blend,
                   Target& t) {
    // Insets of successive filters add up because each one works on the output of the one before:
    // two that spread 4 pixels to the left need 8.
    FilterInsets ins;
    for (auto& f : o.filters()) {
        if (!f) continue;
        FilterInsets i = f->insets();
        ins.left += std::max(0, i.left);
        ins.top += std::max(0, i.top);
        ins.right += std::max(0, i.right);
        ins.bottom += std::max(0, i.bottom);
    }
    bool cache = o.cacheAsBitmap();
    // The kept subtree bounds serve unless the layer is kept itself (its size then matters).
    const auto& cb = cullBounds(o);
    Rectangle lb = cache || cb.unbounded ? o.localBounds(true) : cb.bounds;
    if (lb.isEmpty()) return;
    IBox dev = outward(M.transformRect(lb));
    // One spare pixel on each side plus the insets: bounds from 10.2 to 20.7 with 4 pixels left
    // and right give x 10 - 1 - 4 = 5 and width 11 + 2 + 8 = 21, so the layer spans 5 to 26.
    dev = {dev.x - 1 - ins.left, dev.y - 1 - ins.top, dev.w + 2 + ins.left + ins.right, dev.h + 2 + ins.top + ins.bottom};
    // A layer to be kept is not cut to the clip, which may differ at its next use. For the others
    // the insets swap sides, as content left of the clip gets in by spreading right: a clip of 0
    // to 100 with left 2 and right 8 reaches from -8 to 102.
    if (!cache) {
        // Content outside the clip can reach into it through the filters.
        IBox reach{p.clip.x - ins.right, p.clip.y - ins.bottom, p.clip.w + ins.left + ins.right,
                   p.clip.h + ins.top + ins.bottom};
        dev = dev.intersect(reach);
    }
    if (dev.empty()) return;
    // The same limits as in newSurface, tested first so that a null surface below means lack of
    // memory. The fallback paints with the full CT, so alpha falls on each shape separately.
    if (dev.w > 32767 || dev.h > 32767 || long(dev.w) * long(dev.h) > Renderer::maxLayerPixels) {
        Log::warn(kSource, "layer of '" + o.name() + "' too large (" + std::to_string(dev.w) + "x" +
                               std::to_string(dev.h) + "); drawn without its effects");
        recordSkip(p, o, M, "layer too large");
        drawContent(p, o, M, CT, t, false, CAIRO_OPERATOR_OVER, BlendMode::Normal);
        return;
    }

    // Alpha is taken out here and applied to the flattened layer at the end. Two overlapping
    // opaque shapes at 0.5 then show evenly at 0.5, where drawing each by itself would give 0.75
    // in the overlap. Fading a cached object also leaves its key unchanged.
    ColorTransform inner = CT;
    inner.alphaMultiplier = 1;
    inner.alphaOffset = 0;
    std::string why = !o.filters().empty() ? "filters" : o.mask() ? "mask" : cache ? "cacheAsBitmap" : "blend";
    if (p.opt.recorder) {
        RenderRecord r = objectRecord(RenderRecord::Kind::BeginLayer, o, M, why);
        r.blend = blend;
        r.deviceBounds = Rectangle(dev.x, dev.y, dev.w, dev.h);
        p.opt.recorder->record(r);
    }

    cairo_surface_t* surf = nullptr;
    int lx = dev.x, ly = dev.y;
    auto& slot = const_cast<DisplayObject&>(o).cache_;
    std::vector<NodeSnap> now;
    if (cache) snapshot(o, now);
    // Fractions of the translation change the antialiased edges, so they are part of the key,
    // while whole pixels are not. floor serves negatives too: tx -2.25 gives -3 and a fraction of
    // 0.75.
    double fx = M.tx - std::floor(M.tx), fy = M.ty - std::floor(M.ty);
    bool sameKey = cache && slot && slot->surface && slot->a == M.a && slot->b == M.b && slot->c == M.c &&
                   slot->d == M.d && slot->fx == fx && slot->fy == fy && slot->ct == inner &&
                   slot->quality == p.opt.quality && slot->smoothing == p.opt.smoothing;
    int grown = -1;
    SnapDiff diff = sameKey ? compareSnaps(slot->snap, now, grown) : SnapDiff::Different;
    if (diff == SnapDiff::Same) {
        // Same picture, moved by whole pixels: reuse it.
        lx = slot->ix + int(std::floor(M.tx) - std::floor(slot->tx));
        ly = slot->iy + int(std::floor(M.ty) - std::floor(slot->ty));
        // An added reference, so that the destroy at the end releases this one and leaves the
        // slot's in place.
        surf = cairo_surface_reference(slot->surface);
    } else if (diff == SnapDiff::Grown && extendCache(p, o, M, inner, dev, *slot, now, grown, lx, ly)) {
        surf = cairo_surface_reference(slot->surface);
    } else {
        surf = newSurface(dev.w, dev.h);
        if (!surf) {
            Log::warn(kSource, "no memory for the layer of '" + o.name() + "'; not drawn");
            recordSkip(p, o, M, "no memory for the layer");
            return;
        }
        cairo_t* lcr = cairo_create(surf);
        Target L{surf, lcr, dev.x, dev.y, dev.w, dev.h, std::nullopt};
        drawContent(p, o, M, inner, L, false, CAIRO_OPERATOR_OVER, BlendMode::Normal);
        Renderer::checkContext(lcr, "layer");
        cairo_destroy(lcr);
        cairo_surface_flush(surf);
        // Filters run in list order, each on the result of the last. The flush above and the
        // mark_dirty below are needed because they work on the raw pixels.
        for (auto& f : o.filters()) {
            if (!f) continue;
            auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surf));
            f->apply(px, dev.w, dev.h, cairo_image_surface_get_stride(surf) / 4);
            if (p.opt.recorder) {
                RenderRecord r = objectRecord(RenderRecord::Kind::Filter, o, M, f->name());
                r.deviceBounds = Rectangle(dev.x, dev.y, dev.w, dev.h);
                p.opt.recorder->record(r);
            }
        }
        cairo_surface_mark_dirty(surf);
        if (cache) {
            if (!slot) slot = std::make_shared<DisplayObject::Cache>();
            if (slot->surface) cairo_surface_destroy(slot->surface);
            slot->surface = cairo_surface_reference(surf);
            slot->a = M.a;
            slot->b = M.b;
            slot->c = M.c;
            slot->d = M.d;
            slot->fx = fx;
            slot->fy = fy;
            slot->tx = M.tx;
            slot->ty = M.ty;
            slot->ix = dev.x;
            slot->iy = dev.y;
            slot->ct = inner;
            slot->quality = p.opt.quality;
            slot->smoothing = p.opt.smoothing;
            slot->snap = std::move(now);
        }
    }

    int w = cairo_image_surface_get_width(surf), h = cairo_image_surface_get_height(surf);
    // writable() makes surf a private copy once, at the first step that changes pixels; an
    // uncached layer is private from the start. Where no copy can be made, the emptied snapshot
    // makes the next compareSnaps answer Different, so the altered picture is not reused.
    bool ownCopy = false;
    auto writable = [&] {
        // The cached picture stays as it is; effects after the cache work on a copy.
        if (ownCopy || !cache) return;
        cairo_surface_t* copy = newSurface(w, h);
        if (!copy) {
            // No memory for a copy: work on the kept picture and forget it afterwards.
            if (slot) slot->snap.clear();
            ownCopy = true;
            return;
        }
        cairo_t* c = cairo_create(copy);
        cairo_set_source_surface(c, surf, 0, 0);
        cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
        cairo_paint(c);
        cairo_destroy(c);
        cairo_surface_destroy(surf);
        surf = copy;
        ownCopy = true;
    };

    bool supported = true;
    cairo_operator_t op = Renderer::cairoOperator(blend, supported);
    double alpha = CT.alphaMultiplier;
    // Cairo's paint alpha runs from 0 to 1 and has no offset, so other cases go through
    // scaleAlpha. A plain multiplier of 0.5 needs no pass over the pixels.
    const bool pixelAlpha = alpha > 1 || CT.alphaOffset != 0;
    alpha = std::clamp(alpha, 0.0, 1.0);

    cairo_surface_t* ms = nullptr; // the mask's raster, same place and size as the layer
    if (const auto& mask = o.mask()) {
        // The mask's own transparency counts just when both objects are cached as bitmaps. Its
        // matrix comes from its own place in the tree, not from M.
        bool byAlpha = o.cacheAsBitmap() && mask->cacheAsBitmap();
        Matrix mm = mask->transformTo(p.root).concatenated(p.rootDevice);
        ms = newSurface(w, h);
        if (!ms) {
            Log::warn(kSource, "no memory for the mask of '" + o.name() + "'; not drawn");
            cairo_surface_destroy(surf);
            return;
        }
        cairo_t* mcr = cairo_create(ms);
        Target MT{ms, mcr, lx, ly, w, h, std::nullopt};
        // A new surface is fully transparent, so at the depth limit ms stays blank and the object
        // disappears instead of the recursion running on.
        if (p.maskDepth < DisplayObject::kMaxMaskDepth) {
            ++p.maskDepth;
            renderNode(p, *mask, mm, ColorTransform{}, BlendMode::Normal, MT, !byAlpha);
            --p.maskDepth;
        } else {
            Log::warn(kSource, "masks nested too deep (or masking each other); '" + o.name() + "' drawn fully masked");
        }
        Renderer::checkContext(mcr, "mask");
        cairo_destroy(mcr);
        if (p.opt.recorder) {
            p.opt.recorder->record(objectRecord(RenderRecord::Kind::Mask, o, mm, byAlpha ? "alpha" : "coverage"));
        }
        // The mask goes straight into the composite when nothing else has to
        // work on the masked pixels; otherwise it is applied to them first.
        bool atComposite = supported && !pixelAlpha && alpha >= 1 && op != CAIRO_OPERATOR_DEST_IN;
        // DEST_IN scales the layer by the mask's alpha. ms is then released and nulled so that the
        // composite below does not apply the mask a second time.
        if (!atComposite) {
            writable();
            cairo_t* lcr = cairo_create(surf);
            cairo_set_operator(lcr, CAIRO_OPERATOR_DEST_IN);
            cairo_set_source_surface(lcr, ms, 0, 0);
            cairo_paint(lcr);
            Renderer::checkContext(lcr, "mask");
            cairo_destroy(lcr);
            cairo_surface_destroy(ms);
            ms = nullptr;
        }
    }

    // Comes after the mask, and an offset shows why the order matters: alpha 200 under a half mask
    // is 100, and an offset of 20 makes 120, while the offset first would give 110.
    if (pixelAlpha) {
        writable();
        scaleAlpha(surf, CT.alphaMultiplier, CT.alphaOffset);
        alpha = 1;
    }
    if (IBox{lx, ly, w, h}.intersect(t.box()).empty()) {
        // Nothing of the layer lands on the target ("alpha" then clears it all).
        if (op == CAIRO_OPERATOR_DEST_IN) {
            cairo_save(t.cr);
            cairo_set_operator(t.cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(t.cr);
            cairo_restore(t.cr);
        }
    } else if (supported) {
        cairo_save(t.cr);
        // Content drawing can leave its own matrix on the context, and layer pixels must land one
        // to one.
        cairo_identity_matrix(t.cr);
        cairo_set_operator(t.cr, op);
        cairo_set_source_surface(t.cr, surf, lx - t.ox, ly - t.oy);
        if (ms) {
            cairo_mask_surface(t.cr, ms, lx - t.ox, ly - t.oy);
        } else if (op == CAIRO_OPERATOR_DEST_IN) {
            // "alpha" keeps the destination only where the layer is.
            cairo_paint_with_alpha(t.cr, alpha);
        } else {
            // These modes are confined to the layer's rectangle. The alpha branch above has no
            // such limit, so the empty source outside the layer clears the destination there,
            // within the clip.
            cairo_rectangle(t.cr, lx - t.ox, ly - t.oy, w, h);
            cairo_clip(t.cr);
            cairo_paint_with_alpha(t.cr, alpha);
        }
        cairo_restore(t.cr);
    } else {
        customBlend(t, surf, lx, ly, blend, alpha, p.clip);
    }
    if (ms) cairo_surface_destroy(ms);
    cairo_surface_destroy(surf);
    if (p.opt.recorder) {
        // alpha is what the composite used, so it reads 1 after scaleAlpha. The bounds can be
        // larger than in the BeginLayer record when a kept picture was grown with a margin.
        RenderRecord r = objectRecord(RenderRecord::Kind::EndLayer, o, M, why);
        r.blend = blend;
        r.alpha = alpha;
        r.deviceBounds = Rectangle(lx, ly, w, h);
        p.opt.recorder->record(r);
    }
}

// The device rectangle of a mask that is one axis-aligned filled rectangle
// on whole pixels and nothing else (the usual mask of a scrolling view), else nothing.
std::optional<Rectangle> plainRectMask(const Pass& p, const DisplayObject& mask) {
    if (auto* c = dynamic_cast<const DisplayObjectContainer*>(&mask); c && c->numChildren() > 0) return std::nullopt;
    if (mask.mask() || !mask.filters().empty() || mask.cacheAsBitmap()) return std::nullopt;
    const Graphics* g = mask.graphicsList();
    if (!g) return std::nullopt;
    const auto& groups = g->groups();
    if (groups.size() != 1 || groups[0].fill.kind == FillStyle::Kind::None || !groups[0].strokes.empty())
        return std::nullopt;
    const auto& path = groups[0].fillPath;
    if (path.size() < 4 || path.size() > 6 || path[0].kind != PathOp::Kind::Move) return std::nullopt;
    std::vector<Point> pts;
    for (const auto& op : path) {
        if (op.kind == PathOp::Kind::Close) continue;
        if (op.kind != PathOp::Kind::Move && op.kind != PathOp::Kind::Line) return std::nullopt;
        if (op.kind == PathOp::Kind::Move && !pts.empty()) return std::nullopt;
        pts.push_back({op.x, op.y});
    }
    // Move, three Lines, a Line back to the start and a Close are 6 operations and 5 points; the
    // repeated point is dropped to leave 4.
    if (pts.size() == 5 && pts[4] == pts[0]) pts.pop_back();
    if (pts.size() != 4) return std::nullopt;
    // Each side runs along an axis.
    for (int i = 0; i < 4; ++i) {
        const Point &a = pts[size_t(i)], &b = pts[size_t((i + 1) % 4)];
        if (a.x != b.x && a.y != b.y) return std::nullopt;
    }
    const double l = std::min({pts[0].x, pts[1].x, pts[2].x, pts[3].x}), r = std::max({pts[0].x, pts[1].x, pts[2].x, pts[3].x});
    const double t = std::min({pts[0].y, pts[1].y, pts[2].y, pts[3].y}), b = std::max({pts[0].y, pts[1].y, pts[2].y, pts[3].y});
    if (!(r > l) || !(b > t)) return std::nullopt;
    // All four corners used: a rectangle, not a line folded back.
    for (const auto& q : pts)
        if ((q.x != l && q.x != r) || (q.y != t && q.y != b)) return std::nullopt;
    const Matrix mm = mask.transformTo(p.root).concatenated(p.rootDevice);
    if (!mm.isDrawable() || mm.b != 0 || mm.c != 0) return std::nullopt;
    Rectangle dev = mm.transformRect(Rectangle::fromEdges(l, t, r, b));
    if (!finiteRect(dev)) return std::nullopt;
    // Only whole-pixel edges: a clip's partial edge coverage would apply to
    // each primitive instead of to the flattened picture.
    auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-9; };
    // A mask shifted by half a pixel fails here and takes the layer path, while the tolerance lets
    // rounding noise from the matrix product through.
    if (!whole(dev.x) || !whole(dev.y) || !whole(dev.right()) || !whole(dev.bottom())) return std::nullopt;
    return dev;
}

void renderNode(const Pass& p, const DisplayObject& o, const Matrix& M, const ColorTransform& CT, BlendMode blend,
                Target& t, bool coverage) {
    if (!M.isFinite()) {
        Log::warn(kSource, "'" + o.name() + "' has a non-finite matrix; not drawn");
        recordSkip(p, o, M, "non-finite matrix");
        return;
    }
    if (!M.isDrawable()) {
        // A zero scale is an ordinary state (a tween at its start): no log line.
        recordSkip(p, o, M, "singular matrix");
        return;
    }
    if (!CT.isFinite()) {
        Log::warn(kSource, "'" + o.name() + "' has a non-finite colour transform; not drawn");
        recordSkip(p, o, M, "non-finite colour transform");
        return;
    }
    // Drawing for coverage makes no layer: blend mode, filters and the object's own mask are
    // passed over, and drawContent hands the flag on to the children.
    if (coverage) {
        drawContent(p, o, M, CT, t, true, CAIRO_OPERATOR_OVER, BlendMode::Normal);
        return;
    }
    // If even a fully opaque pixel ends at 0 or below, nothing is painted: 0.5 and -128 give 127.5
    // - 128 = -0.5. The alpha mode goes on, since a transparent layer still clears the
    // destination.
    if (CT.alphaMultiplier * 255 + CT.alphaOffset <= 0 && blend != BlendMode::Alpha) return;
    // A rectangle masking an object with nothing else to flatten is a clip: no layers.
    if (o.mask() && o.filters().empty() && !o.cacheAsBitmap() && blend == BlendMode::Normal &&
        CT.alphaMultiplier == 1 && CT.alphaOffset == 0 && p.maskDepth < DisplayObject::kMaxMaskDepth) {
        if (auto r = plainRectMask(p, *o.mask())) {
            if (p.opt.recorder) p.opt.recorder->record(objectRecord(RenderRecord::Kind::Mask, o, M, "coverage"));
            const IBox box = outward(*r);
            // Copies of the Pass and the Target are narrowed, so siblings keep the wider clip; a
            // clip of 0 to 200 and a mask of 50 to 300 leave 50 to 200. Both share one cairo
            // context, so its clip needs the save and restore.
            Pass inner = p;
            inner.clip = p.clip.intersect(box);
            Target clipped = t;
            clipped.cull = t.cullBox().intersect(box);
            if (inner.clip.empty() || clipped.cull->empty()) return;
            cairo_save(t.cr);
            cairo_identity_matrix(t.cr);
            cairo_rectangle(t.cr, r->x - t.ox, r->y - t.oy, r->width, r->height);
            cairo_clip(t.cr);
            drawContent(inner, o, M, CT, clipped, false, CAIRO_OPERATOR_OVER, BlendMode::Normal);
            cairo_restore(t.cr);
            return;
        }
    }
    bool effects = !o.filters().empty() || o.mask() || o.cacheAsBitmap();
    bool supported = true;
    cairo_operator_t op = Renderer::cairoOperator(blend, supported);
    // A bitmap is one primitive: its blend and alpha need no layer.
    // ("alpha" reaches beyond the object's own area, so it always takes the layer path.)
    bool single = dynamic_cast<const Bitmap*>(&o) != nullptr && supported && blend != BlendMode::Alpha;
    // Without a layer nothing is flattened: CT carries the alpha down and it falls on each shape
    // by itself. Another blend on anything but a bitmap goes to a layer, so that the mode acts
    // once on the whole picture.
    if (!effects && (blend == BlendMode::Normal || single)) {
        drawContent(p, o, M, CT, t, false, single ? op : CAIRO_OPERATOR_OVER, blend);
        return;
    }
    renderLayered(p, o, M, CT, blend, t);
}

} // namespace

void RenderContext::record(RenderRecord r) const {
    if (!recorder) return;
    r.object = object;
    if (object) r.name = object->name();
    recorder->record(r);
}

// Callers must draw nothing on false. Giving Cairo a matrix that cannot be inverted would put the
// context into a lasting error state, and later drawing on it would be lost.
bool RenderContext::applyMatrix(const char* what) const {
    if (!matrix.isDrawable()) {
        Log::warn(kSource, std::string(what) + ": singular or non-finite matrix; not drawn");
        RenderRecord r{RenderRecord::Kind::Skipped};
        r.matrix = matrix;
        r.detail = "singular or non-finite matrix";
        record(r);
        return false;
    }
    cairo_matrix_t m{matrix.a, matrix.b, matrix.c, matrix.d, matrix.tx, matrix.ty};
    cairo_set_matrix(cr, &m);
    return true;
}

// A Cairo context keeps its first error and ignores later drawing, so one check after a batch of
// calls notices a failure anywhere in it.
bool Renderer::checkContext(cairo_t* cr, const char* where) {
    cairo_status_t s = cairo_status(cr);
    if (s == CAIRO_STATUS_SUCCESS) return true;
    Log::error(kSource, std::string(where) + ": drawing context error: " + cairo_status_to_string(s));
    return false;
}

// supported has to be read along with the result: for Subtract and Invert it is false and OVER is
// a mere filler, and renderLayered turns to customBlend. Layer shares OVER with Normal, but
// renderNode still flattens such an object unless it is a Bitmap.
cairo_operator_t Renderer::cairoOperator(BlendMode mode, bool& supported) {
    supported = true;
    switch (mode) {
    case BlendMode::Normal:
    case BlendMode::Layer: return CAIRO_OPERATOR_OVER;
    case BlendMode::Multiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Screen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::Add: return CAIRO_OPERATOR_ADD;
    case BlendMode::Difference: return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::Overlay: return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::Darken: return CAIRO_OPERATOR_DARKEN;
    case BlendMode::Lighten: return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::Erase: return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::Alpha: return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::Subtract:
    case BlendMode::Invert: break;
    }
    supported = false;
    return CAIRO_OPERATOR_OVER;
}

cairo_antialias_t Renderer::antialias(StageQuality q) {
    switch (q) {
    case StageQuality::Low: return CAIRO_ANTIALIAS_NONE;
    case StageQuality::Best: return CAIRO_ANTIALIAS_BEST;
    default: return CAIRO_ANTIALIAS_GOOD;
    }
}

void Renderer::render(const DisplayObject& root, BitmapData& target, const Options& opt) {
    cairo_surface_t* s = target.surface();
    if (!s) return;
    cairo_t* cr = cairo_create(s);
    IBox clip{0, 0, target.width(), target.height()};
    if (opt.clipRect) {
        if (!std::isfinite(opt.clipRect->x) || !std::isfinite(opt.clipRect->y) || !std::isfinite(opt.clipRect->width) ||
            !std::isfinite(opt.clipRect->height)) {
            Log::warn(kSource, "draw: non-finite clip rectangle; nothing drawn");
            cairo_destroy(cr);
            return;
        }
        // Cairo clips at the exact, possibly fractional edges, while the integer box is rounded
        // outward so that it still takes in the partly covered border pixels.
        clip = clip.intersect(outward(*opt.clipRect));
        cairo_rectangle(cr, opt.clipRect->x, opt.clipRect->y, opt.clipRect->width, opt.clipRect->height);
        cairo_clip(cr);
    }
    // With useRootTransform the root's matrix and colour transform combine with those of the
    // options and its blend mode replaces theirs. Without it all three are ignored, and a hidden
    // root is drawn too.
    Matrix M = opt.useRootTransform ? root.matrix().concatenated(opt.matrix) : opt.matrix;
    ColorTransform CT = opt.useRootTransform ? opt.colorTransform.concatenated(root.colorTransform()) : opt.colorTransform;
    BlendMode blend = opt.useRootTransform ? root.blendMode() : opt.blendMode;
    Pass p{opt, &root, M, clip};
    Target t{s, cr, 0, 0, target.width(), target.height(), clip};
    if (!clip.empty() && (!opt.useRootTransform || root.visible())) renderNode(p, root, M, CT, blend, t, false);
    checkContext(cr, "render");
    cairo_destroy(cr);
    target.markDirty();
}

} // namespace pv

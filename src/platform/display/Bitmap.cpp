/*
 * Shows a shared BitmapData as a display object. Bounds and hit testing come from the bitmap's
 * rectangle, and renderContent paints the pixels through Cairo and records what it did. A missing
 * or disposed bitmap gives empty bounds and draws nothing.
 */
#include "platform/display/Bitmap.h"

#include "platform/display/Renderer.h"

#include <algorithm>
#include <cmath>

namespace pv {

// Null is accepted, since the bounds and render code test for it.
void Bitmap::setBitmapData(std::shared_ptr<BitmapData> d) {
    data_ = std::move(d);
    invalidate();
}

void Bitmap::setSmoothing(bool s) {
    smoothing_ = s;
    invalidate();
}

Rectangle Bitmap::contentBounds(bool) const {
    if (!data_ || data_->disposed()) return {};
    return data_->rect();
}

bool Bitmap::hitTestContent(const Point& p, double) const { return contentBounds(false).contains(p.x, p.y); }

void Bitmap::renderContent(RenderContext& ctx) const {
    if (!data_ || data_->disposed()) return;
    Rectangle dev = ctx.matrix.transformRect(data_->rect());
    // The test is written as a negated "less than" so that NaN edges, for which every comparison
    // is false, are skipped as well.
    if (!(std::fabs(dev.x) < 4194304 && std::fabs(dev.y) < 4194304 && std::fabs(dev.right()) < 4194304 &&
          std::fabs(dev.bottom()) < 4194304)) {
        // Beyond Cairo's fixed-point range: not drawable.
        RenderRecord r{RenderRecord::Kind::Skipped};
        r.matrix = ctx.matrix;
        r.detail = "bitmap beyond the drawable coordinate range";
        ctx.record(r);
        return;
    }
    if (!ctx.applyMatrix("bitmap")) return;
    cairo_t* cr = ctx.cr;
    const ColorTransform& ct = ctx.colorTransform;
    // Low stage quality overrides both smoothing flags.
    bool smooth = (smoothing_ || ctx.smoothing) && ctx.quality != StageQuality::Low;
    RenderRecord rec{RenderRecord::Kind::Bitmap};
    rec.matrix = ctx.matrix;
    rec.detail = smooth ? "smooth" : "nearest";
    rec.blend = ctx.blend;
    cairo_save(cr);
    cairo_set_operator(cr, ctx.op);
    cairo_rectangle(cr, 0, 0, data_->width(), data_->height());
    if (ctx.coverageOnly) {
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_fill(cr);
        rec.alpha = 1;
    } else {
        std::shared_ptr<BitmapData> tmp;
        cairo_surface_t* surf = data_->surface();
        double alpha = 1;
        // Cairo can scale alpha while painting, so a multiplier of 0.5 needs no pixel copy. Above
        // 1 the per-pixel route is taken.
        if (ct.isAlphaOnly() && ct.alphaMultiplier <= 1) {
            alpha = std::max(0.0, ct.alphaMultiplier);
        } else {
            // The transform is applied to a copy because other display objects may share data_.
            tmp = data_->clone();
            tmp->colorTransform(tmp->rect(), ct);
            surf = tmp->surface();
        }
        cairo_clip(cr);
        cairo_set_source_surface(cr, surf, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
        // Padding repeats the border pixels, so smooth scaling does not blend the edges with
        // transparency; the clip above stops the repeats from showing outside the bitmap.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_paint_with_alpha(cr, alpha);
        rec.alpha = alpha;
    }
    cairo_restore(cr);
    ctx.record(rec);
}

} // namespace pv

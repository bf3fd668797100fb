/*
 * Records drawing calls as a command list with side tables of styles, then turns that list into
 * groups of one fill path plus stroke runs, and paints the groups with Cairo. Recording raises a
 * version number, and the queries and drawing compile first when that version has moved on. A
 * compile after mere appending resumes where the last one stopped; clearing raises an epoch that
 * forces a full rebuild. Bounds are folded up step by step on top of the same groups. A tail mark
 * lets a caller paint just the commands added since it was taken.
 */
#include "platform/display/Graphics.h"

#include "platform/core/Log.h"
#include "platform/display/BitmapData.h"
#include "platform/display/RenderRecorder.h"

#include <algorithm>
#include <cmath>

namespace pv {

namespace {

const char* kSource = "display";
constexpr double kKappa = 0.5522847498307936; // circle by four cubic arcs

// One NaN or infinity rejects the whole set, so callers drop a command entirely and never record
// half of it.
bool finite(std::initializer_list<double> v) {
    for (double d : v)
        if (!std::isfinite(d)) return false;
    return true;
}

// Widens an existing box; the edges must already hold a real point, which pathBounds ensures by
// assigning the first point directly.
void extendPoint(double& l, double& t, double& r, double& b, double x, double y) {
    l = std::min(l, x);
    t = std::min(t, y);
    r = std::max(r, x);
    b = std::max(b, y);
}

// Bounds of a path with the true extremes of its curves (not the control hull).
bool pathBounds(const std::vector<PathOp>& path, double& l, double& t, double& r, double& b) {
    // Stays false for a path without segments, and then the four edges are never written, so
    // callers must check the result or preset them.
    bool any = false;
    double px = 0, py = 0, sx = 0, sy = 0;
    auto add = [&](double x, double y) {
        if (!any) {
            l = r = x;
            t = b = y;
            any = true;
        } else {
            extendPoint(l, t, r, b, x, y);
        }
    };
    for (const PathOp& op : path) {
        switch (op.kind) {
        case PathOp::Kind::Move:
            // A move adds nothing to the box by itself. Its point counts once a segment or a close
            // starts from it, so a trailing move does not stretch the bounds.
            px = sx = op.x;
            py = sy = op.y;
            break;
        case PathOp::Kind::Line:
            add(px, py);
            add(op.x, op.y);
            px = op.x;
            py = op.y;
            break;
        case PathOp::Kind::Quad: {
            add(px, py);
            add(op.x, op.y);
            // The derivative of a quadratic is zero at t = (p0 - c) / (p0 - 2c + p1). For 0, 10, 0
            // that is -10 / -20 = 0.5, where the curve reaches 5, not the control value 10. A
            // denominator near zero means even speed along this axis and so no turning point. The
            // solution is used only strictly inside 0..1, as the ends are added already.
            auto ext = [&](double p0, double c, double p1, int axis) {
                double den = p0 - 2 * c + p1;
                if (std::fabs(den) < 1e-12) return;
                double tt = (p0 - c) / den;
                if (tt <= 0 || tt >= 1) return;
                double mt = 1 - tt;
                double qx = mt * mt * px + 2 * mt * tt * op.x1 + tt * tt * op.x;
                double qy = mt * mt * py + 2 * mt * tt * op.y1 + tt * tt * op.y;
                (void)axis;
                add(qx, qy);
            };
            ext(px, op.x1, op.x, 0);
            ext(py, op.y1, op.y, 1);
            // The pen moves on after both axes are solved, because the lambda still reads it as
            // the start of the curve.
            px = op.x;
            py = op.y;
            break;
        }
        case PathOp::Kind::Cubic: {
            add(px, py);
            add(op.x, op.y);
            auto at = [&](double tt) {
                double mt = 1 - tt;
                double qx = mt * mt * mt * px + 3 * mt * mt * tt * op.x1 + 3 * mt * tt * tt * op.x2 + tt * tt * tt * op.x;
                double qy = mt * mt * mt * py + 3 * mt * mt * tt * op.y1 + 3 * mt * tt * tt * op.y2 + tt * tt * tt * op.y;
                add(qx, qy);
            };
            auto roots = [&](double p0, double p1, double p2, double p3) {
                // Derivative: a t^2 + b t + c.
                double a = -p0 + 3 * p1 - 3 * p2 + p3, bb = 2 * (p0 - 2 * p1 + p2), c = p1 - p0;
                // With no square term the derivative is a straight line with at most one root. For
                // 0, 10, 10, 0 the terms are a = 0, bb = -20 and c = 10, giving t = 0.5 and the
                // extreme 7.5. Dividing by 2a below would fail here.
                if (std::fabs(a) < 1e-12) {
                    if (std::fabs(bb) > 1e-12) {
                        double tt = -c / bb;
                        if (tt > 0 && tt < 1) at(tt);
                    }
                    return;
                }
                double disc = bb * bb - 4 * a * c;
                // No real root means the curve runs one way along this axis, so its end points
                // already bound it.
                if (disc < 0) return;
                double s = std::sqrt(disc);
                for (double tt : {(-bb + s) / (2 * a), (-bb - s) / (2 * a)})
                    if (tt > 0 && tt < 1) at(tt);
            };
            roots(px, op.x1, op.x2, op.x);
            roots(py, op.y1, op.y2, op.y);
            px = op.x;
            py = op.y;
            break;
        }
        case PathOp::Kind::Close:
            add(px, py);
            // Closing returns the pen to the start of the subpath, so a segment that follows
            // without a move is measured from there.
            px = sx;
            py = sy;
            break;
        }
    }
    return any;
}

// Replaces the context's current path. The pen and subpath start are tracked by hand because
// quadratic curves need their start point and a close moves the pen back.
void buildPath(cairo_t* cr, const std::vector<PathOp>& path) {
    cairo_new_path(cr);
    double px = 0, py = 0, sx = 0, sy = 0;
    for (const PathOp& op : path) {
        switch (op.kind) {
        case PathOp::Kind::Move:
            cairo_move_to(cr, op.x, op.y);
            px = sx = op.x;
            py = sy = op.y;
            break;
        case PathOp::Kind::Line:
            cairo_line_to(cr, op.x, op.y);
            px = op.x;
            py = op.y;
            break;
        case PathOp::Kind::Quad:
            // Cairo has only cubic curves. A quadratic equals the cubic whose controls lie two
            // thirds of the way from each end to the single control: for 0, 6, 12 they are 4 and
            // 8.
            cairo_curve_to(cr, px + 2.0 / 3 * (op.x1 - px), py + 2.0 / 3 * (op.y1 - py), op.x + 2.0 / 3 * (op.x1 - op.x),
                           op.y + 2.0 / 3 * (op.y1 - op.y), op.x, op.y);
            px = op.x;
            py = op.y;
            break;
        case PathOp::Kind::Cubic:
            cairo_curve_to(cr, op.x1, op.y1, op.x2, op.y2, op.x, op.y);
            px = op.x;
            py = op.y;
            break;
        case PathOp::Kind::Close:
            cairo_close_path(cr);
            px = sx;
            py = sy;
            break;
        }
    }
}

// A path made of moves alone paints nothing; a close counts as a segment here.
bool hasSegments(const std::vector<PathOp>& p) {
    for (auto& op : p)
        if (op.kind != PathOp::Kind::Move) return true;
    return false;
}

// Cairo works in 24.8 fixed point: device coordinates beyond a few million
// pixels overflow it (and can break the context), so such paths are refused.
constexpr double kMaxDeviceCoordinate = 4194304;

// Checks the transformed box plus a margin in device pixels, since strokes reach beyond their
// path. A path without bounds passes, as it has nothing to overflow.
bool fitsDevice(const Matrix& m, const std::vector<PathOp>& path, double pad) {
    double l, t, r, b;
    if (!pathBounds(path, l, t, r, b)) return true;
    Rectangle d = m.transformRect(Rectangle::fromEdges(l, t, r, b));
    auto ok = [](double v) { return std::isfinite(v) && std::fabs(v) <= kMaxDeviceCoordinate; };
    return ok(d.x - pad) && ok(d.y - pad) && ok(d.right() + pad) && ok(d.bottom() + pad);
}

Point deviceCentre(const Matrix& m, const std::vector<PathOp>& path) {
    // The zeros matter: pathBounds leaves them alone for an empty path, and the result is then the
    // local origin in device space.
    double l = 0, t = 0, r = 0, b = 0;
    pathBounds(path, l, t, r, b);
    return m.transformPoint({(l + r) / 2, (t + b) / 2});
}

// Patterns with extreme matrices can overflow Cairo's pixel pipeline and put
// the context in an error state. Paint one pixel at the place of use on a
// scratch surface first; the real context only sees patterns that work.
bool patternUsable(const Matrix& m, cairo_pattern_t* p, const Point& at) {
    // The clamp keeps the probe pixel inside the range that Cairo's fixed point can hold, even
    // when the shape's centre is far away.
    double x = std::floor(std::clamp(at.x, -kMaxDeviceCoordinate, kMaxDeviceCoordinate));
    double y = std::floor(std::clamp(at.y, -kMaxDeviceCoordinate, kMaxDeviceCoordinate));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    // Shifts device space so that pixel (x, y) lands on the single pixel of the scratch surface.
    cairo_surface_set_device_offset(s, -x, -y);
    cairo_t* cr = cairo_create(s);
    cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.tx, m.ty};
    cairo_set_matrix(cr, &cm);
    cairo_set_source(cr, p);
    // Cairo ties a source to the matrix in force when it is set. Resetting the matrix afterwards
    // leaves the pattern in place and lets the rectangle be given in device pixels.
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, x, y, 1, 1);
    cairo_fill(cr);
    // An error raised while painting sticks to the scratch context, so one check at the end covers
    // the steps before it. The pattern is still the caller's to destroy.
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return ok;
}

// Replaces the context's matrix instead of multiplying into it, so the matrix passed in has to be
// the complete one from local to device space.
void cairoMatrix(cairo_t* cr, const Matrix& m) {
    cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.tx, m.ty};
    cairo_set_matrix(cr, &cm);
}

// Gives the label stored with a recorded fill; gradients are told apart by their type.
std::string fillKindName(const FillStyle& f) {
    switch (f.kind) {
    case FillStyle::Kind::Solid: return "solid";
    case FillStyle::Kind::Gradient: return f.gradient.type == GradientType::Linear ? "linear" : "radial";
    case FillStyle::Kind::Bitmap: return "bitmap";
    default: return "none";
    }
}

// Builds a Cairo gradient pattern (caller destroys), or null with a reason.
cairo_pattern_t* gradientPattern(const Gradient& g, const ColorTransform& ct, bool coverage, std::string& why) {
    // Colours, alphas and ratios are parallel lists, and the shortest one decides: three colours
    // with two alphas make two stops.
    std::size_t n = std::min({g.colors.size(), g.alphas.size(), g.ratios.size()});
    if (n == 0) {
        why = "gradient without colours";
        return nullptr;
    }
    // The matrix is inverted further down for Cairo, so a singular one has to be turned away
    // before a pattern is created.
    if (!g.matrix.isInvertible()) {
        why = "gradient with a singular or non-finite box matrix";
        return nullptr;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(g.alphas[i]) || !std::isfinite(g.ratios[i])) {
            why = "gradient with a non-finite alpha or ratio";
            return nullptr;
        }
    cairo_pattern_t* p;
    if (g.type == GradientType::Linear) {
        // The gradient line lies in the gradient's own space, from -819.2 to 819.2 along x; the
        // matrix set at the end places it in the drawing.
        p = cairo_pattern_create_linear(-819.2, 0, 819.2, 0);
    } else {
        double f = std::isfinite(g.focalPointRatio) ? std::clamp(g.focalPointRatio, -1.0, 1.0) : 0.0;
        // The inner circle has radius zero and sits at the focal point. The factor 0.999 keeps it
        // strictly inside the outer circle: a ratio of 1 gives 818.38 against a radius of 819.2.
        p = cairo_pattern_create_radial(f * 819.2 * 0.999, 0, 0, 0, 0, 819.2);
    }
    struct Stop {
        double offset, r, g, b, a;
    };
    std::vector<Stop> stops;
    for (std::size_t i = 0; i < n; ++i) {
        double r = ((g.colors[i] >> 16) & 0xFF) / 255.0, gg = ((g.colors[i] >> 8) & 0xFF) / 255.0,
               b = (g.colors[i] & 0xFF) / 255.0, a = std::clamp(g.alphas[i], 0.0, 1.0);
        // The colour transform is applied per stop, before blending. Coverage mode then overrides
        // the alpha, so the shape counts as opaque whatever its stops say.
        ct.apply(r, gg, b, a);
        if (coverage) a = 1;
        // Ratios run from 0 to 255 and become offsets from 0 to 1: 51 gives 0.2, and 300 is held
        // at 1.
        stops.push_back({std::clamp(g.ratios[i], 0.0, 255.0) / 255.0, r, gg, b, a});
    }
    auto add = [&](const Stop& s) { cairo_pattern_add_color_stop_rgba(p, s.offset, s.r, s.g, s.b, s.a); };
    if (g.interpolation == InterpolationMethod::LinearRGB && stops.size() > 1) {
        // Cairo blends in sRGB: approximate linear-light blending with extra stops.
        auto toLinear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        auto toSrgb = [](double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055; };
        const int kSteps = 16;
        // The first stop is added alone because each following pair adds its steps 1 to 16, the
        // last of which is the pair's own end. Three stops thus become 1 + 32 = 33.
        add(stops[0]);
        for (std::size_t i = 1; i < stops.size(); ++i) {
            const Stop &s0 = stops[i - 1], &s1 = stops[i];
            for (int k = 1; k <= kSteps; ++k) {
                double t = double(k) / kSteps;
                // Converts to linear light, blends there and converts back. Halfway between 0 and
                // 1 this gives about 0.735 instead of 0.5. Alpha is blended directly, without this
                // conversion.
                auto mix = [&](double a0, double a1) { return toSrgb(toLinear(a0) + (toLinear(a1) - toLinear(a0)) * t); };
                add({s0.offset + (s1.offset - s0.offset) * t, mix(s0.r, s1.r), mix(s0.g, s1.g), mix(s0.b, s1.b),
                     s0.a + (s1.a - s0.a) * t});
            }
        }
    } else {
        for (const Stop& s : stops) add(s);
    }
    cairo_pattern_set_extend(p, g.spread == SpreadMethod::Pad       ? CAIRO_EXTEND_PAD
                                : g.spread == SpreadMethod::Reflect ? CAIRO_EXTEND_REFLECT
                                                                    : CAIRO_EXTEND_REPEAT);
    // A Cairo pattern matrix maps from drawing space to pattern space, the opposite direction to
    // the gradient's matrix, hence the inverse.
    Matrix inv = g.matrix.inverted();
    cairo_matrix_t cm{inv.a, inv.b, inv.c, inv.d, inv.tx, inv.ty};
    cairo_pattern_set_matrix(p, &cm);
    return p;
}

} // namespace

// ---------------------------------------------------------------- commands

void Graphics::push(Command c) {
    // Recording methods end here, and the raised version is what makes the next query or draw
    // compile again. Appending without it would leave the new command unseen.
    commands_.push_back(std::move(c));
    ++version_;
}

// Stores the style in the side table, or reuses a stored one, and records a command that refers to
// it by index. Indices stay valid because the table only grows until clear().
void Graphics::pushLine(LineStyle s) {
    // Brushes switch between a few styles mark after mark: share a recent equal one.
    auto same = [&](const LineStyle& b) {
        // NaN never equals itself, so without this test a style with a NaN thickness or alpha
        // would be stored again at each use.
        auto eq = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
        return !s.gradient && !b.gradient && eq(b.thickness, s.thickness) && b.color == s.color &&
               eq(b.alpha, s.alpha) && b.pixelHinting == s.pixelHinting && b.scaleMode == s.scaleMode &&
               b.caps == s.caps && b.joints == s.joints && eq(b.miterLimit, s.miterLimit);
    };
    std::size_t found = lineStyles_.size();
    // Looks back over at most four styles, which keeps the cost constant however long the table
    // gets. An index equal to the table size means not found, and it is also the slot the new
    // style then takes.
    for (std::size_t back = 1; back <= 4 && back <= lineStyles_.size(); ++back)
        if (same(lineStyles_[lineStyles_.size() - back])) {
            found = lineStyles_.size() - back;
            break;
        }
    if (found == lineStyles_.size()) lineStyles_.push_back(std::move(s));
    Command c{Command::Kind::LineStyle};
    c.style = uint32_t(found);
    push(c);
}

void Graphics::pushFill(FillStyle f) {
    // Only solid fills are compared, and only with the last one stored. Gradient and bitmap fills
    // take a new entry on each call.
    const bool same = !fillStyles_.empty() && f.kind == FillStyle::Kind::Solid &&
                      fillStyles_.back().kind == FillStyle::Kind::Solid && fillStyles_.back().color == f.color &&
                      (fillStyles_.back().alpha == f.alpha || (std::isnan(f.alpha) && std::isnan(fillStyles_.back().alpha)));
    if (!same) fillStyles_.push_back(std::move(f));
    Command c{Command::Kind::BeginFill};
    c.style = uint32_t(fillStyles_.size() - 1);
    push(c);
}

// The command list may later grow past its old length, so a count alone could not show that it is
// a different list. The new epoch makes the saved compile state and earlier tail marks invalid.
void Graphics::clear() {
    commands_.clear();
    lineStyles_.clear();
    fillStyles_.clear();
    gradients_.clear();
    ++version_;
    ++epoch_;
}

void Graphics::lineStyle(double thickness, uint32_t color, double alpha, bool pixelHinting, LineScaleMode scaleMode,
                         CapsStyle caps, JointStyle joints, double miterLimit) {
    LineStyle s;
    // A NaN thickness is kept as it is, while other values are held in 0..255: -3 becomes 0 and
    // 300 becomes 255. A thickness of 0 is drawn one device pixel wide.
    s.thickness = std::isnan(thickness) ? thickness : std::clamp(thickness, 0.0, 255.0);
    // Drops anything above the 24 colour bits, so 0xFF112233 is stored as 0x112233; opacity comes
    // from alpha alone, which is clamped when painting.
    s.color = color & 0xFFFFFF;
    s.alpha = alpha;
    s.pixelHinting = pixelHinting;
    s.scaleMode = scaleMode;
    s.caps = caps;
    s.joints = joints;
    // A miter limit that is not finite falls back to 3, and others are held in 1..255.
    s.miterLimit = std::isfinite(miterLimit) ? std::clamp(miterLimit, 1.0, 255.0) : 3.0;
    pushLine(std::move(s));
}

void Graphics::lineGradientStyle(GradientType type, std::vector<uint32_t> colors, std::vector<double> alphas,
                                 std::vector<double> ratios, const Matrix& matrix, SpreadMethod spread,
                                 InterpolationMethod interpolation, double focalPointRatio) {
    // Only the gradient is stored. When compiled it is attached to the line style in force at that
    // point, so thickness, caps and joints carry on, and it has no effect while no line is active.
    // A later lineStyle() replaces it.
    gradients_.push_back(
        Gradient{type, std::move(colors), std::move(alphas), std::move(ratios), matrix, spread, interpolation, focalPointRatio});
    Command c{Command::Kind::LineGradient};
    c.style = uint32_t(gradients_.size() - 1);
    push(c);
}

void Graphics::beginFill(uint32_t color, double alpha) {
    FillStyle f;
    f.kind = FillStyle::Kind::Solid;
    f.color = color & 0xFFFFFF;
    f.alpha = alpha;
    pushFill(std::move(f));
}

void Graphics::beginGradientFill(GradientType type, std::vector<uint32_t> colors, std::vector<double> alphas,
                                 std::vector<double> ratios, const Matrix& matrix, SpreadMethod spread,
                                 InterpolationMethod interpolation, double focalPointRatio) {
    // The lists are stored unchecked here. Mismatched lengths, bad numbers or a singular matrix
    // are dealt with when the pattern is built, where the fill may be skipped with a logged
    // reason.
    FillStyle f;
    f.kind = FillStyle::Kind::Gradient;
    f.gradient = Gradient{type, std::move(colors), std::move(alphas), std::move(ratios), matrix, spread, interpolation,
                          focalPointRatio};
    pushFill(std::move(f));
}

void Graphics::beginBitmapFill(std::shared_ptr<BitmapData> bitmap, const Matrix& matrix, bool repeat, bool smooth) {
    FillStyle f;
    // A null bitmap gives a fill of kind None. The command still ends the previous fill, but
    // nothing is painted for the new one.
    f.kind = bitmap ? FillStyle::Kind::Bitmap : FillStyle::Kind::None;
    // Shared ownership keeps the bitmap object alive while the fill is stored. Its pixels are read
    // at draw time, and by then it may have been disposed, so drawing checks for that.
    f.bitmap = std::move(bitmap);
    f.bitmapMatrix = matrix;
    f.repeat = repeat;
    f.smooth = smooth;
    pushFill(std::move(f));
}

void Graphics::endFill() { push(Command{Command::Kind::EndFill}); }

void Graphics::moveTo(double x, double y) {
    if (!finite({x, y})) {
        Log::warn(kSource, "Graphics.moveTo with a non-finite point ignored");
        return;
    }
    Command c{Command::Kind::Move};
    // Slots 4 and 5 hold the end point for each kind of segment, and slots 0 to 3 hold control
    // points. The compile step relies on this to treat the kinds alike.
    c.v[4] = x;
    c.v[5] = y;
    push(std::move(c));
}

void Graphics::lineTo(double x, double y) {
    // A rejected point leaves the pen where it was, so the next segment starts from the last
    // accepted point.
    if (!finite({x, y})) {
        Log::warn(kSource, "Graphics.lineTo with a non-finite point ignored");
        return;
    }
    Command c{Command::Kind::Line};
    c.v[4] = x;
    c.v[5] = y;
    push(std::move(c));
}

// The control point comes first and the end point second, matching the order in which drawPath
// reads its data.
void Graphics::curveTo(double cx, double cy, double ax, double ay) {
    if (!finite({cx, cy, ax, ay})) {
        Log::warn(kSource, "Graphics.curveTo with a non-finite point ignored");
        return;
    }
    Command c{Command::Kind::Quad};
    c.v[0] = cx;
    c.v[1] = cy;
    c.v[4] = ax;
    c.v[5] = ay;
    push(std::move(c));
}

void Graphics::cubicCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    if (!finite({c1x, c1y, c2x, c2y, x, y})) {
        Log::warn(kSource, "Graphics.cubicCurveTo with a non-finite point ignored");
        return;
    }
    Command c{Command::Kind::Cubic};
    double v[6] = {c1x, c1y, c2x, c2y, x, y};
    std::copy(v, v + 6, c.v);
    push(std::move(c));
}

void Graphics::drawPath(const std::vector<int>& commands, const std::vector<double>& data, Winding winding) {
    // The winding command goes first, but it applies to the whole group being built, so the last
    // one recorded before the group ends decides for its full path.
    Command w{Command::Kind::Winding};
    w.winding = winding;
    push(std::move(w));
    std::size_t i = 0;
    // Checks that enough numbers are left for the next command. When the data runs out the method
    // returns, and the segments recorded so far stay in the list.
    auto need = [&](std::size_t n) { return i + n <= data.size(); };
    for (int cmd : commands) {
        switch (cmd) {
        case GraphicsPathCommand::NO_OP: break;
        case GraphicsPathCommand::MOVE_TO:
            if (!need(2)) return;
            moveTo(data[i], data[i + 1]);
            // The index moves on even when the point was refused as non-finite, which keeps later
            // commands lined up with their own numbers.
            i += 2;
            break;
        case GraphicsPathCommand::LINE_TO:
            if (!need(2)) return;
            lineTo(data[i], data[i + 1]);
            i += 2;
            break;
        case GraphicsPathCommand::CURVE_TO:
            if (!need(4)) return;
            curveTo(data[i], data[i + 1], data[i + 2], data[i + 3]);
            i += 4;
            break;
        case GraphicsPathCommand::WIDE_MOVE_TO:
            if (!need(4)) return;
            // The wide forms take four numbers and use the last two: 0, 0, 5, 6 moves to (5, 6).
            moveTo(data[i + 2], data[i + 3]);
            i += 4;
            break;
        case GraphicsPathCommand::WIDE_LINE_TO:
            if (!need(4)) return;
            lineTo(data[i + 2], data[i + 3]);
            i += 4;
            break;
        case GraphicsPathCommand::CUBIC_CURVE_TO:
            if (!need(6)) return;
            cubicCurveTo(data[i], data[i + 1], data[i + 2], data[i + 3], data[i + 4], data[i + 5]);
            i += 6;
            break;
        default:
            Log::warn(kSource, "Graphics.drawPath: unknown command " + std::to_string(cmd) + "; rest of path ignored");
            return;
        }
    }
}

void Graphics::drawRect(double x, double y, double w, double h) {
    if (!finite({x, y, w, h})) {
        Log::warn(kSource, "Graphics.drawRect with non-finite values ignored");
        return;
    }
    moveTo(x, y);
    lineTo(x + w, y);
    lineTo(x + w, y + h);
    lineTo(x, y + h);
    // The close draws the fourth side and joins the corner properly, where a plain line back would
    // leave two caps. The pen ends at (x, y).
    push(Command{Command::Kind::Close});
}

void Graphics::drawRoundRect(double x, double y, double w, double h, double ew, double eh) {
    // A NaN ellipse height stands for the same value as the width. This has to come before the
    // finite check, which would otherwise refuse it.
    if (std::isnan(eh)) eh = ew;
    if (!finite({x, y, w, h, ew, eh})) {
        Log::warn(kSource, "Graphics.drawRoundRect with non-finite values ignored");
        return;
    }
    // The ellipse sizes are full diameters, so the radii are half of them, limited to half the
    // side. With a 100 by 20 box and 30 by 30 corners, rx is 15 and ry is 10.
    double rx = std::min(std::fabs(ew) / 2, std::fabs(w) / 2), ry = std::min(std::fabs(eh) / 2, std::fabs(h) / 2);
    // A corner without extent in either direction is no curve, so a plain rectangle is drawn.
    if (rx <= 0 || ry <= 0) {
        drawRect(x, y, w, h);
        return;
    }
    // The offsets kx and ky place the cubic controls along the tangents, so that each corner comes
    // close to a quarter ellipse.
    double r = x + w, b = y + h, kx = rx * kKappa, ky = ry * kKappa;
    moveTo(x + rx, y);
    lineTo(r - rx, y);
    cubicCurveTo(r - rx + kx, y, r, y + ry - ky, r, y + ry);
    lineTo(r, b - ry);
    cubicCurveTo(r, b - ry + ky, r - rx + kx, b, r - rx, b);
    lineTo(x + rx, b);
    cubicCurveTo(x + rx - kx, b, x, b - ry + ky, x, b - ry);
    lineTo(x, y + ry);
    cubicCurveTo(x, y + ry - ky, x + rx - kx, y, x + rx, y);
    push(Command{Command::Kind::Close});
}

// The ellipse takes a bounding box, so the centre and radius are converted: centre (50, 50) with
// radius 10 becomes the box at (40, 40), 20 wide and high. Non-finite input is refused there.
void Graphics::drawCircle(double x, double y, double radius) { drawEllipse(x - radius, y - radius, 2 * radius, 2 * radius); }

void Graphics::drawEllipse(double x, double y, double w, double h) {
    if (!finite({x, y, w, h})) {
        Log::warn(kSource, "Graphics.drawEllipse with non-finite values ignored");
        return;
    }
    // The outline is four quarter arcs starting at the right-hand end. For the box (40, 40, 20,
    // 20) it starts at (60, 50), with control offsets of about 5.52.
    double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry, kx = rx * kKappa, ky = ry * kKappa;
    moveTo(cx + rx, cy);
    cubicCurveTo(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    cubicCurveTo(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    cubicCurveTo(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    cubicCurveTo(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    push(Command{Command::Kind::Close});
}

// ---------------------------------------------------------------- compile

const std::vector<Graphics::Group>& Graphics::groups() const {
    // The returned list belongs to this object and is rebuilt in place by a later compile, so
    // references into it should not be held across further drawing calls.
    compile();
    return groups_;
}

void Graphics::compile() const {
    // Runs from const methods as a lazy cache: nothing happens unless something was recorded or
    // cleared since the last run.
    if (compiledVersion_ == version_) return;
    CompileState st;
    std::size_t from = 0;
    if (resume_.valid && compiledEpoch_ == epoch_ && compiledCount_ <= commands_.size()) {
        // Only appended to: reopen what the last compile left open.
        st = std::move(resume_.state);
        // Undoes the final flush in reverse order. The group has to come back first, because the
        // flushed stroke is the last run inside it. Without this, appended segments would start a
        // new group and split one shape in two.
        if (resume_.groupPushed) {
            st.group = std::move(groups_.back());
            groups_.pop_back();
        }
        if (resume_.strokeFlushed) {
            st.stroke = std::move(st.group.strokes.back().path);
            st.group.strokes.pop_back();
        }
        from = compiledCount_;
    } else {
        // The running bounds refer to groups by index, so they must be dropped together with the
        // groups.
        groups_.clear();
        soFarStroke_ = {};
        soFarFill_ = {};
    }
    resume_ = Resume{};
    // On return the state holds what the list ended with, without paths; that is what tail marks
    // copy.
    compileRange(from, st, groups_, &resume_);
    resume_.valid = true;
    endState_ = std::move(st);
    compiledVersion_ = version_;
    compiledEpoch_ = epoch_;
    compiledCount_ = commands_.size();
    // The finished boxes are stale now, but the running ones are kept, since sealed groups do not
    // change when commands are appended.
    boundsStroke_.reset();
    boundsFill_.reset();
}

void Graphics::compileRange(std::size_t from, CompileState& st, std::vector<Group>& out, Resume* keep) const {
    // These references give short names to the state passed in. The final assignment to it
    // overwrites what they refer to, so they must not be used after that.
    Group& cur = st.group;
    LineStyle& line = st.line;
    std::vector<PathOp>& stroke = st.stroke;
    double &penX = st.penX, &penY = st.penY, &startX = st.startX, &startY = st.startY;
    bool& subOpen = st.subOpen; // segments since the last move / close

    auto startIfNeeded = [&](std::vector<PathOp>& p) {
        // A path must begin with a move. After a close, or after a style change emptied the run,
        // the next segment picks up at the pen.
        if (p.empty() || p.back().kind == PathOp::Kind::Close) p.push_back({PathOp::Kind::Move, 0, 0, 0, 0, penX, penY});
    };
    auto flushStroke = [&] {
        // A run is kept only if a line is active and there is more than moves in it. The clear
        // also leaves a moved-from path in a known empty state.
        if (line.active() && hasSegments(stroke)) cur.strokes.push_back({line, std::move(stroke)});
        stroke.clear();
    };
    auto closeFill = [&] {
        // An open filled outline gets its missing side stroked. With a fill and a line active,
        // (0,0) to (10,0) to (10,10) gains a line back to (0,0). Without a fill the outline stays
        // open.
        if (cur.fill.kind != FillStyle::Kind::None && subOpen && (penX != startX || penY != startY) && line.active()) {
            startIfNeeded(stroke);
            stroke.push_back({PathOp::Kind::Line, 0, 0, 0, 0, startX, startY});
        }
        if (cur.fill.kind != FillStyle::Kind::None) {
            // Ending a fill returns the pen to the start of the subpath, so a line drawn next
            // begins there.
            penX = startX;
            penY = startY;
        }
        subOpen = false;
    };
    auto flushGroup = [&] {
        flushStroke();
        // A group is worth keeping if it has a visible fill path or at least one stroke. Otherwise
        // it is dropped, and a fresh group starts either way.
        if ((cur.fill.kind != FillStyle::Kind::None && hasSegments(cur.fillPath)) || !cur.strokes.empty())
            out.push_back(std::move(cur));
        cur = Group{};
    };

    for (std::size_t i = from; i < commands_.size(); ++i) {
        const Command& c = commands_[i];
        PathOp op{PathOp::Kind::Line, c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]};
        switch (c.kind) {
        case Command::Kind::LineStyle:
            // The old run has to be stored before the style changes, or it would take on the new
            // look. The fill path is left alone, so one fill can have an outline in several
            // styles.
            flushStroke();
            line = lineStyles_[c.style];
            break;
        case Command::Kind::LineGradient:
            if (line.active()) {
                flushStroke();
                line.gradient = gradients_[c.style];
            }
            break;
        case Command::Kind::BeginFill:
            // The order matters: closeFill may still add a side to the stroke and needs the
            // current fill, while flushGroup stores both and resets the group.
            closeFill();
            flushGroup();
            cur.fill = fillStyles_[c.style];
            // A fill begun without a move starts its outline at the current pen position.
            startX = penX;
            startY = penY;
            break;
        case Command::Kind::EndFill:
            closeFill();
            flushGroup();
            break;
        case Command::Kind::Winding: cur.winding = c.winding; break;
        case Command::Kind::Move:
            op.kind = PathOp::Kind::Move;
            // Points go to the fill path and the stroke run alike, whether or not a fill or a line
            // is active; the flush decides what is kept.
            cur.fillPath.push_back(op);
            stroke.push_back(op);
            penX = startX = op.x;
            penY = startY = op.y;
            subOpen = false;
            break;
        case Command::Kind::Line:
        case Command::Kind::Quad:
        case Command::Kind::Cubic:
            op.kind = c.kind == Command::Kind::Line   ? PathOp::Kind::Line
                      : c.kind == Command::Kind::Quad ? PathOp::Kind::Quad
                                                      : PathOp::Kind::Cubic;
            // Drawing on after a close, or into an empty path, opens a new subpath at the pen, so
            // that point becomes the place a later close returns to.
            if (cur.fillPath.empty() || cur.fillPath.back().kind == PathOp::Kind::Close) {
                startX = penX;
                startY = penY;
            }
            startIfNeeded(cur.fillPath);
            startIfNeeded(stroke);
            cur.fillPath.push_back(op);
            stroke.push_back(op);
            penX = op.x;
            penY = op.y;
            subOpen = true;
            break;
        case Command::Kind::Close:
            cur.fillPath.push_back({PathOp::Kind::Close});
            stroke.push_back({PathOp::Kind::Close});
            penX = startX;
            penY = startY;
            subOpen = false;
            break;
        }
    }
    // What the list ended with, kept for drawing a later tail on its own:
    // only the pen, the line style and whether a fill is open matter then.
    CompileState end;
    end.line = line;
    end.penX = penX;
    end.penY = penY;
    end.startX = startX;
    end.startY = startY;
    end.subOpen = subOpen;
    end.group.fill = cur.fill;
    end.group.winding = cur.winding;
    end.commandCount = commands_.size();
    if (keep) {
        // Flush as usual, but keep what a later resume needs to undo it.
        keep->state = end;
        // Must be worked out before the next line moves the stroke away. A flushed stroke also
        // makes the group non-empty, so a flushed stroke always comes with a pushed group.
        keep->strokeFlushed = line.active() && hasSegments(stroke);
        if (keep->strokeFlushed) cur.strokes.push_back({line, std::move(stroke)});
        else keep->state.stroke = std::move(stroke);
        stroke.clear();
        keep->groupPushed = (cur.fill.kind != FillStyle::Kind::None && hasSegments(cur.fillPath)) || !cur.strokes.empty();
        if (keep->groupPushed) out.push_back(std::move(cur));
        else keep->state.group = std::move(cur);
        cur = Group{};
    } else {
        flushGroup();
    }
    st = std::move(end);
}

Graphics::TailMark Graphics::tailMark() const {
    compile();
    // Compiling first makes the end state match the commands recorded so far. The mark gets its
    // own copy, so later drawing does not alter it.
    TailMark m;
    m.epoch = epoch_;
    m.state = std::make_shared<CompileState>(endState_);
    return m;
}

bool Graphics::canDrawTail(const TailMark& m) const {
    // An open fill rules out a tail, since the added segments would change the area of a shape
    // that was already painted. A mark from before a clear fails on the epoch.
    return m.state && m.epoch == epoch_ && m.state->commandCount <= commands_.size() &&
           m.state->group.fill.kind == FillStyle::Kind::None;
}

void Graphics::drawTail(cairo_t* cr, const GraphicsDrawState& st, const TailMark& m) const {
    if (!canDrawTail(m)) return;
    // Works on a copy because compileRange overwrites the state passed in; the same mark can
    // therefore be drawn from again.
    CompileState s = *m.state;
    std::vector<Group> tail;
    // No resume record is passed, so the last group is flushed for good into the local list and
    // the main compile cache is left as it is.
    compileRange(s.commandCount, s, tail);
    drawGroups(cr, st, tail);
}

// ---------------------------------------------------------------- queries

Rectangle Graphics::bounds(bool withStrokes) const {
    compile();
    // Stroked and unstroked bounds are cached apart, each with its own running box.
    auto& cache = withStrokes ? boundsStroke_ : boundsFill_;
    if (cache) return *cache;
    auto merge = [](Rectangle& box, bool& any, double l, double t, double r, double b) {
        if (!any) {
            box = Rectangle::fromEdges(l, t, r, b);
            any = true;
        } else {
            box = Rectangle::fromEdges(std::min(box.x, l), std::min(box.y, t), std::max(box.right(), r),
                                       std::max(box.bottom(), b));
        }
    };
    auto addFill = [&](const Group& g, Rectangle& box, bool& any) {
        double l, t, r, b;
        if (g.fill.kind != FillStyle::Kind::None && pathBounds(g.fillPath, l, t, r, b)) merge(box, any, l, t, r, b);
    };
    auto addRun = [&](const StrokeRun& s, Rectangle& box, bool& any) {
        double l, t, r, b;
        if (!pathBounds(s.path, l, t, r, b)) return;
        // Adds half the thickness on each side: a line of thickness 4 from (0,0) to (10,0) gives a
        // box from (-2,-2) to (12,2).
        double half = withStrokes ? s.style.thickness / 2 : 0;
        merge(box, any, l - half, t - half, r + half, b + half);
    };
    // Everything but the group still open (and its last, still growing run)
    // is final: fold it into the running box once.
    const bool open = resume_.groupPushed && !groups_.empty();
    // With three groups of which the last is still open, two are sealed. In the open one, the runs
    // before its last flushed stroke count as final too.
    const std::size_t sealedGroups = open ? groups_.size() - 1 : groups_.size();
    const std::size_t sealedRuns = open ? groups_.back().strokes.size() - (resume_.strokeFlushed ? 1 : 0) : 0;
    BoundsSoFar& sofar = withStrokes ? soFarStroke_ : soFarFill_;
    while (sofar.groups < sealedGroups) {
        const Group& g = groups_[sofar.groups];
        addFill(g, sofar.box, sofar.any);
        // Starts at the stored run index, because some runs of this group may have been folded in
        // while it was still open.
        for (std::size_t r = sofar.runs; r < g.strokes.size(); ++r) addRun(g.strokes[r], sofar.box, sofar.any);
        ++sofar.groups;
        sofar.runs = 0;
    }
    Rectangle out = sofar.box;
    bool any = sofar.any;
    if (open) {
        const Group& g = groups_.back();
        for (; sofar.runs < sealedRuns; ++sofar.runs) addRun(g.strokes[sofar.runs], sofar.box, sofar.any);
        out = sofar.box;
        any = sofar.any;
        // The open fill and last run go into a copy, not the running box, as they may still grow
        // and will be measured again after the next compile.
        addFill(g, out, any);
        for (std::size_t r = sealedRuns; r < g.strokes.size(); ++r) addRun(g.strokes[r], out, any);
    }
    cache = out;
    return out;
}

bool Graphics::hitTest(double x, double y, double devicePerLocal) const {
    compile();
    if (groups_.empty() || !std::isfinite(x) || !std::isfinite(y)) return false;
    // Written as a negated comparison so that NaN is caught as well; zero, negative and non-finite
    // scales count as 1.
    if (!(devicePerLocal > 0) || !std::isfinite(devicePerLocal)) devicePerLocal = 1;
    // The box is widened by one device pixel so that this quick test does not turn away points
    // near a thin line. At a scale of 2 that is 0.5 local units.
    Rectangle b = bounds(true).inflated(1 / devicePerLocal, 1 / devicePerLocal);
    if (x < b.x || y < b.y || x > b.right() || y > b.bottom()) return false;
    // Cairo's fill and stroke tests work on the path and ignore the surface size, so one pixel is
    // enough.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(s);
    bool hit = false;
    for (auto g = groups_.rbegin(); g != groups_.rend() && !hit; ++g) {
        if (g->fill.kind != FillStyle::Kind::None) {
            buildPath(cr, g->fillPath);
            cairo_set_fill_rule(cr, g->winding == Winding::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            if (cairo_in_fill(cr, x, y)) hit = true;
        }
        for (const StrokeRun& st : g->strokes) {
            if (hit) break;
            buildPath(cr, st.path);
            double w = st.style.thickness;
            // The test runs in local units, so a line with a fixed device width is divided by the
            // scale: 6 pixels at a scale of 2 are 3 units.
            if (st.style.scaleMode == LineScaleMode::None) w /= devicePerLocal;
            // A hairline (and any line thinner than a pixel) hits within one device pixel.
            w = std::max(w, 2 / devicePerLocal);
            cairo_set_line_width(cr, w);
            cairo_set_line_cap(cr, st.style.caps == CapsStyle::None    ? CAIRO_LINE_CAP_BUTT
                                   : st.style.caps == CapsStyle::Round ? CAIRO_LINE_CAP_ROUND
                                                                       : CAIRO_LINE_CAP_SQUARE);
            cairo_set_line_join(cr, st.style.joints == JointStyle::Round   ? CAIRO_LINE_JOIN_ROUND
                                    : st.style.joints == JointStyle::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                           : CAIRO_LINE_JOIN_MITER);
            if (cairo_in_stroke(cr, x, y)) hit = true;
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return hit;
}

// ---------------------------------------------------------------- drawing

void Graphics::draw(cairo_t* cr, const GraphicsDrawState& st) const {
    compile();
    drawGroups(cr, st, groups_);
}

// Paints the groups in order, the fill of each before its strokes, so outlines lie on top. An item
// that cannot be painted is logged, recorded as skipped if there is a recorder, and the rest goes
// on.
void Graphics::drawGroups(cairo_t* cr, const GraphicsDrawState& st, const std::vector<Group>& groups) const {
    if (groups.empty()) return;
    auto skip = [&](const std::string& why) {
        Log::warn(kSource, "Graphics: " + why + "; nothing drawn for it");
        if (st.recorder) {
            RenderRecord r{RenderRecord::Kind::Skipped};
            r.object = st.owner;
            r.matrix = st.matrix;
            r.detail = why;
            st.recorder->record(r);
        }
    };
    if (!st.matrix.isDrawable()) {
        skip("singular or non-finite matrix");
        return;
    }
    if (!st.colorTransform.isFinite()) {
        skip("non-finite colour transform");
        return;
    }
    // The save and the restore at the end bracket the changes to matrix, source, line settings and
    // antialiasing, so the caller gets its state back.
    cairo_save(cr);
    cairo_set_antialias(cr, st.quality == StageQuality::Low ? CAIRO_ANTIALIAS_NONE
                            : st.quality == StageQuality::Best ? CAIRO_ANTIALIAS_BEST
                                                               : CAIRO_ANTIALIAS_GOOD);
    // The mean scale of the matrix: stretching by 2 and 3 gives the square root of 6, about 2.45.
    // It is used for the stroke margin and the recorded width.
    const double devScale = std::sqrt(std::fabs(st.matrix.determinant()));

    // Sets the paint; returns false when nothing should be drawn. For a
    // bitmap fill whose colour transform is only an alpha, paintAlpha takes it.
    Point probe; // where the next paint is used, in device pixels
    auto setPaint = [&](const FillStyle& f, double& paintAlpha, std::string& why,
                        std::shared_ptr<BitmapData>& keep) -> bool {
        paintAlpha = 1;
        if (f.kind == FillStyle::Kind::Solid) {
            if (!std::isfinite(f.alpha)) {
                why = "NaN fill alpha";
                return false;
            }
            double r = ((f.color >> 16) & 0xFF) / 255.0, g = ((f.color >> 8) & 0xFF) / 255.0, b = (f.color & 0xFF) / 255.0,
                   a = std::clamp(f.alpha, 0.0, 1.0);
            st.colorTransform.apply(r, g, b, a);
            if (st.coverageOnly) a = 1;
            cairo_set_source_rgba(cr, r, g, b, a);
            return true;
        }
        if (f.kind == FillStyle::Kind::Gradient) {
            cairo_pattern_t* p = gradientPattern(f.gradient, st.colorTransform, st.coverageOnly, why);
            if (!p) return false;
            if (!patternUsable(st.matrix, p, probe)) {
                // The early return has to release the pattern itself. On success the context takes
                // its own reference, so ours is released there too.
                cairo_pattern_destroy(p);
                why = "gradient box matrix beyond the drawable range";
                return false;
            }
            cairo_set_source(cr, p);
            cairo_pattern_destroy(p);
            return true;
        }
        if (f.kind == FillStyle::Kind::Bitmap) {
            if (!f.bitmap || f.bitmap->disposed()) {
                why = "bitmap fill of a disposed bitmap";
                return false;
            }
            if (!f.bitmapMatrix.isInvertible()) {
                why = "bitmap fill with a singular or non-finite matrix";
                return false;
            }
            cairo_surface_t* surf = f.bitmap->surface();
            if (st.coverageOnly) {
                // Coverage counts the whole bitmap area as opaque, so the pixels are not needed
                // and a plain opaque source does.
                cairo_set_source_rgba(cr, 0, 0, 0, 1);
                return true;
            }
            // Painting with an alpha can only weaken the picture. Colour changes, or a multiplier
            // above 1, are therefore applied to a clone, and the shared bitmap stays as it was.
            if (!st.colorTransform.isAlphaOnly() || st.colorTransform.alphaMultiplier > 1) {
                keep = f.bitmap->clone();
                keep->colorTransform(keep->rect(), st.colorTransform);
                surf = keep->surface();
            } else {
                paintAlpha = std::clamp(st.colorTransform.alphaMultiplier, 0.0, 1.0);
            }
            cairo_pattern_t* p = cairo_pattern_create_for_surface(surf);
            cairo_pattern_set_extend(p, f.repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(p, f.smooth && st.quality != StageQuality::Low ? CAIRO_FILTER_GOOD
                                                                                    : CAIRO_FILTER_NEAREST);
            // Inverted for the same reason as the gradient matrix, which is why a singular one was
            // refused above.
            Matrix inv = f.bitmapMatrix.inverted();
            cairo_matrix_t cm{inv.a, inv.b, inv.c, inv.d, inv.tx, inv.ty};
            cairo_pattern_set_matrix(p, &cm);
            if (!patternUsable(st.matrix, p, probe)) {
                cairo_pattern_destroy(p);
                why = "bitmap fill matrix beyond the drawable range";
                return false;
            }
            cairo_set_source(cr, p);
            cairo_pattern_destroy(p);
            return true;
        }
        why = "no fill";
        return false;
    };

    for (const Group& g : groups) {
        if (g.fill.kind != FillStyle::Kind::None && hasSegments(g.fillPath) && !fitsDevice(st.matrix, g.fillPath, 0)) {
            skip("fill beyond the drawable coordinate range");
        } else if (g.fill.kind != FillStyle::Kind::None && hasSegments(g.fillPath)) {
            cairoMatrix(cr, st.matrix);
            // The probe has to be set before setPaint, which tests the pattern at that pixel.
            probe = deviceCentre(st.matrix, g.fillPath);
            double pa = 1;
            std::string why;
            // Declared out here so that a recoloured clone lives until the fill has been painted.
            std::shared_ptr<BitmapData> keep;
            if (setPaint(g.fill, pa, why, keep)) {
                buildPath(cr, g.fillPath);
                cairo_set_fill_rule(cr, g.winding == Winding::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
                if (pa < 1) {
                    // cairo_fill takes no alpha, so the path becomes a clip and the source is
                    // painted through it. The inner save and restore remove that clip again.
                    cairo_save(cr);
                    cairo_clip(cr);
                    cairo_paint_with_alpha(cr, pa);
                    cairo_restore(cr);
                } else {
                    cairo_fill(cr);
                }
                if (st.recorder) {
                    RenderRecord r{RenderRecord::Kind::Fill};
                    r.object = st.owner;
                    r.matrix = st.matrix;
                    double cr_ = ((g.fill.color >> 16) & 0xFF) / 255.0, cg = ((g.fill.color >> 8) & 0xFF) / 255.0,
                           cb = (g.fill.color & 0xFF) / 255.0, ca = std::clamp(g.fill.alpha, 0.0, 1.0);
                    // A solid fill is recorded with its transformed colour. Other kinds record
                    // just the paint alpha, which stays 1 for gradients.
                    if (g.fill.kind == FillStyle::Kind::Solid) {
                        st.colorTransform.apply(cr_, cg, cb, ca);
                        r.color = (uint32_t(std::lround(cr_ * 255)) << 16) | (uint32_t(std::lround(cg * 255)) << 8) |
                                  uint32_t(std::lround(cb * 255));
                        r.alpha = st.coverageOnly ? 1 : ca;
                    } else {
                        r.alpha = pa;
                    }
                    r.detail = fillKindName(g.fill);
                    r.path = g.fillPath;
                    r.evenOdd = g.winding == Winding::EvenOdd;
                    st.recorder->record(r);
                }
            } else if (why != "no fill") {
                skip(why);
            }
        }
        for (const StrokeRun& s : g.strokes) {
            const LineStyle& ls = s.style;
            if (!std::isfinite(ls.alpha)) {
                skip("NaN line alpha");
                continue;
            }
            // The margin is in device pixels. A thickness of 10 at a scale of 2 gives 22 in normal
            // mode; the other modes do not use the mean scale and give 42.
            double pad = (ls.scaleMode == LineScaleMode::Normal ? ls.thickness * devScale : ls.thickness * 4) + 2;
            if (!fitsDevice(st.matrix, s.path, pad)) {
                skip("line beyond the drawable coordinate range");
                continue;
            }
            cairoMatrix(cr, st.matrix);
            std::string why;
            if (ls.gradient) {
                cairo_pattern_t* p = gradientPattern(*ls.gradient, st.colorTransform, st.coverageOnly, why);
                if (p && !patternUsable(st.matrix, p, deviceCentre(st.matrix, s.path))) {
                    cairo_pattern_destroy(p);
                    p = nullptr;
                    why = "line gradient box matrix beyond the drawable range";
                }
                if (!p) {
                    skip(why);
                    continue;
                }
                cairo_set_source(cr, p);
                cairo_pattern_destroy(p);
            } else {
                FillStyle f;
                f.kind = FillStyle::Kind::Solid;
                f.color = ls.color;
                f.alpha = ls.alpha;
                double pa;
                std::shared_ptr<BitmapData> keep;
                // The result can be ignored: a solid paint fails only on a non-finite alpha, and
                // that was checked above.
                setPaint(f, pa, why, keep);
            }
            // The path is built while the object's matrix is set, because Cairo stores points in
            // device space as they are added. A later matrix change then affects the pen but not
            // the outline.
            buildPath(cr, s.path);
            double width = ls.thickness, deviceWidth = ls.thickness * devScale;
            if (ls.thickness == 0 || ls.scaleMode != LineScaleMode::Normal) {
                // Hairlines and non-scaling lines are measured in device pixels;
                // vertical / horizontal lines scale with that axis only.
                cairo_identity_matrix(cr);
                // With a stretch of 3 across and 2 down, a thickness of 4 becomes 8 in vertical
                // mode, 12 in horizontal mode and stays 4 without scaling.
                width = ls.thickness == 0                             ? 1
                        : ls.scaleMode == LineScaleMode::Vertical     ? ls.thickness * std::hypot(st.matrix.c, st.matrix.d)
                        : ls.scaleMode == LineScaleMode::Horizontal   ? ls.thickness * std::hypot(st.matrix.a, st.matrix.b)
                                                                      : ls.thickness;
                deviceWidth = width;
            }
            cairo_set_line_width(cr, width);
            cairo_set_line_cap(cr, ls.caps == CapsStyle::None    ? CAIRO_LINE_CAP_BUTT
                                   : ls.caps == CapsStyle::Round ? CAIRO_LINE_CAP_ROUND
                                                                 : CAIRO_LINE_CAP_SQUARE);
            cairo_set_line_join(cr, ls.joints == JointStyle::Round   ? CAIRO_LINE_JOIN_ROUND
                                    : ls.joints == JointStyle::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                     : CAIRO_LINE_JOIN_MITER);
            cairo_set_miter_limit(cr, ls.miterLimit);
            cairo_stroke(cr);
            if (st.recorder) {
                RenderRecord r{RenderRecord::Kind::Stroke};
                r.object = st.owner;
                r.matrix = st.matrix;
                double cr_ = ((ls.color >> 16) & 0xFF) / 255.0, cg = ((ls.color >> 8) & 0xFF) / 255.0,
                       cb = (ls.color & 0xFF) / 255.0, ca = std::clamp(ls.alpha, 0.0, 1.0);
                st.colorTransform.apply(cr_, cg, cb, ca);
                r.color = (uint32_t(std::lround(cr_ * 255)) << 16) | (uint32_t(std::lround(cg * 255)) << 8) |
                          uint32_t(std::lround(cb * 255));
                r.alpha = st.coverageOnly ? 1 : ca;
                // The recorded width is in device pixels, while the path is in local coordinates
                // and goes with the recorded matrix.
                r.thickness = deviceWidth;
                r.detail = ls.gradient ? "gradient" : "solid";
                r.path = s.path;
                st.recorder->record(r);
            }
        }
    }
    cairo_restore(cr);
}

} // namespace pv

/*
 * Turns a resampled path into brush marks and draws them up to a chosen command. The constructor
 * resamples, then create works out one mark per point with its position, colour and radius, and
 * whether the dash pattern shows it. render walks the points up to comIndex, which the caller sets
 * first, drawing lines itself and leaving circles and zip teeth to showMark. The rendered and
 * shown flags last between calls, so calling render again with a higher comIndex draws only the
 * new points.
 */
#include "app/drawing/brushUtils/MultiBrush.h"

#include "app/drawing/brushUtils/Brush.h"
#include "app/drawing/brushUtils/EquationHelper.h"

#include "platform/display/Graphics.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
// The zip tooth, our own drawing: a rounded metal block, in tooth units
// (40 x 16, scaled to a quarter when placed), its long side across the stroke.
constexpr double kToothScale = 0.25;
constexpr double kToothHalfW = 20, kToothHalfH = 8;
constexpr uint32_t kToothFill = 0xC9A544, kToothEdge = 0x7A5C12;

// Halves go upwards for negative values too: -2.5 becomes -2, where std::round would give -3.
double roundHalfUp(double v) { return std::floor(v + 0.5); }

} // namespace

const std::array<uint32_t, 24> MultiBrush::rainbowPencilColors{
    0xD2D0C1, 0xCD8028, 0xD29D11, 0xE37128, 0xF06771, 0xD23931, 0xAF2C31, 0x90333E,
    0x863D50, 0x584A5D, 0x549EC3, 0x2C709D, 0x457AAE, 0x364D6D, 0x378C6D, 0x6EA748,
    0x365DA4, 0x456E42, 0xC1882E, 0x813424, 0x402E24, 0x292420, 0x525751, 0x1B1B19};

double MultiBrush::Mark::width() const {
    // Comes to 2 * 20 * 0.25 = 10, whatever the stroke width.
    if (tooth) return 2 * kToothHalfW * kToothScale;
    return 2 * radius;
}

MultiBrush::MultiBrush(pv::Sprite& scope_, const CommandStructure& input, const BrushProperties& props, bool fill_)
    : EquiDraw(scope_, props, fill_), brush(props.brush) {
    // resample has to come first, because create sizes its lists by the resampled points and reads
    // their values.
    resample(input);
    create();
}

uint32_t MultiBrush::colourAt(std::size_t i) const {
    // The rainbow moves on by one colour per point and starts over after 24, so point 25 has the
    // colour of point 1.
    return has(Brush::RAINBOW) ? rainbowPencilColors[i % 24] : processedStructure.colors[i];
}

void MultiBrush::create() {
    // The resampled path's scale replaces the one from the brush settings; the fill-mode radius
    // below uses it.
    scale = processedStructure.scale;
    const ProcessedStructure& p = processedStructure;
    const std::size_t n = p.length();
    const bool dashKind = has(Brush::DOTDASH) || has(Brush::STITCH);
    const BrushProperties& b = brushProperties;
    const double nibAngle = b.calligraphy_angle; // taken as radians
    const double phi = kPi / 4;
    if (dashKind)
        piece3state.emplace(b.space, b.dash, has(Brush::STITCH) ? 0 : (b.if_dots ? b.dot : 0));
    shapeArray.assign(n, Mark{});
    rendered.assign(n, false);
    shown.assign(n, false);
    // Starts as true so that brushes without a dash pattern count every point as visible.
    preCalculateToggle.assign(n, true);
    nibs.assign(has(Brush::CALLIGRAPHY) ? n : 0, {});
    int counter = 0;
    int zipTurn = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = p.px[i], y = p.py[i], theta = p.thetas[i], w = p.widths[i];
        const int k = p.omits[i];
        if (p.nodeChanges[i]) {
            // Wave phases and dash pattern restart at each node change, so a path's pattern does
            // not depend on the path before it.
            beta = 0;
            gamma = 0;
            if (piece3state) piece3state->reset();
        }
        // Called once for every point, so the dash pattern advances by points and not by commands.
        if (piece3state) preCalculateToggle[i] = piece3state->next();
        Mark& m = shapeArray[i];
        m.tooth = has(Brush::ZIP);
        // The kinds are bit flags, but only the first match in this chain places the mark: wobbly,
        // then serrated, zip and stitch.
        if (has(Brush::WOBBLY)) {
            // beta is in degrees and grows per point, so a wobbly_freq of 10 makes a full wave
            // every 36 points. The offset is applied at right angles to the path direction theta.
            const double o = b.shake * std::sin(beta * kPi / 180);
            m.x = x - o * std::sin(theta);
            m.y = y + o * std::cos(theta);
            beta += b.wobbly_freq;
            inCallig.insert(inCallig.end(), {m.x, m.y});
            command.push_back(k == 0 ? 1 : 2);
        } else if (has(Brush::SERRATED)) {
            // TriangleWave runs from -0.5 to 0, so the teeth stand on one side of the path. With
            // shake 2 the offset goes from -3 to 0.
            const double o = 3 * b.shake * EquationHelper::TriangleWave(gamma);
            m.x = x - o * std::sin(theta);
            m.y = y + o * std::cos(theta);
            gamma += b.serrated_freq;
        } else if (has(Brush::ZIP)) {
            // Only every second point gets a tooth; odd points are given no position here.
            if (i % 2 == 0) {
                m.x = x;
                m.y = y;
                // Successive teeth are half a turn apart. With theta 0 they stand at -90, 90, -90
                // degrees and so on.
                m.rotation = zipTurn % 2 == 0 ? theta * 180 / kPi - 90 : 90 + theta * 180 / kPi;
                ++zipTurn;
            }
            // The outline follows the path through every point, including those without a tooth,
            // and begins a new subpath where k is 0.
            inCallig.insert(inCallig.end(), {x, y});
            command.push_back(k == 0 ? 1 : 2);
        } else if (has(Brush::STITCH) && preCalculateToggle[i]) {
            const double o = b.shake / 10 * std::sin(piece3state->showCount * kPi / b.dash);
            m.x = x + o * std::sin(theta);
            m.y = y + std::fabs(o * std::cos(theta));
        } else {
            m.x = x;
            m.y = y;
        }
        // A dash of 0 in the stitch formula, for example, yields a position that is not a number.
        // Such a mark falls back on the path point.
        if (!std::isfinite(m.x) || !std::isfinite(m.y)) {
            m.x = x;
            m.y = y;
        }
        m.colour = colourAt(i);
        m.alpha = p.alphas[i];
        double f = 1;
        if (has(Brush::AIRFOIL)) {
            // counter is passed as the chord and is at least 1, so the airfoil formula does not
            // divide by zero.
            counter = p.sectionTotal[i] == 0 ? 1 : counter + 1;
            f = std::min(0.75 * EquationHelper::TopSideAirofoil(counter, p.sectionTotal[i], b.airfoil_yhalf, b.airfoil_tmax),
                         2 * w);
            // The square root of a negative ratio is not a number; a factor of 0 leaves a mark
            // that draws no circle.
            if (!std::isfinite(f)) f = 0;
        }
        if (!has(Brush::CALLIGRAPHY)) {
            // With f 1, width 10 and scale 2 the radius is 4 in fill mode and 2 in a reveal, which
            // leaves the scale out.
            m.radius = fill ? std::fabs(f * w * scale) / 5 : f * w / 5;
        } else {
            std::array<double, 8>& c = nibs[i];
            c.fill(0);
            // The first point of a section has no point before it to join to, so its quad stays
            // all zero; render skips it too.
            if (k != 0 && i > 0) {
                // v gives half the nib's edge. Its large part lies at the fixed nib angle, which
                // makes the stroke thick or thin by direction. The small part turns with the path
                // and keeps a little width where the stroke runs along the nib.
                const double L = callScale * w;
                auto v = [&](double u) {
                    return std::pair{L * 0.025 * std::sin(u + phi) + L * 0.4 * std::sin(nibAngle),
                                     -L * 0.025 * std::cos(u + phi) - L * 0.4 * std::cos(nibAngle)};
                };
                const auto [vx, vy] = v(theta);
                const auto [ux, uy] = v(p.thetas[i - 1]);
                const double qx = p.px[i - 1], qy = p.py[i - 1];
                // The corners go round the quad: both ends of the edge at this point, then those
                // at the previous point in reverse, so the sides do not cross.
                c = {x + vx, y + vy, x - vx, y - vy, qx - ux, qy - uy, qx + ux, qy + uy};
            }
            // The quads above keep the exact coordinates; the rounded ones only serve the pen
            // moves in render.
            m.x = roundHalfUp(m.x);
            m.y = roundHalfUp(m.y);
            m.radius = 0;
        }
    }
}

void MultiBrush::showMark(std::size_t i) {
    if (i >= shapeArray.size() || shown[i]) return;
    shown[i] = true;
    ++shownCount_;
    const Mark& m = shapeArray[i];
    // Progressive marks go into the scope's own drawing, after what it holds:
    // a reveal step then only appends to one list, which a kept picture
    // draws as a tail. In fill mode the caller's fill is open on the scope,
    // so the marks take a layer of their own on top.
    pv::Graphics* target = &scope.graphics();
    if (fill) {
        if (!marks_) {
            marks_ = std::make_shared<pv::Shape>();
            marks_->setName(kMarksLayerName);
        }
        // Children added to the scope since the last mark would cover the layer, so it is put back
        // on top.
        if (marks_->parent() != &scope || scope.getChildIndex(marks_.get()) != scope.numChildren() - 1)
            scope.addChild(marks_);
        target = &marks_->graphics();
    }
    pv::Graphics& g = *target;
    const double s = m.tooth ? kToothScale : 1;
    const double r = m.radius * s;
    // Calligraphy marks have radius 0 and an airfoil radius in a reveal can be negative; neither
    // draws a circle.
    if (r > 0 && std::isfinite(r)) {
        g.lineStyle();
        g.beginFill(m.colour, m.alpha);
        g.drawCircle(m.x, m.y, r);
        g.endFill();
    }
    if (m.tooth) {
        const double a = m.rotation * kPi / 180, ca = std::cos(a) * s, sa = std::sin(a) * s;
        // Scales and turns a tooth point, then shifts it to the mark. Unturned, corner -20, -8
        // lands 5 left of and 2 above the mark.
        auto at = [&](double tx, double ty) { return std::pair{m.x + ca * tx - sa * ty, m.y + sa * tx + ca * ty}; };
        g.lineStyle(0.5, kToothEdge, 1);
        g.beginFill(kToothFill, 1);
        const double corners[][2] = {{-kToothHalfW, -kToothHalfH}, {kToothHalfW, -kToothHalfH},
                                     {kToothHalfW, kToothHalfH * 0.4}, {kToothHalfW * 0.5, kToothHalfH},
                                     {-kToothHalfW * 0.5, kToothHalfH}, {-kToothHalfW, kToothHalfH * 0.4}};
        auto [x0, y0] = at(corners[0][0], corners[0][1]);
        g.moveTo(x0, y0);
        for (int c = 1; c < 6; ++c) {
            auto [cx, cy] = at(corners[c][0], corners[c][1]);
            g.lineTo(cx, cy);
        }
        g.lineTo(x0, y0);
        g.endFill();
    }
}

void MultiBrush::render() {
    const ProcessedStructure& p = processedStructure;
    pv::Graphics& g = scope.graphics();
    // Bounded by the number of points, since the loop below indexes every list with it.
    const int n = std::min<int>(p.getDrawingLength(comIndex), int(p.length()));
    const bool dashKind = has(Brush::DOTDASH) || has(Brush::STITCH);
    const bool shapeKind = has(Brush::AIRFOIL) || has(Brush::CALLIGRAPHY);
    // Closes the fill that a reveal's calligraphy pass leaves open at the end of a call. In fill
    // mode the open fill is the caller's and is still needed for the outline.
    if (!fill) g.endFill();
    // The outline takes the caller's open fill and is drawn once; endFill then keeps the lines
    // that follow from being filled.
    if (fill && (has(Brush::WOBBLY) || has(Brush::ZIP)) && !outlineDrawn_ && !command.empty()) {
        outlineDrawn_ = true;
        g.lineStyle();
        g.drawPath(std::vector<int>(command.begin(), command.end()), inCallig,
                   p.winding == "evenOdd" ? pv::Winding::EvenOdd : pv::Winding::NonZero);
        g.endFill();
    }
    auto noLine = [&] { g.lineStyle(0, 0, 0); };
    std::vector<std::size_t> quads;
    // Each turn handles the step from point i - 1 to point i, so point 0 serves only as a start.
    for (int ii = 1; ii < n; ++ii) {
        const std::size_t i = std::size_t(ii);
        const Mark& P = shapeArray[i - 1];
        const Mark& Q = shapeArray[i];
        // A walked point costs nothing more: every new point sets its own pen and style.
        if (rendered[i]) continue;
        const bool isNew = true;
        const double w = p.widths[i];
        const double lw = roundHalfUp(w);
        // A section begins here, so the pen moves without a line joining it to the section before.
        if (p.omits[i] == 0) {
            g.moveTo(Q.x, Q.y);
            rendered[i] = true;
            continue;
        }
        // A mark at exactly 0, 0 counts as having no position, so no line is drawn from it.
        if (P.x == 0 && P.y == 0) {
            g.moveTo(Q.x, Q.y);
        } else if (!((fill && dashKind) || (Q.x == 0 && Q.y == 0))) {
            if (shapeKind) noLine();
            else g.lineStyle(lw, colourAt(i), p.alphas[i]);
            if (!dashKind && isNew) {
                if (!fill) {
                    g.moveTo(Q.x, Q.y);
                    g.lineStyle(lw, p.colors[i], 1);
                }
                if (!(!fill && has(Brush::CALLIGRAPHY))) {
                    // In a reveal, wobbly and serrated strokes draw from Q back to P. Airfoil only
                    // moves the pen to P, from where a thin step draws its line to Q further down.
                    if (!fill && (!(has(Brush::WOBBLY) || has(Brush::SERRATED)) || has(Brush::AIRFOIL)))
                        g.moveTo(P.x, P.y);
                    else
                        g.lineTo(P.x, P.y);
                }
            }
        }
        const bool visible = dashKind ? bool(preCalculateToggle[i]) : true;
        if (visible && isNew) {
            if (has(Brush::ZIP) && P.x != 0) showMark(i - 1);
            if (has(Brush::CALLIGRAPHY)) quads.push_back(i);
            if (shapeKind) {
                // Circles narrower than the point spacing would leave gaps, so a line of the same
                // width joins the points. At spacing 1.5, a radius of 0.5 gives a line and a
                // radius of 1 gives a circle.
                if (has(Brush::AIRFOIL) && P.width() < spacing) {
                    g.lineStyle(P.width(), p.colors[i], p.alphas[i]);
                    g.lineTo(Q.x, Q.y);
                } else {
                    showMark(i - 1);
                }
            } else if (dashKind) {
                // Fill mode draws the visible runs as the reveal does: a line back to the point before.
                if (!fill || has(Brush::DOTDASH)) {
                    g.lineStyle(lw, fill ? colourAt(i) : p.colors[i], fill ? p.alphas[i] : 1);
                    g.moveTo(Q.x, Q.y);
                } else {
                    g.lineStyle(lw, colourAt(i), p.alphas[i]);
                }
                g.lineTo(P.x, P.y);
            }
        } else if (!visible && isNew && dashKind && fill) {
            // In fill mode a gap in the dashes still moves the pen, with a line that does not
            // show.
            noLine();
            g.lineTo(P.x, P.y);
        }
        rendered[i] = true;
    }
    // The quads of this call go out as one path, in the colour and opacity of the first.
    if (has(Brush::CALLIGRAPHY) && !quads.empty()) {
        const std::size_t first = quads.front();
        g.beginFill(p.colors[first], p.alphas[first]);
        g.lineStyle(0, p.colors[first], p.alphas[first]);
        std::vector<int> cmds;
        std::vector<double> data;
        // Each quad takes five commands and ten numbers: a move, three lines, and a line back to
        // the first corner.
        cmds.reserve(quads.size() * 5);
        data.reserve(quads.size() * 10);
        for (std::size_t q : quads) {
            const auto& c = nibs[q];
            cmds.insert(cmds.end(), {1, 2, 2, 2, 2});
            data.insert(data.end(), {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[0], c[1]});
        }
        g.drawPath(cmds, data, pv::Winding::EvenOdd);
    }
}

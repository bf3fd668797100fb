/*
 * Turns SVG path data into move, line and quadratic curve commands on a VectorPath and widens the
 * node's bounds along the way. read() splits the text into tokens and passes command letters to
 * command(), which collects their numbers and calls the drawing methods. These share the current
 * point and the last control point, which relative and smooth commands build on. A segment with an
 * unusable number is dropped and counted, and the current point stays where it was.
 */
#include "app/svg/utils/PathDataReader.h"

#include "app/svg/utils/EllipticalArc.h"

#include <cmath>
#include <iterator>
#include <limits>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Coordinates beyond this are treated like NaN: nothing sensible draws there.
constexpr double kMaxCoordinate = 1e9;

bool isPathCommand(char c) {
    switch (c) {
    case 'M': case 'm': case 'L': case 'l': case 'H': case 'h': case 'V': case 'v': case 'Z': case 'z':
    case 'Q': case 'q': case 'T': case 't': case 'C': case 'c': case 'S': case 's': case 'A': case 'a':
        return true;
    default:
        return false;
    }
}

int groupSize(char c) {
    switch (c) {
    case 'M': case 'm': case 'L': case 'l': case 'T': case 't': return 2;
    case 'H': case 'h': case 'V': case 'v': return 1;
    case 'S': case 's': case 'Q': case 'q': return 4;
    case 'C': case 'c': return 6;
    case 'A': case 'a': return 7;
    default: return 0;
    }
}
} // namespace

// A missing number becomes NaN, which usable() refuses later, so command() needs no check of its
// own.
double PathDataReader::arg() {
    if (pos_ >= tokens_.size()) return kNaN;
    const Token& t = tokens_[pos_++];
    return t.numeric ? t.value : kNaN;
}

// Icon tools write arc flags as single digits run together ("a1 1 0 00-3 4"):
// a flag that begins with 0 or 1 is that one character and the next number
// starts right after it. Other flag text is read as a number, true unless 0.
bool PathDataReader::flag() {
    if (pos_ < tokens_.size()) {
        Token& t = tokens_[pos_];
        if (t.numeric && !t.text.empty() && (t.text[0] == '0' || t.text[0] == '1')) {
            // Read before t is overwritten. pos_ stays on the shortened token, so "0110" yields
            // flag 0, then flag 1 from "110", and leaves "10" for x.
            const bool set = t.text[0] == '1';
            if (t.text.size() == 1) {
                ++pos_;
                return set;
            }
            std::vector<Token> rest = PathParser::parseSVGPath(std::string_view(t.text).substr(1));
            if (rest.size() == 1) {
                t = std::move(rest.front());
            } else {
                tokens_.erase(tokens_.begin() + static_cast<std::ptrdiff_t>(pos_));
                tokens_.insert(tokens_.begin() + static_cast<std::ptrdiff_t>(pos_), std::make_move_iterator(rest.begin()),
                               std::make_move_iterator(rest.end()));
            }
            return set;
        }
    }
    const double v = arg();
    return v == v && v != 0;
}

// The negated comparison also catches NaN. A segment counts once, however many of its values are
// bad.
bool PathDataReader::usable(std::initializer_list<double> values) {
    for (double v : values)
        if (!(std::fabs(v) <= kMaxCoordinate)) {
            ++problems_.droppedSegments;
            return false;
        }
    return true;
}

void PathDataReader::read(std::string_view d) {
    currentX = currentY = kNaN;
    tokens_ = PathParser::parseSVGPath(d);
    pos_ = 0;
    bool metMove = false;
    while (pos_ < tokens_.size()) {
        const Token& t = tokens_[pos_++];
        if (!t.isCommand() || !isPathCommand(t.text[0])) continue;
        // Copied out of the token, because flag() may insert into tokens_ during command() and so
        // invalidate t.
        char c = t.text[0];
        if (!metMove) {
            if (c != 'M' && c != 'm') {
                // SVG draws nothing of data that does not start with a move.
                problems_.noLeadingMove = true;
                path_.commands.clear();
                path_.data.clear();
                return;
            }
            metMove = true;
            command(c, true);
            continue;
        }
        command(c, false);
    }
}

// Runs once for the first group of numbers, then again for as long as numbers follow. The first
// round goes ahead even without numbers, so a bare "L" at the end of the data becomes a dropped
// segment.
void PathDataReader::command(char c, bool firstMove) {
    const bool rel = c >= 'a' && c <= 'z';
    const int n = groupSize(c);
    bool first = true;
    for (;;) {
        if (!first && !nextIsNumber()) break;
        double v[7] = {};
        bool large = false, sweep = false;
        if (n == 7) {
            for (int i = 0; i < 3; ++i) v[i] = arg();
            large = flag();
            sweep = flag();
            v[5] = arg();
            v[6] = arg();
        } else {
            // A close reads nothing in its first round and a pair in later ones: with a start of
            // (2, 2), "z 5 5" closes the figure and then draws a line to (7, 7).
            const int count = (n == 0 && !first) ? 2 : n;
            for (int i = 0; i < count; ++i) v[i] = arg();
        }
        // Worked out anew for each group, so relative groups build on the one before: a leading
        // "m5 5 10 0" moves to (5, 5), then draws to (15, 5).
        const double ox = rel ? currentX : 0, oy = rel ? currentY : 0;
        switch (c) {
        case 'M': case 'm':
            // The leading move is absolute even for "m", as the current point is still NaN and
            // would spoil the sum.
            if (first) moveTo(firstMove ? v[0] : v[0] + ox, firstMove ? v[1] : v[1] + oy);
            else lineTo(v[0] + ox, v[1] + oy);
            break;
        case 'L': case 'l': lineTo(v[0] + ox, v[1] + oy); break;
        case 'H': case 'h': lineTo(v[0] + ox, currentY); break;
        case 'V': case 'v': lineTo(currentX, v[0] + oy); break;
        case 'Z': case 'z':
            if (first && usable({startX, startY})) {
                path_.lineTo(startX, startY);
                currentX = startX;
                currentY = startY;
            }
            break;
        case 'Q': case 'q': quadTo(v[0] + ox, v[1] + oy, v[2] + ox, v[3] + oy); break;
        case 'T': case 't':
            // Mirrors the last control point in the current point: (5, 5) seen from (10, 0) gives
            // (15, -5). After a drawn move, line or arc the two coincide, so the mirrored point is
            // the current point itself.
            quadTo(2 * currentX - lastCurveControlX, 2 * currentY - lastCurveControlY, v[0] + ox, v[1] + oy);
            break;
        case 'C': case 'c': cubicTo(v[0] + ox, v[1] + oy, v[2] + ox, v[3] + oy, v[4] + ox, v[5] + oy); break;
        case 'S': case 's':
            cubicTo(2 * currentX - lastCurveControlX, 2 * currentY - lastCurveControlY, v[0] + ox, v[1] + oy,
                    v[2] + ox, v[3] + oy);
            break;
        case 'A': case 'a':
            arcTo(v[0], v[1], v[2], large, sweep, v[5] + ox, v[6] + oy);
            break;
        default: break;
        }
        if (n == 0 && !first) {
            // Pairs after a close are lines, relative after "z".
            lineTo(v[0] + ox, v[1] + oy);
        }
        first = false;
    }
}

void PathDataReader::moveTo(double x, double y) {
    if (!usable({x, y})) return;
    path_.moveTo(x, y);
    currentX = startX = lastCurveControlX = x;
    currentY = startY = lastCurveControlY = y;
    bounds_.take(x, y);
}

void PathDataReader::lineTo(double x, double y) {
    if (!usable({x, y})) return;
    path_.lineTo(x, y);
    currentX = lastCurveControlX = x;
    currentY = lastCurveControlY = y;
    bounds_.take(x, y);
}

void PathDataReader::quadTo(double cx, double cy, double x, double y) {
    if (!usable({cx, cy, x, y})) return;
    path_.curveTo(cx, cy, x, y);
    currentX = x;
    currentY = y;
    lastCurveControlX = cx;
    lastCurveControlY = cy;
    // The control point goes into the bounds too, so the box can be larger than the curve: (0, 0)
    // to (10, 0) with control (5, 10) peaks at y = 5, while yMax becomes 10.
    bounds_.take(x, y);
    bounds_.take(cx, cy);
}

void PathDataReader::cubicTo(double x1, double y1, double x2, double y2, double x, double y) {
    if (!usable({currentX, currentY, x1, y1, x2, y2, x, y})) return;
    std::size_t from = path_.data.size();
    cubicToQuadratics(currentX, currentY, x1, y1, x2, y2, x, y, path_);
    for (std::size_t i = from; i + 1 < path_.data.size(); i += 2) bounds_.take(path_.data[i], path_.data[i + 1]);
    currentX = x;
    currentY = y;
    // Keeps the cubic's own second control point, not that of the last quadratic, because a
    // following smooth curve mirrors it.
    lastCurveControlX = x2;
    lastCurveControlY = y2;
}

void PathDataReader::arcTo(double rx, double ry, double angle, bool large, bool sweep, double x, double y) {
    if (!usable({currentX, currentY, x, y, rx, ry, angle})) return;
    // Equal end points and zero radii are settled before drawArc(), whose formulas would divide by
    // zero.
    if (x == currentX && y == currentY) return;
    if (rx == 0 || ry == 0) {
        lineTo(x, y);
        return;
    }
    std::size_t from = path_.data.size();
    EllipticalArc::drawArc(rx, ry, angle, large, sweep, x, y, currentX, currentY, path_);
    for (std::size_t i = from; i + 1 < path_.data.size(); i += 2) bounds_.take(path_.data[i], path_.data[i + 1]);
    // The given end point is used from here on, not the computed end of the last curve, so
    // rounding does not carry into later relative commands.
    bounds_.take(x, y);
    currentX = lastCurveControlX = x;
    currentY = lastCurveControlY = y;
}

// Approximates the cubic by four quadratics. The points (0, 0), (0, 16), (16, 16), (16, 0) give
// controls (0, 6), (5, 12), (11, 12), (16, 6) and joints (2.5, 9), (8, 12), (13.5, 9); the middle
// joint is the cubic's own midpoint.
void PathDataReader::cubicToQuadratics(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                                       double y3, VectorPath& path) {
    const double ax = x0 + 0.75 * (x1 - x0), ay = y0 + 0.75 * (y1 - y0);
    const double bx = x3 + 0.75 * (x2 - x3), by = y3 + 0.75 * (y2 - y3);
    const double dx = (x3 - x0) / 16, dy = (y3 - y0) / 16;
    const double q1x = x0 + 0.375 * (x1 - x0), q1y = y0 + 0.375 * (y1 - y0);
    const double q2x = ax + 0.375 * (bx - ax) - dx, q2y = ay + 0.375 * (by - ay) - dy;
    const double q3x = bx + 0.375 * (ax - bx) + dx, q3y = by + 0.375 * (ay - by) + dy;
    const double q4x = x3 + 0.375 * (x2 - x3), q4y = y3 + 0.375 * (y2 - y3);
    // Each joint lies halfway between the controls on either side of it, so the curve's direction
    // does not jump there.
    path.curveTo(q1x, q1y, (q1x + q2x) / 2, (q1y + q2y) / 2);
    path.curveTo(q2x, q2y, (ax + bx) / 2, (ay + by) / 2);
    path.curveTo(q3x, q3y, (q3x + q4x) / 2, (q3y + q4y) / 2);
    path.curveTo(q4x, q4y, x3, y3);
}

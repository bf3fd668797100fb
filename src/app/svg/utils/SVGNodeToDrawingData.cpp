/*
 * Fills the inherited drawing data from one SVG element, first the paint and then the path steps.
 * convertSVGNode resets the current point, then hands circles to addCircle and path or glyph nodes
 * to convertXMLPath. Both append through add and addCurve, which keep lastX_ and lastY_ at the end
 * of the newest step, so relative commands and cubics know where they begin. Curves are stored as
 * quadratics, a cubic becoming four of them.
 */
#include "app/svg/utils/SVGNodeToDrawingData.h"

#include "app/svg/core/SVGNode.h"
#include "app/svg/utils/SVGUnits.h"

#include <cmath>
#include <cstdlib>

using Kind = SVGNode::Kind;

bool SVGNodeToDrawingData::supportedNode(const SVGNode& node) {
    switch (node.kind()) {
    case Kind::Circle: case Kind::Line: case Kind::Rect: case Kind::Path: case Kind::Glyph: case Kind::MissingGlyph:
        return true;
    default:
        return false;
    }
}

// False does not mean that a node can be converted: a kind listed neither here nor in
// supportedNode gets false from both.
bool SVGNodeToDrawingData::badNodeForDrawing(const SVGNode& node) {
    switch (node.kind()) {
    case Kind::ClipPath: case Kind::Ellipse: case Kind::Filter: case Kind::Font: case Kind::FontFace:
    case Kind::Image: case Kind::LinearGradient: case Kind::Mask: case Kind::MPath: case Kind::Pattern:
    case Kind::Polygon: case Kind::Polyline: case Kind::RadialGradient: case Kind::Text: case Kind::Tspan:
        return true;
    default:
        return false;
    }
}

void SVGNodeToDrawingData::add(int type, double x, double y) {
    pathData.emplace_back(type, pv::Point{x, y});
    lastX_ = x;
    lastY_ = y;
}

// The current point moves to the curve's end, not to its control point, because the next relative
// command counts from there.
void SVGNodeToDrawingData::addCurve(double cx, double cy, double x, double y) {
    pathData.emplace_back(PathPoint::CURVE_TO, pv::Point{cx, cy}, pv::Point{x, y});
    lastX_ = x;
    lastY_ = y;
}

// Steps are appended and pathData is not cleared, so a second call on the same object adds to the
// first shape. A missing width gives 0, not the default of 1 in SVGDrawingData.
void SVGNodeToDrawingData::convertSVGNode(const SVGNode& node, const std::optional<std::string>& fillText,
                                          double colour, const std::optional<std::string>& strokeOpacity,
                                          const std::optional<std::string>& width) {
    if (!fillText || fillText->empty() || *fillText == "none") {
        fill = -1;
    } else {
        std::string hex = *fillText;
        // Base 0 lets strtol pick the base from the prefix, so "#ff0000" becomes "0xff0000" and
        // reads as 16711680.
        if (std::size_t at = hex.find('#'); at != std::string::npos) hex.replace(at, 1, "0x");
        // Anything but a number (a keyword, a paint reference) reads as 0.
        char* end = nullptr;
        const long v = std::strtol(hex.c_str(), &end, 0);
        fill = end == hex.c_str() ? 0 : v;
    }
    // Converting NaN or an infinity to long is undefined, so such a colour becomes 0 first.
    strokeColour = std::isfinite(colour) ? long(colour) : 0;
    strokeAlpha = strokeOpacity ? SVGUnits::parseNum(strokeOpacity) : 1;
    strokeWidth = width ? SVGUnits::parseNum(width) : 0;
    if (!std::isfinite(strokeAlpha)) strokeAlpha = 1;
    if (!std::isfinite(strokeWidth)) strokeWidth = 0;
    lastX_ = lastY_ = 0;
    const pugi::xml_node xml = node.xml();
    if (node.kind() == Kind::Circle) {
        // A missing attribute reads as empty text, which parseNum turns into 0; values that are
        // not finite become 0 too.
        auto num = [&](const char* name) {
            double v = SVGUnits::parseNum(std::string_view(xml.attribute(name).value()));
            return std::isfinite(v) ? v : 0.0;
        };
        const double r = num("r");
        addCircle(num("cx"), num("cy"), r, r);
    } else if (node.kind() == Kind::Path || node.kind() == Kind::Glyph || node.kind() == Kind::MissingGlyph) {
        convertXMLPath(xml.attribute("d").value());
    }
}

// Starts at the rightmost point and goes round in eight 45 degree quadratics, the same ones as
// ShapePaths::ellipsePath. With centre (10, 10) and both radii 10 it starts at (20, 10), and the
// first curve has control (20, 5.858) and end (17.071, 2.929).
void SVGNodeToDrawingData::addCircle(double cx, double cy, double rx, double ry) {
    add(PathPoint::MOVE_TO, cx + rx, cy);
    // Each row holds control x, y and end x, y for a unit circle; 0.4142 is the tangent of 22.5
    // degrees and 0.7071 the cosine of 45.
    static const double steps[8][4] = {
        {1, -0.4142, 0.7071, -0.7071}, {0.4142, -1, 0, -1},     {-0.4142, -1, -0.7071, -0.7071}, {-1, -0.4142, -1, 0},
        {-1, 0.4142, -0.7071, 0.7071}, {-0.4142, 1, 0, 1},      {0.4142, 1, 0.7071, 0.7071},     {1, 0.4142, 1, 0}};
    for (const auto& s : steps) addCurve(cx + s[0] * rx, cy + s[1] * ry, cx + s[2] * rx, cy + s[3] * ry);
}

void SVGNodeToDrawingData::convertXMLPath(std::string_view input) {
    std::string text(input);
    // A character reference still spelled out in the text would stop readNumber at its ampersand,
    // and the whole command would be lost.
    for (const char* entity : {"&#xD;", "&#xA;", "&#x9;"})
        for (std::size_t at; (at = text.find(entity)) != std::string::npos;) text.erase(at, std::char_traits<char>::length(entity));
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    std::size_t pos = 0;
    // Skips blanks and at most one comma, then reads a number. On failure pos stays at the
    // character that did not fit, so a letter there is still seen as the next command: "L 5 M 1 2"
    // drops the L and keeps the move.
    auto readNumber = [&](double& out) {
        while (pos < text.size() && blank(text[pos])) ++pos;
        if (pos < text.size() && text[pos] == ',') ++pos;
        while (pos < text.size() && blank(text[pos])) ++pos;
        const std::size_t start = pos;
        if (pos < text.size() && text[pos] == '-') ++pos;
        bool digit = false;
        while (pos < text.size() && ((text[pos] >= '0' && text[pos] <= '9') || text[pos] == '.')) {
            digit = digit || text[pos] != '.';
            ++pos;
        }
        if (!digit) return false;
        out = std::strtod(text.substr(start, pos - start).c_str(), nullptr);
        return std::isfinite(out);
    };
    bool first = true;
    while (pos < text.size()) {
        const char letter = text[pos++];
        // Clearing this bit turns a lower-case letter into its capital. No digit or separator maps
        // to M, L, Q or C.
        const char upper = char(letter & ~0x20);
        if (upper != 'M' && upper != 'L' && upper != 'Q' && upper != 'C') continue;
        const int pairs = upper == 'Q' ? 2 : upper == 'C' ? 3 : 1;
        double v[6];
        bool ok = true;
        for (int i = 0; i < pairs * 2 && ok; ++i) ok = readNumber(v[i]);
        // A command whose numbers do not read adds nothing.
        if (!ok) continue;
        // A leading "m" counts as absolute. This matters when the text is read into an object
        // whose current point is no longer the origin.
        const bool relative = letter != upper && !(first && upper == 'M');
        first = false;
        // All pairs of one command share the origin it started from. From (10, 10), "q 5 0 10 10"
        // gives control (15, 10) and end (20, 20).
        const double ox = relative ? lastX_ : 0, oy = relative ? lastY_ : 0;
        for (int i = 0; i < pairs; ++i) {
            v[2 * i] += ox;
            v[2 * i + 1] += oy;
        }
        if (upper == 'M') add(PathPoint::MOVE_TO, v[0], v[1]);
        else if (upper == 'L') add(PathPoint::LINE_TO, v[0], v[1]);
        else if (upper == 'Q') addCurve(v[0], v[1], v[2], v[3]);
        else {
            const pv::Point p0{lastX_, lastY_}, p1{v[0], v[1]}, p2{v[2], v[3]}, p3{v[4], v[5]};
            auto lerp = [](pv::Point a, pv::Point b, double t) { return pv::Point{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; };
            auto mid = [](pv::Point a, pv::Point b) { return pv::Point{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
            // A and B lie three quarters of the way to the control points, so their midpoint e2 is
            // the cubic's own point at t = 0.5. For (0,0), (0,16), (16,16), (16,0) they are (0,12)
            // and (16,12), and e2 is (8,12).
            const pv::Point A = lerp(p0, p1, 0.75), B = lerp(p3, p2, 0.75);
            // One sixteenth of the chord, taken from c2 and added to c3. Since the two shifts
            // cancel, e2 stays midway between c2 and c3, and the curves join there without a
            // corner.
            const pv::Point d{(p3.x - p0.x) / 16, (p3.y - p0.y) / 16};
            const pv::Point c1 = lerp(p0, p1, 3.0 / 8);
            pv::Point c2 = lerp(A, B, 3.0 / 8);
            c2 = {c2.x - d.x, c2.y - d.y};
            pv::Point c3 = lerp(B, A, 3.0 / 8);
            c3 = {c3.x + d.x, c3.y + d.y};
            const pv::Point c4 = lerp(p3, p2, 3.0 / 8);
            const pv::Point e1 = mid(c1, c2), e2 = mid(A, B), e3 = mid(c3, c4);
            addCurve(c1.x, c1.y, e1.x, e1.y);
            addCurve(c2.x, c2.y, e2.x, e2.y);
            addCurve(c3.x, c3.y, e3.x, e3.y);
            addCurve(c4.x, c4.y, p3.x, p3.y);
        }
    }
}

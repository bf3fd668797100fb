#pragma once
#include "app/svg/utils/NodeBounds.h"
#include "app/svg/utils/PathParser.h"
#include "app/svg/utils/VectorPath.h"

#include <string>
#include <string_view>
#include <vector>

// Interprets SVG path data into one vector path of moves, lines and
// quadratic curves: cubics become four quadratics, arcs quadratics of at
// most 45 degrees. Widens the bounds as it goes.
class PathDataReader {
public:
    // Problems met on the way, for the caller's log line.
    struct Problems {
        bool noLeadingMove = false;   // data that does not begin with a move draws nothing
        int droppedSegments = 0;      // segments with coordinates that are not finite
    };

    PathDataReader(VectorPath& path, NodeBounds& bounds) : path_(path), bounds_(bounds) {}

    void read(std::string_view d);
    const Problems& problems() const { return problems_; }

    // Cubic curve P0..P3 as four quadratic curves (control, end) appended in order.
    static void cubicToQuadratics(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                                  double y3, VectorPath& path);

    // State of one interpretation.
    double currentX, currentY;
    double startX = 0, startY = 0;
    double lastCurveControlX = 0, lastCurveControlY = 0;

private:
    using Token = PathParser::Token;
    double arg();
    bool flag();
    bool nextIsNumber() const { return pos_ < tokens_.size() && tokens_[pos_].isNumber(); }
    void command(char c, bool firstMove);
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void quadTo(double cx, double cy, double x, double y);
    void cubicTo(double x1, double y1, double x2, double y2, double x, double y);
    void arcTo(double rx, double ry, double angle, bool large, bool sweep, double x, double y);
    bool usable(std::initializer_list<double> values);

    VectorPath& path_;
    NodeBounds& bounds_;
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    Problems problems_;
};

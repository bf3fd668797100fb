#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One vector path as the engine paints and captures it: moves, straight
// lines and quadratic curves only. A move or a line adds its end point to
// `data`; a curve adds its control point and then its end point.
struct VectorPath {
    static constexpr int32_t MOVE_TO = 1;
    static constexpr int32_t LINE_TO = 2;
    static constexpr int32_t CURVE_TO = 3;
    static constexpr const char* EVEN_ODD = "evenOdd";
    static constexpr const char* NON_ZERO = "nonZero";

    std::vector<int32_t> commands;
    std::vector<double> data;
    std::string winding = NON_ZERO;

    void moveTo(double x, double y) {
        commands.push_back(MOVE_TO);
        data.insert(data.end(), {x, y});
    }
    void lineTo(double x, double y) {
        commands.push_back(LINE_TO);
        data.insert(data.end(), {x, y});
    }
    void curveTo(double cx, double cy, double x, double y) {
        commands.push_back(CURVE_TO);
        data.insert(data.end(), {cx, cy, x, y});
    }
    bool empty() const { return commands.empty(); }
    bool operator==(const VectorPath&) const = default;
};

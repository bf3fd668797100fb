#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TidyCommand;

// The path a brush is drawn along: commands (1 move, 2 line, 3 quadratic
// curve) with a width, colour and opacity each, and their coordinates.
class CommandStructure {
public:
    std::vector<int32_t> commands;
    std::vector<double> line_width;
    // A move or a line adds x, y; a curve adds control x, y and end x, y.
    std::vector<double> data;
    // The fill rule of the source path; read in fill mode only.
    std::string winding;
    double theScale = 1;
    std::vector<bool> nodeChanges;
    std::vector<uint32_t> line_color;
    std::vector<double> line_alpha;

    // The input of a progressive brush: the stroke list, black and opaque.
    static CommandStructure createFromTidy(const TidyCommand& list);
    // The input of a fill-mode brush: one path of one width, colour and opacity.
    static CommandStructure createFromNode(const std::vector<int32_t>& commands, const std::vector<double>& data,
                                           const std::string& winding, double width, uint32_t colour, double opacity,
                                           double scale);
};

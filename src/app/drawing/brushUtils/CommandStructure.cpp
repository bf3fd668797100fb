/*
 * Builds a brush renderer's input from either a whole stroke list or a single path. Width, colour,
 * opacity and node mark get one entry per command, so the same index serves them all, while data
 * runs at its own pace.
 */
#include "app/drawing/brushUtils/CommandStructure.h"

#include "app/drawing/TidyCommand.h"

CommandStructure CommandStructure::createFromTidy(const TidyCommand& list) {
    CommandStructure s;
    s.commands = list.commands;
    s.line_width = list.line_width;
    s.data = list.data;
    s.nodeChanges = list.nodeChanges;
    s.theScale = list.theScale;
    s.line_color.assign(s.commands.size(), 0);
    s.line_alpha.assign(s.commands.size(), 1.0);
    return s;
}

CommandStructure CommandStructure::createFromNode(const std::vector<int32_t>& commands, const std::vector<double>& data,
                                                  const std::string& winding, double width, uint32_t colour,
                                                  double opacity, double scale) {
    CommandStructure s;
    s.commands = commands;
    s.data = data;
    s.winding = winding;
    s.theScale = scale;
    const std::size_t n = commands.size();
    s.line_width.assign(n, width);
    s.line_color.assign(n, colour);
    s.line_alpha.assign(n, opacity);
    s.nodeChanges.assign(n, false);
    // Only the first command is marked, even if the path holds further moves.
    if (n > 0) s.nodeChanges[0] = true;
    return s;
}

#include "app/drawing/TidyCommand.h"

#include <algorithm>

TidyCommand TidyCommand::createTidyCommand(const std::vector<CapturedPath>& paths, bool detail) {
    TidyCommand list;
    for (const CapturedPath& p : paths) {
        const double w = p.width;
        // NaN compares false, so a width that is not a number counts as no stroke.
        if (!detail && !(w > 0)) continue;
        const std::vector<double>& pts = p.path.data;
        size_t at = 0;
        bool first = true;
        for (int32_t c : p.path.commands) {
            const size_t need = c == VectorPath::CURVE_TO ? 4 : 2;
            // A path whose points run short ends there, so the lists stay in step.
            if (at + need > pts.size()) break;
            list.commands.push_back(c);
            list.line_width.push_back(w);
            list.nodeChanges.push_back(first);
            list.data.insert(list.data.end(), pts.begin() + long(at), pts.begin() + long(at + need));
            at += need;
            first = false;
        }
    }
    return list;
}

size_t TidyCommand::commandCount(bool all) const {
    if (all) return commands.size();
    return size_t(std::count_if(line_width.begin(), line_width.end(), [](double w) { return w > 0; }));
}

size_t TidyCommand::countCurves() const {
    return size_t(std::count(commands.begin(), commands.end(), VectorPath::CURVE_TO));
}

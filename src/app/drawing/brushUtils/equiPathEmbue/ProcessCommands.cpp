/*
 * Turns a path's drawing commands into points laid one spacing apart. The constructor cuts the
 * command list into segments, one per command, with lengths and styles in lists of the same index.
 * workOutPoints then moves a distance counter over those segments, adds points as it goes and
 * records how many exist by the end of each command. Each call starts from an empty result, so it
 * can run again with another spacing, but the reference it returns is to the same member, which
 * the next call overwrites.
 */
#include "app/drawing/brushUtils/equiPathEmbue/ProcessCommands.h"

#include "app/drawing/brushUtils/equiPathEmbue/GeomHelper.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <cmath>

ProcessCommands::ProcessCommands(const CommandStructure& input) : winding_(input.winding) {
    SemiProcessedStructure& s = semiProcessedStructure;
    s.scale = input.theScale;
    commandCount_ = input.commands.size();
    const std::vector<double>& d = input.data;
    std::size_t at = 0;
    // The pen starts at 0, 0, and each command begins where the one before it ended.
    double sx = 0, sy = 0;
    for (std::size_t i = 0; i < input.commands.size(); ++i) {
        const int32_t c = input.commands[i];
        const std::size_t need = c == 3 ? 4 : 2;
        // Commands whose numbers run short end the path there.
        if ((c != 1 && c != 2 && c != 3) || at + need > d.size()) break;
        std::vector<double> pts{sx, sy};
        double length;
        if (c == 3) {
            pts.insert(pts.end(), {d[at], d[at + 1], d[at + 2], d[at + 3]});
            length = GeomHelper::threePointLength(sx, sy, d[at], d[at + 1], d[at + 2], d[at + 3]);
            sx = d[at + 2];
            sy = d[at + 3];
        } else {
            pts.insert(pts.end(), {d[at], d[at + 1]});
            length = GeomHelper::twoPointLength(sx, sy, d[at], d[at + 1]);
            sx = d[at];
            sy = d[at + 1];
        }
        at += need;
        // A NaN or infinite length would keep the walk from ever leaving the segment, so it counts
        // as 0.
        if (!std::isfinite(length)) length = 0;
        s.points.push_back(std::move(pts));
        s.kinds.push_back(c);
        s.distances.push_back(length);
        // The style lists may be shorter than the commands: a missing width or colour becomes 0, a
        // missing alpha 1.
        s.widths.push_back(i == 0 ? 0 : (i < input.line_width.size() ? input.line_width[i] : 0));
        s.nodeChanges.push_back(i < input.nodeChanges.size() ? bool(input.nodeChanges[i]) : i == 0);
        s.colors.push_back(i < input.line_color.size() ? input.line_color[i] : 0);
        s.alphas.push_back(i < input.line_alpha.size() ? input.line_alpha[i] : 1);
    }
}

ProcessedStructure& ProcessCommands::workOutPoints(double spacing) {
    const SemiProcessedStructure& s = semiProcessedStructure;
    ProcessedStructure& p = processedStructure;
    p = ProcessedStructure();
    p.scale = s.scale;
    p.winding = winding_;
    const std::size_t segments = s.length();
    double total = 0;
    for (double len : s.distances) total += len;
    // Written as a negation so that NaN fails the test too; 0 then skips the walk.
    if (!(spacing > 0) || !std::isfinite(spacing)) spacing = 0;
    if (spacing > 0 && total / spacing > kMaxPoints) {
        // A path 5,000,000 long with spacing 1 is walked at 5 instead.
        spacing = total / kMaxPoints;
        pv::Log::write(pv::Log::Warning, "ProcessCommands",
                       "workOutPoints: a path of over 1,000,000 points is resampled at a wider spacing");
    }
    if (spacing > 0) {
        // walk is the distance along the whole path, segStart the distance at which segment c
        // begins, and left the length of the segments passed since the last point. Lines of length
        // 10, 2 and 10 at spacing 4 get points at 0, 4 and 8, at 12 for the short line's end, then
        // at 16 and 20.
        double walk = 0, segStart = 0, left = 0, prevX = 0, prevY = 0;
        int32_t run = 0;
        std::size_t c = 0;
        auto append = [&](double x, double y, int32_t omit, std::size_t seg) {
            p.px.push_back(x);
            p.py.push_back(y);
            p.nodeChanges.push_back(s.nodeChanges[seg]);
            p.widths.push_back(s.widths[seg]);
            p.colors.push_back(s.colors[seg]);
            p.alphas.push_back(s.alphas[seg]);
            p.omits.push_back(omit);
            // The angle looks back from the new point to the one before it: a step to the right
            // gives pi.
            p.thetas.push_back(std::atan2(prevY - y, prevX - x));
            prevX = x;
            prevY = y;
        };
        while (c < segments) {
            const double len = s.distances[c];
            const std::vector<double>& pt = s.points[c];
            const double o = walk - segStart;
            const double t = len > 0 ? o / len : 0;
            if (o - left < len || len < spacing) {
                left = 0;
                if (s.kinds[c] == 1) {
                    // Omit 0 stands for a move point or the first point of a run. Dropping it lets
                    // each further step of a move replace the last one's point; asking for two
                    // points keeps back() valid afterwards.
                    if (p.length() >= 2 && p.omits.back() == 0) {
                        p.dropLast();
                        prevX = p.px.back();
                        prevY = p.py.back();
                    }
                    double x = prevX, y = prevY;
                    if (c + 1 < segments) {
                        // On the first leg of the next segment, where the next stroke begins.
                        const std::vector<double>& next = s.points[c + 1];
                        // Entries 2 and 3 are a line's end or a curve's control point.
                        x = GeomHelper::pointBetween(t, next[0], next[2]);
                        y = GeomHelper::pointBetween(t, next[1], next[3]);
                    }
                    append(x, y, 0, c);
                    run = 0;
                } else if (s.kinds[c] == 2) {
                    // A segment shorter than the spacing gets exactly one point, set at its end so
                    // that the corner is kept.
                    const bool atEnd = len < spacing;
                    append(atEnd ? pt[2] : GeomHelper::pointBetween(t, pt[0], pt[2]),
                           atEnd ? pt[3] : GeomHelper::pointBetween(t, pt[1], pt[3]), run++, c);
                } else {
                    const bool atEnd = len < spacing;
                    auto coord = [&](int k) {
                        const double a = pt[k], ctl = pt[k + 2], b = pt[k + 4];
                        if (atEnd) return b;
                        // t is a share of the length used as the curve's parameter, so spacing
                        // along a curve is only approximate.
                        const double v = GeomHelper::quadraticBezier(t, a, ctl, b);
                        const double lo = std::min({a, ctl, b}), hi = std::max({a, ctl, b});
                        return v < lo || v > hi ? b : v;
                    };
                    append(coord(0), coord(1), run++, c);
                }
            }
            walk += spacing;
            if (segStart + len < walk) {
                left += len;
                segStart += len;
                // A running total, not a count per command; getDrawingLength reads it as it
                // stands.
                p.commandLookup.push_back(int32_t(p.length()));
                ++c;
            }
        }
    }
    // One entry per command, also for commands that made no segment.
    const int32_t last = p.commandLookup.empty() ? int32_t(p.length()) : p.commandLookup.back();
    while (p.commandLookup.size() < commandCount_) p.commandLookup.push_back(last);
    return p;
}

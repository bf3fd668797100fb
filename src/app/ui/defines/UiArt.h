#pragma once
#include "platform/display/Graphics.h"

#include <string>
#include <string_view>
#include <vector>

// The built-in artwork: fill-path SVG files of resources/ui/, drawn into
// Graphics by the SVG engine's path reader. Only what our own files use is
// read: the root's width and height, and paths with fill, fill-opacity and
// fill-rule (no transforms, no strokes).
class UiArt {
public:
    UiArt() = delete;

    // The SVG text of an art file by name ("IconTick"), empty when unknown.
    static std::string_view svgOf(const std::string& name);
    static std::vector<std::string> names();
    // Draws the file's paths (only the one at pathIndex when it is 0 or
    // more); false (logged) when the name or text is bad.
    static bool draw(const std::string& name, pv::Graphics& g, double* width = nullptr, double* height = nullptr,
                     int pathIndex = -1);
};

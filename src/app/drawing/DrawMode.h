#pragma once
#include <string>

// The drawing mode carried by the canvas and every element renderer; the
// one mode in use is the flip chart.
class DrawMode {
public:
    static constexpr const char* MODE_FLIPCHART = "mode_flipchart";
    static constexpr const char* MODE_DEFAULT = MODE_FLIPCHART;

    explicit DrawMode(std::string mode = MODE_DEFAULT) : mode_(std::move(mode)) {}
    const std::string& mode() const { return mode_; }
    // The blend mode of an element renderer's content.
    std::string blendMode() const { return "normal"; }
    // The colour painted beneath the paper.
    int backgroundColour() const { return 16777215; }

private:
    std::string mode_;
};

#pragma once
#include "app/drawing/brushUtils/EquiDraw.h"
#include "app/drawing/brushUtils/Piece3state.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pv {
class Shape;
}

// The brush renderer. Fill mode paints one stroked path of a drawing at
// once (the caller's fill stays open on the scope); progressive mode draws
// a stroke list command by command into a reveal layer, each point once.
// Every mark is worked out up front; a mark that is shown is appended to
// the scope's drawing (fill mode: to one marks layer on top of it), so a
// step costs only its new marks.
class MultiBrush : public EquiDraw {
public:
    static const std::array<uint32_t, 24> rainbowPencilColors;
    static constexpr double callScale = 1.8;
    static constexpr const char* kMarksLayerName = "brush_marks";

    MultiBrush(pv::Sprite& scope, const CommandStructure& input, const BrushProperties& brushProperties, bool fill);

    void create() override;
    void render() override;
    void cleanUp() override {}

    // One mark per point: a disc, or a zip tooth with a disc beneath it.
    struct Mark {
        double x = 0, y = 0;
        double rotation = 0; // degrees
        double radius = 0;   // of the disc, before the tooth's scale
        uint32_t colour = 0;
        double alpha = 1;
        bool tooth = false;
        double width() const; // as placed: the disc's diameter, or the tooth's width
    };

    int brush;
    std::vector<Mark> shapeArray;
    std::vector<bool> rendered;
    std::vector<bool> shown;
    double beta = 0, gamma = 0;
    std::optional<Piece3state> piece3state;
    std::vector<bool> preCalculateToggle;
    // The outline list of the wobbly and zip kinds, and the nib corners of calligraphy.
    std::vector<double> inCallig;
    std::vector<int32_t> command;
    std::vector<std::array<double, 8>> nibs;
    int currentDrawWidth = 0;

    // The layer fill-mode marks are drawn into (none until the first is shown).
    const std::shared_ptr<pv::Shape>& marksLayer() const { return marks_; }
    int shownMarks() const { return shownCount_; }

private:
    bool has(int flag) const { return (brush & flag) != 0; }
    void showMark(std::size_t i);
    uint32_t colourAt(std::size_t i) const;

    std::shared_ptr<pv::Shape> marks_;
    int shownCount_ = 0;
    bool outlineDrawn_ = false;
};

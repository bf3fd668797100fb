#pragma once
#include "platform/display/ColorTransform.h"
#include "platform/display/Matrix.h"
#include "platform/display/PathOp.h"
#include "platform/display/Rectangle.h"
#include "platform/display/StageQuality.h"

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace pv {

class BitmapData;
class RenderRecorder;

enum class CapsStyle { None, Round, Square };
enum class JointStyle { Round, Bevel, Miter };
// None: the thickness is in device pixels whatever the transforms.
enum class LineScaleMode { Normal, None, Vertical, Horizontal };
enum class GradientType { Linear, Radial };
enum class SpreadMethod { Pad, Reflect, Repeat };
enum class InterpolationMethod { RGB, LinearRGB };
enum class Winding { EvenOdd, NonZero };

// Command codes of drawPath.
namespace GraphicsPathCommand {
constexpr int NO_OP = 0, MOVE_TO = 1, LINE_TO = 2, CURVE_TO = 3, WIDE_MOVE_TO = 4, WIDE_LINE_TO = 5,
              CUBIC_CURVE_TO = 6;
}

// A gradient: colours 0xRRGGBB, alphas 0..1, ratios 0..255, and the box
// matrix that maps the square -819.2..819.2 onto the shape.
struct Gradient {
    GradientType type = GradientType::Linear;
    std::vector<uint32_t> colors;
    std::vector<double> alphas;
    std::vector<double> ratios;
    Matrix matrix;
    SpreadMethod spread = SpreadMethod::Pad;
    InterpolationMethod interpolation = InterpolationMethod::RGB;
    double focalPointRatio = 0; // radial only, -1..1
};

struct FillStyle {
    enum class Kind { None, Solid, Gradient, Bitmap };
    Kind kind = Kind::None;
    uint32_t color = 0;
    double alpha = 1;
    Gradient gradient;
    std::shared_ptr<BitmapData> bitmap;
    Matrix bitmapMatrix;
    bool repeat = true;
    bool smooth = false;
};

struct LineStyle {
    double thickness = std::numeric_limits<double>::quiet_NaN(); // NaN: no line; 0: hairline
    uint32_t color = 0;
    double alpha = 1;
    bool pixelHinting = false;
    LineScaleMode scaleMode = LineScaleMode::Normal;
    CapsStyle caps = CapsStyle::Round;
    JointStyle joints = JointStyle::Round;
    double miterLimit = 3;
    std::optional<Gradient> gradient;
    bool active() const { return !std::isnan(thickness); }
};

// What the renderer needs to draw a Graphics: the device transform and the
// accumulated colour transform, the quality, and an optional recorder.
struct GraphicsDrawState {
    Matrix matrix;
    ColorTransform colorTransform;
    StageQuality quality = StageQuality::Best;
    bool coverageOnly = false; // draws every paint opaque (masks by coverage)
    RenderRecorder* recorder = nullptr;
    const void* owner = nullptr; // for records
};

// The vector drawing command list of a shape or sprite.
//
// A fill stays open across moveTo and line-style changes until the next
// begin*Fill / endFill; its sub-paths close implicitly, and endFill strokes
// the closing segment back to the start of an open sub-path. Strokes are
// drawn above the fill they were drawn with.
class Graphics {
public:
    Graphics() = default;

    void clear();
    void lineStyle(double thickness = std::numeric_limits<double>::quiet_NaN(), uint32_t color = 0,
                   double alpha = 1, bool pixelHinting = false, LineScaleMode scaleMode = LineScaleMode::Normal,
                   CapsStyle caps = CapsStyle::Round, JointStyle joints = JointStyle::Round, double miterLimit = 3);
    void lineGradientStyle(GradientType type, std::vector<uint32_t> colors, std::vector<double> alphas,
                           std::vector<double> ratios, const Matrix& matrix = {},
                           SpreadMethod spread = SpreadMethod::Pad,
                           InterpolationMethod interpolation = InterpolationMethod::RGB,
                           double focalPointRatio = 0);
    void beginFill(uint32_t color, double alpha = 1);
    void beginGradientFill(GradientType type, std::vector<uint32_t> colors, std::vector<double> alphas,
                           std::vector<double> ratios, const Matrix& matrix = {},
                           SpreadMethod spread = SpreadMethod::Pad,
                           InterpolationMethod interpolation = InterpolationMethod::RGB,
                           double focalPointRatio = 0);
    void beginBitmapFill(std::shared_ptr<BitmapData> bitmap, const Matrix& matrix = {}, bool repeat = true,
                         bool smooth = false);
    void endFill();

    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double controlX, double controlY, double anchorX, double anchorY);
    void cubicCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    // commands: GraphicsPathCommand codes; data: x, y pairs (WIDE_* take two pairs,
    // the first ignored). A path of unknown codes or short data stops there.
    void drawPath(const std::vector<int>& commands, const std::vector<double>& data,
                  Winding winding = Winding::EvenOdd);
    void drawRect(double x, double y, double width, double height);
    // ellipseWidth/Height: the size of the corner ellipse (height defaults to width).
    void drawRoundRect(double x, double y, double width, double height, double ellipseWidth,
                       double ellipseHeight = std::numeric_limits<double>::quiet_NaN());
    void drawCircle(double x, double y, double radius);
    void drawEllipse(double x, double y, double width, double height);

    bool empty() const { return commands_.empty(); }
    // Bumped on every change; caches compare it.
    uint64_t version() const { return version_; }

    // Local bounds; withStrokes adds half of each line's thickness.
    Rectangle bounds(bool withStrokes = true) const;
    // Geometric hit test at a local point: fills (any alpha) and strokes hit.
    // devicePerLocal is how many device pixels one local unit spans (for
    // hairlines and non-scaling lines).
    bool hitTest(double localX, double localY, double devicePerLocal = 1) const;
    // Draws into a Cairo context (its matrix is replaced by state.matrix).
    // A bad matrix, colour or gradient draws nothing for that paint and logs why.
    void draw(cairo_t* cr, const GraphicsDrawState& state) const;

    // The compiled drawing: each group is one fill (possibly none) with its
    // path, and the stroke runs drawn while it was open.
    struct StrokeRun {
        LineStyle style;
        std::vector<PathOp> path;
    };
    struct Group {
        FillStyle fill;
        Winding winding = Winding::EvenOdd;
        std::vector<PathOp> fillPath;
        std::vector<StrokeRun> strokes;
    };
    const std::vector<Group>& groups() const;

    // Drawing only what was appended since a mark (render caches use this to
    // add new strokes to a kept picture). A tail can be drawn on its own
    // while the list was not cleared and no fill was open at the mark.
    struct CompileState;
    struct TailMark {
        uint64_t epoch = 0;
        std::shared_ptr<const CompileState> state;
    };
    TailMark tailMark() const;
    bool canDrawTail(const TailMark& m) const;
    void drawTail(cairo_t* cr, const GraphicsDrawState& state, const TailMark& m) const;
    std::size_t commandCount() const { return commands_.size(); }

    // Compiler state between two commands.
    struct CompileState {
        LineStyle line;
        double penX = 0, penY = 0, startX = 0, startY = 0;
        bool subOpen = false;
        Group group;
        std::vector<PathOp> stroke;
        std::size_t commandCount = 0;
    };

private:
    // Kept small and trivially copyable: brush reveals append millions.
    // Styles live in their own lists; `style` indexes the one of its kind.
    struct Command {
        enum class Kind : uint8_t { LineStyle, LineGradient, BeginFill, EndFill, Move, Line, Quad, Cubic, Winding, Close };
        Kind kind;
        Winding winding = Winding::EvenOdd;
        uint32_t style = 0;
        double v[6] = {0, 0, 0, 0, 0, 0};
    };
    void push(Command c);
    void pushLine(LineStyle s);
    void pushFill(FillStyle f);
    // Where a list that has only grown since its last compile picks up again:
    // the group and stroke still open at the end (moved into groups_ when
    // they held something, else kept here), so appending costs only the
    // new commands.
    struct Resume {
        bool valid = false;
        CompileState state;
        bool groupPushed = false, strokeFlushed = false;
    };
    // Bounds of the part of groups_ that can no longer change: whole groups
    // before `groups`, and the first `runs` stroke runs of group `groups`.
    struct BoundsSoFar {
        Rectangle box;
        bool any = false;
        std::size_t groups = 0, runs = 0;
    };
    void compile() const;
    void compileRange(std::size_t from, CompileState& state, std::vector<Group>& out, Resume* keep = nullptr) const;
    void drawGroups(cairo_t* cr, const GraphicsDrawState& state, const std::vector<Group>& groups) const;

    std::vector<Command> commands_;
    std::vector<LineStyle> lineStyles_;
    std::vector<FillStyle> fillStyles_;
    std::vector<Gradient> gradients_;
    uint64_t version_ = 0;
    uint64_t epoch_ = 0; // bumped by clear()
    mutable uint64_t compiledVersion_ = ~0ull;
    mutable CompileState endState_;
    mutable std::vector<Group> groups_;
    mutable std::optional<Rectangle> boundsStroke_, boundsFill_;
    mutable Resume resume_;
    mutable uint64_t compiledEpoch_ = ~0ull;
    mutable std::size_t compiledCount_ = 0;
    mutable BoundsSoFar soFarStroke_, soFarFill_;
};

} // namespace pv

#pragma once
#include "platform/display/BlendMode.h"
#include "platform/display/Matrix.h"
#include "platform/display/PathOp.h"
#include "platform/display/Rectangle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pv {

// One drawing or compositing step of a render, as data.
struct RenderRecord {
    enum class Kind {
        Fill,       // a Graphics fill: color/alpha (solid), detail "solid"/"linear"/"radial"/"bitmap"
        Stroke,     // a Graphics stroke: thickness in device pixels (0 hairline drawn 1 px wide)
        Bitmap,     // a bitmap painted: alpha, detail "smooth"/"nearest"
        Content,    // other content drawn by an object's renderContent (text...)
        BeginLayer, // an object drawn into its own layer (detail: why)
        EndLayer,   // the layer composited: blend, alpha
        Mask,       // a mask applied to the layer: detail "coverage"/"alpha"
        Filter,     // a filter applied: detail its name
        Skipped,    // something not drawn: detail why (bad matrix, NaN colour...)
    };
    Kind kind;
    std::string name;       // the display object's name
    const void* object = nullptr;
    Matrix matrix;          // local to device
    uint32_t color = 0;     // 0xRRGGBB after the colour transform
    double alpha = 1;       // after the colour transform
    double thickness = 0;   // strokes, device pixels
    BlendMode blend = BlendMode::Normal;
    std::string detail;
    Rectangle deviceBounds; // layers
    std::vector<PathOp> path; // fills and strokes: the path in local coordinates
    bool evenOdd = true;      // fills: the winding rule
};

// Receives the steps of a render (see RecordingBackend).
class RenderRecorder {
public:
    virtual ~RenderRecorder() = default;
    virtual void record(const RenderRecord& r) = 0;
};

} // namespace pv

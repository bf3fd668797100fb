#pragma once
#include "platform/display/BitmapData.h"
#include "platform/display/BlendMode.h"
#include "platform/display/ColorTransform.h"
#include "platform/display/Matrix.h"
#include "platform/display/RenderRecorder.h"
#include "platform/display/StageQuality.h"

#include <cairo.h>

#include <optional>
#include <string>

namespace pv {

class DisplayObject;

// What an object's renderContent() draws with. The context's matrix is the
// device transform to use; the colour transform is the accumulated one to
// apply to every colour drawn (alpha included).
struct RenderContext {
    cairo_t* cr = nullptr;
    Matrix matrix;
    ColorTransform colorTransform;
    StageQuality quality = StageQuality::Best;
    bool smoothing = false;    // forced smoothing of a draw() call
    bool coverageOnly = false; // rendering a coverage mask: paint opaque
    RenderRecorder* recorder = nullptr;
    const DisplayObject* object = nullptr;
    // Operator for a single primitive that stands for the whole object
    // (a bitmap drawn with a blend mode needs no layer of its own).
    cairo_operator_t op = CAIRO_OPERATOR_OVER;
    BlendMode blend = BlendMode::Normal;

    void record(RenderRecord r) const;
    // Sets the Cairo matrix, or returns false (and logs, records) when the
    // matrix is singular or not finite.
    bool applyMatrix(const char* what) const;
};

// Draws a display subtree into a bitmap, over what is there (the cost is
// that of the new content only; nothing already in the bitmap is redrawn).
class Renderer {
public:
    struct Options {
        Matrix matrix;                  // root's local space to the bitmap's pixels
        ColorTransform colorTransform;  // in place of the root's own
        BlendMode blendMode = BlendMode::Normal; // in place of the root's own
        std::optional<Rectangle> clipRect; // in bitmap pixels
        bool smoothing = false;
        StageQuality quality = StageQuality::Best;
        RenderRecorder* recorder = nullptr;
        // When true, the root's own matrix, colour transform and blend mode
        // are used after the options' (stage rendering); a drawn subtree ignores them.
        bool useRootTransform = false;
    };

    static void render(const DisplayObject& root, BitmapData& target, const Options& options);
    // Guard for Cairo: every context must end a render without an error state.
    static bool checkContext(cairo_t* cr, const char* where);
    static cairo_operator_t cairoOperator(BlendMode mode, bool& supported);
    static cairo_antialias_t antialias(StageQuality q);

    // Largest offscreen layer (filters, masks, caches, blends) in pixels;
    // a larger one draws its content without its effects. Filter cost grows
    // with the layer, so a caller that must stay quick may lower it.
    static long maxLayerPixels;
};

} // namespace pv

/*
 * Answers bounds, hit tests and rendering from one Graphics command list, in the object's own
 * coordinates. The writable graphics() invalidates the drawing before handing that list out, while
 * const access leaves it untouched.
 */
#include "platform/display/Shape.h"

#include "platform/display/Renderer.h"

namespace pv {

Graphics& Shape::graphics() {
    // Handing out the list for writing counts as a change.
    invalidateDrawing();
    return graphics_;
}

Rectangle Shape::contentBounds(bool withStrokes) const { return graphics_.bounds(withStrokes); }

bool Shape::hitTestContent(const Point& local, double devicePerLocal) const {
    return graphics_.hitTest(local.x, local.y, devicePerLocal);
}

void Shape::renderContent(RenderContext& ctx) const {
    GraphicsDrawState st{ctx.matrix, ctx.colorTransform, ctx.quality, ctx.coverageOnly, ctx.recorder, this};
    graphics_.draw(ctx.cr, st);
}

} // namespace pv

/*
 * Gives a container a drawing of its own: bounds, hits and rendering here cover the Graphics list
 * only, not the children.
 */
#include "platform/display/Sprite.h"

#include "platform/display/Renderer.h"

namespace pv {

Graphics& Sprite::graphics() {
    // Runs on every writable access; readers avoid it through the const overload.
    invalidateDrawing();
    return graphics_;
}

Rectangle Sprite::contentBounds(bool withStrokes) const { return graphics_.bounds(withStrokes); }

bool Sprite::hitTestContent(const Point& local, double devicePerLocal) const {
    return graphics_.hitTest(local.x, local.y, devicePerLocal);
}

void Sprite::renderContent(RenderContext& ctx) const {
    GraphicsDrawState st{ctx.matrix, ctx.colorTransform, ctx.quality, ctx.coverageOnly, ctx.recorder, this};
    graphics_.draw(ctx.cr, st);
}

} // namespace pv

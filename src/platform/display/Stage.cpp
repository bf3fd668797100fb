/*
 * Keeps the root's size, scale, focus and look, and starts the rendering of the whole tree.
 * Changes of size or scale invalidate the stage, and renderToBitmap() sizes a bitmap that render()
 * then fills and draws into.
 */
#include "platform/display/Stage.h"

#include "platform/core/EventLoop.h"
#include "platform/display/Renderer.h"

#include <algorithm>
#include <cmath>

namespace pv {

Stage::Stage(int width, int height) : width_(std::max(0, width)), height_(std::max(0, height)) {}
Stage::~Stage() = default;

void Stage::setSize(int w, int h) {
    w = std::max(0, w);
    h = std::max(0, h);
    if (w == width_ && h == height_) return;
    width_ = w;
    height_ = h;
    // The new size is stored first, so RESIZE listeners already read it.
    invalidate();
    Event e(Event::RESIZE);
    dispatchEvent(e);
}

void Stage::setContentsScale(double s) {
    // Written as a negated test so that NaN is refused too.
    if (!(s > 0) || !std::isfinite(s)) return;
    scale_ = s;
    invalidate();
}

double Stage::frameRate() const {
    EventLoop* loop = EventLoop::currentOrNull();
    return loop ? loop->frameRate() : 24;
}

void Stage::setFrameRate(double fps) {
    if (!(fps > 0)) return;
    if (EventLoop* loop = EventLoop::currentOrNull()) loop->setFrameRate(fps);
}

DisplayObject* Stage::focus() const {
    auto f = focus_.lock();
    // An object that left the stage is hidden here, not forgotten.
    if (!f || f->stage() != this) return nullptr;
    return f.get();
}

void Stage::setFocus(DisplayObject* o) {
    if (!o) {
        focus_.reset();
        return;
    }
    focus_ = o->weak_from_this();
}

void Stage::render(BitmapData& target) const {
    target.fillRect(target.rect(), 0xFF000000u | color_);
    Renderer::Options o;
    o.matrix = Matrix::scaling(scale_, scale_);
    o.quality = quality_;
    o.useRootTransform = true;
    Renderer::render(*this, target, o);
}

std::shared_ptr<BitmapData> Stage::renderToBitmap() const {
    // 101 units at scale 1.5 give 152 pixels; an empty stage still gets one.
    int w = std::max(1, int(std::lround(width_ * scale_))), h = std::max(1, int(std::lround(height_ * scale_)));
    auto bmp = BitmapData::create(w, h, false, 0xFF000000u | color_);
    render(*bmp);
    return bmp;
}

} // namespace pv

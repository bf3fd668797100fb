/*
 * Runs a render with this object as its recorder, so that records pile up in records_ across
 * renders until clear is called, and copies out those of one kind in the order drawn.
 */
#include "platform/display/RecordingBackend.h"

#include "platform/display/DisplayObject.h"
#include "platform/display/Renderer.h"

namespace pv {

std::vector<RenderRecord> RecordingBackend::ofKind(RenderRecord::Kind k) const {
    std::vector<RenderRecord> out;
    for (auto& r : records_)
        if (r.kind == k) out.push_back(r);
    return out;
}

std::shared_ptr<BitmapData> RecordingBackend::render(DisplayObject& root, int width, int height, const Matrix& matrix) {
    auto bmp = BitmapData::create(width, height, true, 0);
    Renderer::Options o;
    o.matrix = matrix;
    o.recorder = this;
    o.useRootTransform = true;
    Renderer::render(root, *bmp, o);
    return bmp;
}

} // namespace pv

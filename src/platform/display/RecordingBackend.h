#pragma once
#include "platform/display/BitmapData.h"
#include "platform/display/RenderRecorder.h"

#include <memory>
#include <vector>

namespace pv {

class DisplayObject;

// Keeps every record of the renders it is passed to, so tests can check
// what was drawn (order, device matrices, colours, alphas, layers) without
// pixel noise.
class RecordingBackend : public RenderRecorder {
public:
    void record(const RenderRecord& r) override { records_.push_back(r); }
    const std::vector<RenderRecord>& records() const { return records_; }
    void clear() { records_.clear(); }
    std::vector<RenderRecord> ofKind(RenderRecord::Kind k) const;
    std::size_t count(RenderRecord::Kind k) const { return ofKind(k).size(); }

    // Renders the subtree into a scratch transparent bitmap of the given
    // size while recording; returns the bitmap.
    std::shared_ptr<BitmapData> render(DisplayObject& root, int width, int height, const Matrix& matrix = {});

private:
    std::vector<RenderRecord> records_;
};

} // namespace pv

#pragma once
#include "platform/display/BitmapData.h"
#include "platform/display/DisplayObject.h"

#include <memory>

namespace pv {

// Shows a (shared) BitmapData at the origin; smoothing applies when scaled.
class Bitmap : public DisplayObject {
public:
    explicit Bitmap(std::shared_ptr<BitmapData> data = nullptr, bool smoothing = false)
        : data_(std::move(data)), smoothing_(smoothing) {}
    static std::shared_ptr<Bitmap> create(std::shared_ptr<BitmapData> data = nullptr, bool smoothing = false) {
        return std::make_shared<Bitmap>(std::move(data), smoothing);
    }

    const std::shared_ptr<BitmapData>& bitmapData() const { return data_; }
    void setBitmapData(std::shared_ptr<BitmapData> d);
    bool smoothing() const { return smoothing_; }
    void setSmoothing(bool s);

    Rectangle contentBounds(bool withStrokes) const override;
    // The whole rectangle hits (pixel alpha is not consulted).
    bool hitTestContent(const Point& local, double devicePerLocal) const override;
    void renderContent(RenderContext& ctx) const override;

private:
    std::shared_ptr<BitmapData> data_;
    bool smoothing_;
};

} // namespace pv

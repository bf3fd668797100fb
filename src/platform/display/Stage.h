#pragma once
#include "platform/display/BitmapData.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/StageQuality.h"

#include <memory>

namespace pv {

// The root of the display tree: a logical size, the scale from logical to
// device pixels, the frame rate (the current loop's), render quality, a
// background colour and the focused object. The window shell and headless
// code both render it with render() into a bitmap.
class Stage : public DisplayObjectContainer {
public:
    Stage(int width, int height);
    ~Stage() override;

    int stageWidth() const { return width_; }
    int stageHeight() const { return height_; }
    // Dispatches RESIZE when the size changes.
    void setSize(int width, int height);
    // Device pixels per logical pixel.
    double contentsScale() const { return scale_; }
    void setContentsScale(double s);
    double frameRate() const;
    void setFrameRate(double fps);
    StageQuality quality() const { return quality_; }
    void setQuality(StageQuality q) { quality_ = q; }
    uint32_t color() const { return color_; }
    void setColor(uint32_t rgb) { color_ = rgb; }

    // The object with keyboard focus (null when none or when it left the stage).
    DisplayObject* focus() const;
    void setFocus(DisplayObject* o);

    // The pointer's last position in stage coordinates, written by the input
    // layer on every pointer event; DisplayObject::mouseX/mouseY read it.
    const Point& pointer() const { return pointer_; }
    void setPointer(const Point& p) { pointer_ = p; }

    // Fills the target with the background and draws the stage scaled by contentsScale.
    void render(BitmapData& target) const;
    // A fresh bitmap of the device size with the stage drawn.
    std::shared_ptr<BitmapData> renderToBitmap() const;

private:
    int width_;
    int height_;
    double scale_ = 1;
    StageQuality quality_ = StageQuality::High;
    uint32_t color_ = 0xFFFFFF;
    std::weak_ptr<DisplayObject> focus_;
    Point pointer_;
};

} // namespace pv

#pragma once
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Graphics.h"

namespace pv {

// A container with its own Graphics drawn below its children.
class Sprite : public DisplayObjectContainer {
public:
    Sprite() = default;
    static std::shared_ptr<Sprite> create() { return std::make_shared<Sprite>(); }

    Graphics& graphics();
    const Graphics& graphics() const { return graphics_; }

    // Button behaviour flags for the pointer layer: buttonMode with
    // useHandCursor shows the hand cursor over the sprite.
    bool buttonMode() const { return buttonMode_; }
    void setButtonMode(bool v) { buttonMode_ = v; }
    bool useHandCursor() const { return useHandCursor_; }
    void setUseHandCursor(bool v) { useHandCursor_ = v; }
    bool showsHandCursor() const { return buttonMode_ && useHandCursor_; }

    const Graphics* graphicsList() const override { return &graphics_; }
    Rectangle contentBounds(bool withStrokes) const override;
    bool hitTestContent(const Point& local, double devicePerLocal) const override;
    void renderContent(RenderContext& ctx) const override;

private:
    Graphics graphics_;
    bool buttonMode_ = false;
    bool useHandCursor_ = true;
};

} // namespace pv

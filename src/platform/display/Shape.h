#pragma once
#include "platform/display/DisplayObject.h"
#include "platform/display/Graphics.h"

namespace pv {

// A display object drawn by a Graphics command list.
class Shape : public DisplayObject {
public:
    Shape() = default;
    static std::shared_ptr<Shape> create() { return std::make_shared<Shape>(); }

    // Changes through graphics() are seen by the next render and bounds query.
    Graphics& graphics();
    const Graphics& graphics() const { return graphics_; }

    const Graphics* graphicsList() const override { return &graphics_; }
    Rectangle contentBounds(bool withStrokes) const override;
    bool hitTestContent(const Point& local, double devicePerLocal) const override;
    void renderContent(RenderContext& ctx) const override;

private:
    Graphics graphics_;
};

} // namespace pv

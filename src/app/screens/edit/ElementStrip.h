#pragma once
#include <memory>

class DrawCanvas;
class DrawImage;
class ElementProperties;
namespace pv {
class DisplayObject;
}

// What the edit screen asks of the element strip in its bottom bar: one
// tile per element in timeline order, and the quick-properties popup of the
// selected element.
class ElementStrip {
public:
    virtual ~ElementStrip() = default;
    // The strip's display object; the screen sizes it to the bar.
    virtual std::shared_ptr<pv::DisplayObject> view() = 0;
    virtual void show(DrawCanvas& canvas) = 0;
    virtual void clear() = 0;
    // The first entry: where the popup goes.
    virtual void initList() = 0;
    // One tile per element of the canvas, in timeline order.
    virtual void populateList() = 0;
    virtual void add(DrawImage& element) = 0;
    virtual void remove(DrawImage& element, bool keepScroll) = 0;
    virtual void updateDI(DrawImage& element) = 0;
    virtual void showProperties(DrawImage& element, std::shared_ptr<ElementProperties> record, double startMs) = 0;
    virtual void hideProperties() = 0;
    virtual void clearSelection() = 0;
};

#pragma once
#include "platform/display/DisplayObject.h"

#include <memory>
#include <vector>

namespace pv {

// A display object with ordered children (index 0 at the back).
// Adding a child that has a parent moves it; adding an object to itself or
// to one of its descendants throws std::invalid_argument.
class DisplayObjectContainer : public DisplayObject {
public:
    DisplayObjectContainer() = default;
    ~DisplayObjectContainer() override;

    bool isInteractive() const override { return true; }
    bool mouseChildren() const { return mouseChildren_; }
    void setMouseChildren(bool v) { mouseChildren_ = v; }

    int numChildren() const { return int(children_.size()); }
    const std::vector<std::shared_ptr<DisplayObject>>& children() const { return children_; }

    std::shared_ptr<DisplayObject> addChild(std::shared_ptr<DisplayObject> child);
    // index 0..numChildren (out of range throws std::out_of_range).
    std::shared_ptr<DisplayObject> addChildAt(std::shared_ptr<DisplayObject> child, int index);
    // Returns the removed child (null when it was not a child). Virtual so
    // that a layout container forgets the child too; moving a child to
    // another container removes it through these.
    virtual std::shared_ptr<DisplayObject> removeChild(DisplayObject* child);
    virtual std::shared_ptr<DisplayObject> removeChildAt(int index);
    // Removes children from begin to end inclusive (end -1: the last).
    void removeChildren(int begin = 0, int end = -1);
    std::shared_ptr<DisplayObject> getChildAt(int index) const; // null when out of range
    std::shared_ptr<DisplayObject> getChildByName(const std::string& name) const;
    int getChildIndex(const DisplayObject* child) const; // -1 when not a child
    void setChildIndex(DisplayObject* child, int index);
    // Puts the children in the given order at once (no events): `order`
    // holds each child exactly once, else std::invalid_argument.
    void setChildOrder(const std::vector<std::shared_ptr<DisplayObject>>& order);
    void swapChildren(DisplayObject* a, DisplayObject* b);
    void swapChildrenAt(int i, int j);
    // True for this container itself and for every descendant.
    bool contains(const DisplayObject* o) const;

    // Every object under the point (top coordinates), back to front, that
    // draws there (shape test); visibility honoured, mouse flags not.
    std::vector<std::shared_ptr<DisplayObject>> getObjectsUnderPoint(const Point& top) const;
    // The object the pointer would target at the point (top coordinates):
    // topmost hit, honouring visible, mouseEnabled and mouseChildren; a hit
    // on a non-interactive object targets its nearest interactive ancestor.
    // Null when nothing enabled is hit (the stage answers itself then).
    DisplayObject* pointerTarget(const Point& top);

    Rectangle localBounds(bool withStrokes = true) const override;

private:
    friend class DisplayObject;
    void insertAt(std::shared_ptr<DisplayObject> child, int index);
    std::shared_ptr<DisplayObject> detachAt(int index);
    void collectUnder(const Point& top, std::vector<std::shared_ptr<DisplayObject>>& out) const;
    struct PointerHit {
        bool hit = false;
        DisplayObject* target = nullptr;
    };
    PointerHit pointerHit(const Point& top);

    std::vector<std::shared_ptr<DisplayObject>> children_;
    bool mouseChildren_ = true;
    struct BoundsMemo {
        bool valid = false;
        uint64_t stamp = 0;
        Rectangle bounds;
    };
    mutable BoundsMemo boundsMemo_[2]; // without and with strokes
};

} // namespace pv

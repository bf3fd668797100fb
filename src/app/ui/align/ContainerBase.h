#pragma once
#include "app/ui/align/AlignedChildren.h"
#include "app/ui/align/Alignment.h"
#include "app/ui/controls/ControlBase.h"

#include <cstdint>
#include <string>
#include <vector>

// A control that lays out its aligned children, in the order they were
// added, against the size it was given (never the extent of its content).
// A burst of additions is laid out once, 10 ms after the last; a size set
// lays it out at once.
class ContainerBase : public ControlBase {
public:
    ContainerBase();
    ~ContainerBase() override;

    void addChildPos(std::shared_ptr<pv::DisplayObject> child, double x, double y);
    void addChildFull(std::shared_ptr<pv::DisplayObject> child);
    // A spacer adds a transparent 10 x 10 box of the same mode after the child.
    void addChildAligned(std::shared_ptr<pv::DisplayObject> child, const std::string& align, bool spacer = false);

    // Also forget the child's layout entry; the others stay until the next pass.
    std::shared_ptr<pv::DisplayObject> removeChild(pv::DisplayObject* child) override;
    std::shared_ptr<pv::DisplayObject> removeChildAt(int index) override;

    // One layout pass.
    virtual void alignControls();

    double width() const override { return wid; }
    double height() const override { return hei; }
    // NaN, infinite and negative sizes keep the stored value (logged).
    void setWidth(double w) override;
    void setHeight(double h) override;

    const std::vector<AlignedChildren>& layoutList() const { return layout_; }

protected:
    // Takes the size of what the object already shows (each side only when
    // positive), for classes that draw or add content before they lay out.
    void initContainer();
    // False (logged) for a size that cannot be stored.
    bool acceptableSize(double v, const char* what) const;

    double wid = 0;
    double hei = 0;

private:
    void forget(const pv::DisplayObject* child);
    void scheduleLayout();

    std::vector<AlignedChildren> layout_;
    uint32_t layoutTimeout_ = 0;
};

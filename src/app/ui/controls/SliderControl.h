#pragma once
#include "app/ui/controls/ControlBase.h"
#include "platform/core/Connection.h"

#include <cstdint>
#include <memory>

namespace pv {
class DisplayObject;
}

// A horizontal slider: caps, a line and a knob, with an optional picture
// after the end cap. Every value write dispatches the change event, and so
// does each sampled change (every 80 ms) while the knob is dragged. Values
// are not clamped.
class SliderControl : public ControlBase {
public:
    SliderControl(double minimum, double maximum, double initialValue, double controlWidth,
                  std::shared_ptr<pv::DisplayObject> endPicture = nullptr);
    ~SliderControl() override;

    double minValue, maxValue;

    double value() const { return position_; }
    // NaN and infinities keep the stored value (logged).
    void setValue(double v);
    // Stores the control width and lays the slider out again.
    void setWidth(double w) override;
    void setEnabled(bool on) override;

    bool dragging() const { return dragging_; }
    double lineWidth() const { return lineWidth_; }
    const BookClip& knob() const { return *knob_; }
    const BookClip& line() const { return *line_; }
    const BookClip& endCap() const { return *end_; }

protected:
    void kill() override;

private:
    void layout();
    void placeKnob();
    // The room the knob travels in; 0 or less when it cannot travel.
    double travel() const;
    void startDrag(double grabX);
    void followPointer(double localX);
    void tick();
    void stopDrag();

    double position_ = 0;
    double controlWidth_;
    double lineWidth_ = 0;
    double grabX_ = 0;
    bool dragging_ = false;
    uint32_t timer_ = 0;
    std::shared_ptr<BookClip> start_, line_, end_, knob_;
    std::shared_ptr<pv::DisplayObject> endPicture_;
    pv::Connections listeners_;
    pv::Connections dragListeners_;
};

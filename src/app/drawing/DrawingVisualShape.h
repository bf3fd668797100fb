#pragma once
#include "platform/core/Connection.h"
#include "platform/display/Sprite.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// The selection frame of an element being edited: a rectangle with four
// corner handles, four side handles (not for texts) and a rotate handle in
// the middle, drawn in the difference blend so it shows on any background.
// Dragging a handle redraws the frame and signals "event_size_changed" at
// every frame and "eventSizeChangedFinished" at the end; the element turns
// the frame's size and rotation into new scales and rotation.
class DrawingVisualShape : public pv::Sprite {
public:
    static constexpr const char* EVENT_SIZE_CHANGED = "event_size_changed";
    static constexpr const char* EVENT_SIZE_CHANGED_FINISHED = "eventSizeChangedFinished";
    static constexpr double kMinimumSide = 0.005;
    // The handle pictures' size in the element's units at zoom 1.
    static constexpr double kHandleSize = 14;

    DrawingVisualShape(uint32_t lineColour, double lineWidth, bool sideHandles, double handleScale = 1);

    std::shared_ptr<pv::Sprite> container;
    std::shared_ptr<pv::Sprite> ron;

    // Showing or hiding the frame also sets the owner's multiple-edit flag.
    void setShown(bool v);
    void setOwnerFlag(bool* flag) { ownerFlag_ = flag; }
    void showShape(double width, double height, double rotation);
    void setZoom(double z);
    double newWidth() const { return wid_; }
    double newHeight() const { return hei_; }
    double newRotation() const { return rot_; }
    std::shared_ptr<pv::Sprite> handle(const std::string& name) const;

    // The handle gesture: a press on the named handle, then one step per
    // display frame until the pointer button is up (DrawGlobals::mouseButtonDown).
    void pressHandle(const std::string& name);
    void gestureFrame();
    bool dragging() const { return !dragged_.empty(); }

protected:
    void removedFromStage() override;

private:
    void endGesture();

    uint32_t lineColour_;
    double lineWidth_;
    double handleScale_;
    double wid_ = 0, hei_ = 0, rot_ = 0;
    double ratio_ = 1;
    bool wide_ = true;
    std::string dragged_;
    bool movedOnce_ = false;
    pv::Point lastPointer_;
    bool* ownerFlag_ = nullptr;
    pv::Connection frame_;
};

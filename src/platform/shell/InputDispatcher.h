#pragma once
#include "platform/display/Point.h"
#include "platform/shell/GestureEvent.h"
#include "platform/shell/KeyboardEvent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pv {

class DisplayObject;
class Stage;

// Turns raw input (from the SDL window, or injected by tests) into the
// display tree's pointer, key, text and gesture events. Coordinates are the
// stage's logical pixels. The target of pointer input is the topmost
// enabled object under the point (the stage when none); a press moves the
// keyboard focus there. A click needs the press and the release on the
// same object. Over/out bubble on each change of target; roll over/out go
// to every object entered or left, the containers of the target included.
class InputDispatcher {
public:
    struct Modifiers {
        bool ctrl = false, shift = false, alt = false;
    };

    explicit InputDispatcher(Stage& stage);
    ~InputDispatcher();
    InputDispatcher(const InputDispatcher&) = delete;
    InputDispatcher& operator=(const InputDispatcher&) = delete;

    // The dispatcher of the stage an object is on (null when none).
    static InputDispatcher* of(const DisplayObject& o);

    Stage& stage() { return stage_; }

    void pointerMove(double x, double y);
    void pointerDown(double x, double y);
    void pointerUp(double x, double y);
    void wheel(double x, double y, int delta);
    // The pointer left the window.
    void pointerLeave();
    void swipe(double x, double y, int offsetX, int offsetY);
    void pinch(double x, double y, GesturePhase phase, double scaleX, double scaleY);
    void keyDown(uint32_t keyCode, uint32_t charCode = 0);
    void keyUp(uint32_t keyCode, uint32_t charCode = 0);
    void textInput(const std::string& utf8);

    void setModifiers(Modifiers m) { mods_ = m; }
    const Modifiers& modifiers() const { return mods_; }

    // Where the pointer is, on the stage or in an object's coordinates.
    double pointerX() const { return x_; }
    double pointerY() const { return y_; }
    Point pointerIn(const DisplayObject& o) const;
    bool buttonDown() const { return buttonDown_; }
    // The object under the pointer since the last pointer input.
    std::shared_ptr<DisplayObject> hoverTarget() const { return hover_.lock(); }

    // Moves keyboard focus with focusOut/focusIn (null: the stage).
    void setFocus(DisplayObject* o);

    // Called on every user input (idle detection).
    void setActivityListener(std::function<void()> fn) { activity_ = std::move(fn); }

private:
    std::shared_ptr<DisplayObject> hit(double x, double y);
    // Records the pointer, updates hover and returns what lies under it.
    std::shared_ptr<DisplayObject> pointAt(double x, double y);
    void dispatchGesture(double x, double y, GestureEvent& e);
    // Sends a key event to the focused object (or the stage); returns that target.
    std::shared_ptr<DisplayObject> dispatchKey(KeyboardEvent& e);
    void updateHover(const std::shared_ptr<DisplayObject>& target);
    void syncFocus();
    std::shared_ptr<DisplayObject> keyTarget();
    void dispatchMouse(const std::shared_ptr<DisplayObject>& target, const char* type, bool bubbles = true,
                       DisplayObject* related = nullptr, int delta = 0);
    void noteActivity();

    Stage& stage_;
    double x_ = 0, y_ = 0;
    bool buttonDown_ = false;
    Modifiers mods_;
    std::weak_ptr<DisplayObject> hover_;
    std::weak_ptr<DisplayObject> pressed_;
    std::weak_ptr<DisplayObject> lastFocus_;
    bool hadFocus_ = false;
    std::function<void()> activity_;
};

} // namespace pv

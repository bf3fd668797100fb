/*
 * Routes pointer, gesture, key and text input to objects on one stage. Pointer calls go through
 * pointAt(), which stores the position and updates hover before the specific event is dispatched;
 * key and text calls go through keyTarget(), which first reports focus changes made directly on
 * the stage. Handlers may change the tree during any dispatch, so targets are held by shared
 * pointers while in use, and between calls only weak ones are kept.
 */
#include "platform/shell/InputDispatcher.h"

#include "platform/display/Stage.h"
#include "platform/shell/FocusEvent.h"
#include "platform/shell/KeyboardEvent.h"
#include "platform/shell/MouseEvent.h"
#include "platform/shell/TextEvent.h"
#include "platform/shell/TextInputTarget.h"

#include <algorithm>
#include <unordered_map>

namespace pv {
namespace {
// Which dispatcher serves which stage, so display objects can ask for the
// pointer without being handed the dispatcher.
std::unordered_map<const Stage*, InputDispatcher*>& registry() {
    static std::unordered_map<const Stage*, InputDispatcher*> r;
    return r;
}

// The object and its containers, innermost first, each held.
std::vector<std::shared_ptr<DisplayObject>> chainOf(const std::shared_ptr<DisplayObject>& o) {
    std::vector<std::shared_ptr<DisplayObject>> chain;
    for (DisplayObject* p = o.get(); p; p = p->parent()) chain.push_back(p->self());
    return chain;
}

bool inChain(const std::vector<std::shared_ptr<DisplayObject>>& chain, const DisplayObject* o) {
    return std::any_of(chain.begin(), chain.end(), [&](auto& c) { return c.get() == o; });
}
} // namespace

// A later dispatcher for the same stage replaces the earlier entry.
InputDispatcher::InputDispatcher(Stage& stage) : stage_(stage) { registry()[&stage_] = this; }

InputDispatcher::~InputDispatcher() {
    auto it = registry().find(&stage_);
    // Erases the entry only if it is still this dispatcher's, so destroying a replaced one does
    // not unregister its successor.
    if (it != registry().end() && it->second == this) registry().erase(it);
}

InputDispatcher* InputDispatcher::of(const DisplayObject& o) {
    const Stage* s = o.stage();
    if (!s) return nullptr;
    auto it = registry().find(s);
    return it == registry().end() ? nullptr : it->second;
}

Point InputDispatcher::pointerIn(const DisplayObject& o) const { return o.globalToLocal(Point{x_, y_}); }

std::shared_ptr<DisplayObject> InputDispatcher::hit(double x, double y) {
    DisplayObject* t = stage_.pointerTarget(Point{x, y});
    // Falling back to the stage means callers need no null check for empty areas.
    if (!t) t = &stage_;
    return t->self();
}

void InputDispatcher::noteActivity() {
    if (activity_) activity_();
}

void InputDispatcher::dispatchMouse(const std::shared_ptr<DisplayObject>& target, const char* type, bool bubbles,
                                    DisplayObject* related, int delta) {
    MouseEvent e(type, bubbles);
    Point local = target->globalToLocal(Point{x_, y_});
    e.localX = local.x;
    e.localY = local.y;
    e.stageX = x_;
    e.stageY = y_;
    e.buttonDown = buttonDown_;
    e.delta = delta;
    e.ctrlKey = mods_.ctrl;
    e.shiftKey = mods_.shift;
    e.altKey = mods_.alt;
    e.relatedObject = related;
    target->dispatchEvent(e);
}

void InputDispatcher::updateHover(const std::shared_ptr<DisplayObject>& target) {
    auto old = hover_.lock();
    // An object taken off the stage gets no out events; the new target is then entered as if from
    // nowhere.
    if (old && !old->stage()) old.reset(); // it left the stage meanwhile
    if (old == target) return;
    // Stored before any dispatch, so a handler that feeds in more pointer input is compared with
    // the new target.
    hover_ = target;
    // Both chains are taken before the first event, so handlers that move objects in the tree do
    // not alter who is told. Going from one button to its neighbour in the same panel rolls out of
    // the first and over the second; the panel and the stage are in both chains and hear nothing.
    auto oldChain = old ? chainOf(old) : std::vector<std::shared_ptr<DisplayObject>>{};
    auto newChain = target ? chainOf(target) : std::vector<std::shared_ptr<DisplayObject>>{};
    if (old) dispatchMouse(old, MouseEvent::MOUSE_OUT, true, target.get());
    for (auto& o : oldChain)
        if (!inChain(newChain, o.get())) dispatchMouse(o, MouseEvent::ROLL_OUT, false, target.get());
    // Walks backwards so that containers are entered before their contents, while roll out above
    // runs from the innermost outwards.
    for (auto it = newChain.rbegin(); it != newChain.rend(); ++it)
        if (!inChain(oldChain, it->get())) dispatchMouse(*it, MouseEvent::ROLL_OVER, false, old.get());
    if (target) dispatchMouse(target, MouseEvent::MOUSE_OVER, true, old.get());
}

std::shared_ptr<DisplayObject> InputDispatcher::pointAt(double x, double y) {
    noteActivity();
    // The position must be set before updateHover(), because dispatchMouse() fills the event
    // coordinates from it.
    x_ = x;
    y_ = y;
    stage_.setPointer({x, y});
    auto target = hit(x, y);
    updateHover(target);
    return target;
}

void InputDispatcher::pointerMove(double x, double y) {
    auto target = pointAt(x, y);
    dispatchMouse(target, MouseEvent::MOUSE_MOVE);
}

void InputDispatcher::pointerDown(double x, double y) {
    auto target = pointAt(x, y);
    // Set after pointAt(), so hover events caused by this press still report the button as up.
    buttonDown_ = true;
    pressed_ = target;
    // Focus moves before the press is dispatched, so mouseDown handlers already see the new focus.
    // Pressing the bare stage clears it.
    setFocus(target.get() == &stage_ ? nullptr : target.get());
    dispatchMouse(target, MouseEvent::MOUSE_DOWN);
}

void InputDispatcher::pointerUp(double x, double y) {
    auto target = pointAt(x, y);
    buttonDown_ = false;
    auto pressed = pressed_.lock();
    // Cleared before dispatching, so one press can lead to at most one click.
    pressed_.reset();
    dispatchMouse(target, MouseEvent::MOUSE_UP);
    // The mouseUp handler may have removed the target from the stage, in which case no click
    // follows.
    if (pressed && pressed == target && target->stage()) dispatchMouse(target, MouseEvent::CLICK);
}

void InputDispatcher::wheel(double x, double y, int delta) {
    auto target = pointAt(x, y);
    dispatchMouse(target, MouseEvent::MOUSE_WHEEL, true, nullptr, delta);
}

void InputDispatcher::pointerLeave() {
    // A null target has an empty chain, so every object in the old chain, the stage included, gets
    // a roll out.
    updateHover(nullptr);
    Event e(MouseEvent::MOUSE_LEAVE);
    stage_.dispatchEvent(e);
}

void InputDispatcher::swipe(double x, double y, int offsetX, int offsetY) {
    GestureEvent e(GestureEvent::GESTURE_SWIPE, GesturePhase::All);
    e.offsetX = std::clamp(offsetX, -1, 1);
    e.offsetY = std::clamp(offsetY, -1, 1);
    dispatchGesture(x, y, e);
}

void InputDispatcher::pinch(double x, double y, GesturePhase phase, double scaleX, double scaleY) {
    GestureEvent e(GestureEvent::GESTURE_ZOOM, phase);
    e.scaleX = scaleX;
    e.scaleY = scaleY;
    dispatchGesture(x, y, e);
}

void InputDispatcher::dispatchGesture(double x, double y, GestureEvent& e) {
    noteActivity();
    // Uses the gesture's own point and leaves the stored pointer position and hover target alone.
    auto target = hit(x, y);
    Point local = target->globalToLocal(Point{x, y});
    e.localX = local.x;
    e.localY = local.y;
    e.stageX = x;
    e.stageY = y;
    target->dispatchEvent(e);
}

void InputDispatcher::setFocus(DisplayObject* o) {
    DisplayObject* current = stage_.focus();
    if (o == &stage_) o = nullptr;
    if (current == o) return;
    // Holds both objects through the two dispatches, since a handler may drop the last other
    // reference.
    auto keepOld = current ? current->self() : nullptr;
    auto keepNew = o ? o->self() : nullptr;
    stage_.setFocus(o);
    // Recorded before dispatching; otherwise a key sent from a focus handler would make
    // syncFocus() report the same change again.
    lastFocus_ = keepNew;
    hadFocus_ = keepNew != nullptr;
    if (keepOld) keepOld->dispatchEvent(FocusEvent(FocusEvent::FOCUS_OUT, o));
    if (keepNew) keepNew->dispatchEvent(FocusEvent(FocusEvent::FOCUS_IN, current));
}

void InputDispatcher::syncFocus() {
    // Focus set by code (Stage::setFocus) shows up here as a difference.
    DisplayObject* now = stage_.focus();
    auto last = lastFocus_.lock();
    // An expired lastFocus_ and no focus at all both lock to null; hadFocus_ tells them apart so
    // that the record is brought up to date.
    if (now == last.get() && (now != nullptr) == hadFocus_) return;
    lastFocus_ = now ? now->self() : nullptr;
    hadFocus_ = now != nullptr;
    if (last && last->stage()) last->dispatchEvent(FocusEvent(FocusEvent::FOCUS_OUT, now));
    if (now) now->dispatchEvent(FocusEvent(FocusEvent::FOCUS_IN, last.get()));
}

std::shared_ptr<DisplayObject> InputDispatcher::keyTarget() {
    syncFocus();
    DisplayObject* f = stage_.focus();
    return f ? f->self() : stage_.self();
}

void InputDispatcher::keyDown(uint32_t keyCode, uint32_t charCode) {
    KeyboardEvent e(KeyboardEvent::KEY_DOWN, keyCode, charCode);
    auto target = dispatchKey(e);
    // The default action goes to the object that received the event, even if a handler has moved
    // the focus since.
    if (!e.isDefaultPrevented())
        if (auto* t = dynamic_cast<TextInputTarget*>(target.get())) t->defaultKeyDown(e);
}

void InputDispatcher::keyUp(uint32_t keyCode, uint32_t charCode) {
    KeyboardEvent e(KeyboardEvent::KEY_UP, keyCode, charCode);
    dispatchKey(e);
}

std::shared_ptr<DisplayObject> InputDispatcher::dispatchKey(KeyboardEvent& e) {
    noteActivity();
    auto target = keyTarget();
    e.ctrlKey = mods_.ctrl;
    e.shiftKey = mods_.shift;
    e.altKey = mods_.alt;
    target->dispatchEvent(e);
    return target;
}

void InputDispatcher::textInput(const std::string& utf8) {
    noteActivity();
    if (utf8.empty()) return;
    auto target = keyTarget();
    TextEvent e(TextEvent::TEXT_INPUT, utf8);
    // A false result means a handler cancelled the event, and the text is then not inserted by
    // default.
    bool proceed = target->dispatchEvent(e);
    if (proceed)
        if (auto* t = dynamic_cast<TextInputTarget*>(target.get())) t->defaultTextInput(utf8);
}

} // namespace pv

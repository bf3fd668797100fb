/*
 * Carries an event's name, flags and routing state through a dispatch. A dispatcher calls
 * setRouting() before it invokes listeners, listeners answer through the stop and preventDefault()
 * flags, and the dispatcher reads those flags back to decide whether to go on. The target pointers
 * are plain and own nothing. Subclasses with a payload need their own clone(), which
 * PV_EVENT_CLONE supplies.
 */
#pragma once
#include <memory>
#include <string>

namespace pv {

// A forward declaration is enough, since only pointers are kept here, and EventDispatcher.h itself
// includes this header.
class EventDispatcher;

// An event of the display tree or of any dispatcher. Subclasses carry
// payloads (progress, status, pointer, keys...) and override clone().
class Event {
public:
    enum class Phase { None, Capturing, AtTarget, Bubbling };

    explicit Event(std::string type, bool bubbles = false, bool cancelable = false)
        : type_(std::move(type)), bubbles_(bubbles), cancelable_(cancelable) {}
    virtual ~Event() = default;
    Event(const Event&) = default;
    Event& operator=(const Event&) = default;

    const std::string& type() const { return type_; }
    bool bubbles() const { return bubbles_; }
    bool cancelable() const { return cancelable_; }
    Phase phase() const { return phase_; }
    EventDispatcher* target() const { return target_; }
    EventDispatcher* currentTarget() const { return currentTarget_; }

    void stopPropagation() { stopped_ = true; }
    // Sets both flags, so a check of propagationStopped() alone also catches the immediate form.
    void stopImmediatePropagation() { stopped_ = stoppedImmediate_ = true; }
    bool propagationStopped() const { return stopped_; }
    bool immediatePropagationStopped() const { return stoppedImmediate_; }
    // On an event that is not cancelable this does nothing, so dispatchEvent() is not turned to
    // false by it.
    void preventDefault() { if (cancelable_) defaultPrevented_ = true; }
    bool isDefaultPrevented() const { return defaultPrevented_; }

    // A fresh copy for re-dispatching: same type and payload, no routing state.
    virtual std::unique_ptr<Event> clone() const {
        // Copies as a plain Event, so a subclass without its own clone() would lose its payload
        // and dynamic type here.
        auto e = std::make_unique<Event>(*this);
        e->resetRouting();
        return e;
    }

    // Set by dispatchers while routing.
    void setRouting(EventDispatcher* target, EventDispatcher* current, Phase phase) {
        // The stop and default flags are left alone, so what a listener set survives a change of
        // target or phase; resetRouting() clears them.
        target_ = target;
        currentTarget_ = current;
        phase_ = phase;
    }
    void resetRouting() {
        target_ = currentTarget_ = nullptr;
        phase_ = Phase::None;
        stopped_ = stoppedImmediate_ = defaultPrevented_ = false;
    }

    // Standard event types.
    static constexpr const char* COMPLETE = "complete";
    static constexpr const char* CHANGE = "change";
    static constexpr const char* OPEN = "open";
    static constexpr const char* CANCEL = "cancel";
    static constexpr const char* CLOSE = "close";
    static constexpr const char* RESIZE = "resize";
    static constexpr const char* ENTER_FRAME = "enterFrame";
    static constexpr const char* ADDED = "added";
    static constexpr const char* REMOVED = "removed";
    static constexpr const char* ADDED_TO_STAGE = "addedToStage";
    static constexpr const char* REMOVED_FROM_STAGE = "removedFromStage";

private:
    std::string type_;
    bool bubbles_;
    bool cancelable_;
    Phase phase_ = Phase::None;
    EventDispatcher* target_ = nullptr;
    EventDispatcher* currentTarget_ = nullptr;
    bool stopped_ = false;
    bool stoppedImmediate_ = false;
    bool defaultPrevented_ = false;
};

// Clone helper for payload events: `PV_EVENT_CLONE(ProgressEvent)` inside the class.
#define PV_EVENT_CLONE(Type)                                  \
    std::unique_ptr<::pv::Event> clone() const override {     \
        auto e = std::make_unique<Type>(*this);               \
        e->resetRouting();                                    \
        return e;                                             \
    }

} // namespace pv

#pragma once
#include "platform/core/Connection.h"
#include "platform/core/Event.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pv {

// Listener registry and dispatch. Listeners with higher priority run first,
// equal priorities in registration order. A listener removed during a
// dispatch is not called if its turn has not come yet; one added during a
// dispatch waits for the next dispatch.
class EventDispatcher {
public:
    using Listener = std::function<void(Event&)>;

    EventDispatcher();
    virtual ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    [[nodiscard]] Connection addEventListener(const std::string& type, Listener fn, int priority = 0,
                                              bool useCapture = false);

    // Typed convenience: the listener sees the event as E (events of another
    // class with the same type name are passed over).
    template <class E>
    [[nodiscard]] Connection on(const std::string& type, std::function<void(E&)> fn, int priority = 0) {
        return addEventListener(
            type, [fn = std::move(fn)](Event& e) {
                if (auto* typed = dynamic_cast<E*>(&e)) fn(*typed);
            },
            priority);
    }

    void removeEventListeners(const std::string& type);
    void removeAllEventListeners();
    bool hasEventListener(const std::string& type) const;

    // Returns false when a listener called preventDefault().
    bool dispatchEvent(Event& e);
    bool dispatchEvent(Event&& e) { return dispatchEvent(e); }

    // Calls this object's own listeners for the event's current phase.
    void invokeListeners(Event& e, bool capturePhase);

protected:
    // Routing of the event; the display tree overrides this for capture and bubbling.
    virtual void route(Event& e);
    virtual void listenersChanged(const std::string& /*type*/) {}

private:
    struct Entry {
        Listener fn;
        int priority;
        bool capture;
        bool alive = true;
    };
    struct State {
        EventDispatcher* owner;
        std::unordered_map<std::string, std::vector<std::shared_ptr<Entry>>> byType;
    };
    void remove(const std::string& type, const std::shared_ptr<Entry>& entry);

    std::shared_ptr<State> state_;
};

} // namespace pv

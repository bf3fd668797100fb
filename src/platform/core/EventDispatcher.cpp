/*
 * Keeps listeners per event type in a shared State and calls them in priority order. Connections
 * hold only weak references to that State and to their entry, so they may outlive the dispatcher.
 * Removal marks an entry dead as well as unlisting it, because a running dispatch works from a
 * snapshot and checks the mark before each call.
 */
#include "platform/core/EventDispatcher.h"

#include <algorithm>

namespace pv {

EventDispatcher::EventDispatcher() : state_(std::make_shared<State>()) { state_->owner = this; }

EventDispatcher::~EventDispatcher() {
    state_->owner = nullptr;
    for (auto& [type, list] : state_->byType)
        for (auto& e : list) e->alive = false;
}

Connection EventDispatcher::addEventListener(const std::string& type, Listener fn, int priority, bool useCapture) {
    auto entry = std::make_shared<Entry>(Entry{std::move(fn), priority, useCapture});
    auto& list = state_->byType[type];
    // Inserts before the first lower priority: adding 5 to priorities 5, 0 gives 5, 5, 0 with the
    // new one second, which keeps registration order among equals.
    auto pos = std::find_if(list.begin(), list.end(), [&](auto& e) { return e->priority < priority; });
    list.insert(pos, entry);
    listenersChanged(type);
    std::weak_ptr<State> weak = state_;
    std::weak_ptr<Entry> weakEntry = entry;
    return Connection([weak, weakEntry, type] {
        auto state = weak.lock();
        auto e = weakEntry.lock();
        // A null owner means the dispatcher is gone and there is nothing left to unlist.
        if (state && e && state->owner) state->owner->remove(type, e);
    });
}

void EventDispatcher::remove(const std::string& type, const std::shared_ptr<Entry>& entry) {
    entry->alive = false;
    auto it = state_->byType.find(type);
    if (it == state_->byType.end()) return;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), entry), list.end());
    if (list.empty()) state_->byType.erase(it);
    listenersChanged(type);
}

void EventDispatcher::removeEventListeners(const std::string& type) {
    auto it = state_->byType.find(type);
    if (it == state_->byType.end()) return;
    for (auto& e : it->second) e->alive = false;
    state_->byType.erase(it);
    listenersChanged(type);
}

void EventDispatcher::removeAllEventListeners() {
    // The names are copied first because each removal erases from the map being walked.
    std::vector<std::string> types;
    for (auto& [type, list] : state_->byType) types.push_back(type);
    for (auto& t : types) removeEventListeners(t);
}

bool EventDispatcher::hasEventListener(const std::string& type) const {
    auto it = state_->byType.find(type);
    return it != state_->byType.end() && !it->second.empty();
}

bool EventDispatcher::dispatchEvent(Event& e) {
    route(e);
    return !e.isDefaultPrevented();
}

void EventDispatcher::route(Event& e) {
    e.setRouting(this, this, Event::Phase::AtTarget);
    invokeListeners(e, false);
}

void EventDispatcher::invokeListeners(Event& e, bool capturePhase) {
    auto it = state_->byType.find(e.type());
    if (it == state_->byType.end()) return;
    // Snapshot: listeners may add or remove listeners (or destroy us) while we call them.
    auto snapshot = it->second;
    // Keeps State readable after a listener destroys this dispatcher; the loop then sees a null
    // owner and stops without touching members.
    auto keep = state_;
    bool atTarget = e.phase() == Event::Phase::AtTarget;
    for (auto& entry : snapshot) {
        if (!entry->alive) continue;
        if (!atTarget && entry->capture != capturePhase) continue;
        // Capture listeners are skipped at the target, whatever capturePhase says.
        if (atTarget && entry->capture) continue;
        entry->fn(e);
        if (e.immediatePropagationStopped() || !keep->owner) break;
    }
}

} // namespace pv

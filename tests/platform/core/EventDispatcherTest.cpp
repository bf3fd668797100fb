/*
 * Pins down how a dispatcher orders, calls and drops its listeners. The tests register lambdas
 * that record into local variables, dispatch an event and compare the record. The handle returned
 * by addEventListener owns the registration, so the tests keep it in a variable even when they
 * never read it: a discarded handle would remove the listener before the dispatch.
 */
#include "platform/core/EventDispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using pv::Event;
using pv::EventDispatcher;

namespace {
// Adds a payload to the base Event, so a dispatch or clone that copied only the base part would
// lose value.
struct ValueEvent : Event {
    ValueEvent(std::string type, int v) : Event(std::move(type)), value(v) {}
    int value;
    PV_EVENT_CLONE(ValueEvent)
};
} // namespace

TEST(EventDispatcher, PriorityThenRegistrationOrder) {
    EventDispatcher d;
    std::vector<std::string> order;
    auto a = d.addEventListener("x", [&](Event&) { order.push_back("a0"); });
    auto b = d.addEventListener("x", [&](Event&) { order.push_back("b5"); }, 5);
    auto c = d.addEventListener("x", [&](Event&) { order.push_back("c0"); });
    auto e = d.addEventListener("x", [&](Event&) { order.push_back("e-1"); }, -1);
    // Higher priority goes first and ties keep registration order: 5, then the two at the default
    // priority, which ranks between 5 and -1, then -1.
    d.dispatchEvent(Event("x"));
    EXPECT_EQ(order, (std::vector<std::string>{"b5", "a0", "c0", "e-1"}));
}

TEST(EventDispatcher, ConnectionUnregistersOnDestruction) {
    EventDispatcher d;
    int calls = 0;
    {
        auto c = d.addEventListener("x", [&](Event&) { ++calls; });
        EXPECT_TRUE(d.hasEventListener("x"));
        d.dispatchEvent(Event("x"));
    }
    EXPECT_FALSE(d.hasEventListener("x"));
    d.dispatchEvent(Event("x"));
    EXPECT_EQ(calls, 1);
}

TEST(EventDispatcher, ConnectionOutlivingTheDispatcherIsHarmless) {
    pv::Connection c;
    {
        EventDispatcher d;
        c = d.addEventListener("x", [](Event&) {});
    }
    // A dispatcher made afterwards (likely at the same address) keeps its own
    // listener when the stale handle lets go.
    EventDispatcher later;
    int calls = 0;
    auto kept = later.addEventListener("x", [&](Event&) { ++calls; });
    c.disconnect();
    EXPECT_FALSE(c.connected());
    later.dispatchEvent(Event("x"));
    EXPECT_EQ(calls, 1);
}

TEST(EventDispatcher, ListenerRemovedDuringDispatchIsNotCalledAddedOneWaits) {
    EventDispatcher d;
    std::vector<std::string> order;
    // Declared ahead of the listeners because first's lambda changes both by reference.
    pv::Connection second, late;
    auto first = d.addEventListener("x", [&](Event&) {
        order.push_back("first");
        // Both changes happen while the dispatch is still going through the listeners. second
        // loses its turn, and late, although registered for the same type, is not called by this
        // dispatch.
        second.disconnect();
        late = d.addEventListener("x", [&](Event&) { order.push_back("late"); });
    });
    second = d.addEventListener("x", [&](Event&) { order.push_back("second"); });
    d.dispatchEvent(Event("x"));
    EXPECT_EQ(order, (std::vector<std::string>{"first"}));
}

TEST(EventDispatcher, StopImmediatePropagationEndsTheListenerRun) {
    EventDispatcher d;
    int calls = 0;
    auto a = d.addEventListener("x", [&](Event& e) { ++calls; e.stopImmediatePropagation(); });
    auto b = d.addEventListener("x", [&](Event&) { ++calls; });
    d.dispatchEvent(Event("x"));
    EXPECT_EQ(calls, 1);
}

TEST(EventDispatcher, TypedListenerAndCloneKeepPayload) {
    EventDispatcher d;
    int seen = 0;
    auto c = d.on<ValueEvent>("v", [&](ValueEvent& e) { seen = e.value; });
    ValueEvent ev("v", 42);
    d.dispatchEvent(ev);
    EXPECT_EQ(seen, 42);
    // The caller's own event keeps its target after the dispatch, while a clone starts without
    // one.
    EXPECT_EQ(ev.target(), &d);
    auto copy = ev.clone();
    EXPECT_EQ(copy->target(), nullptr);
    EXPECT_EQ(dynamic_cast<ValueEvent&>(*copy).value, 42);
    d.dispatchEvent(Event("v")); // wrong class: passed over
    EXPECT_EQ(seen, 42);
}

TEST(EventDispatcher, ListenerMayDestroyTheDispatcher) {
    auto d = std::make_unique<EventDispatcher>();
    int calls = 0;
    // reset() destroys the dispatcher while its dispatchEvent is still on the stack, so the rest
    // of that call must not touch its members. Both handles also outlive it.
    auto a = d->addEventListener("x", [&](Event&) { ++calls; d.reset(); });
    auto b = d->addEventListener("x", [&](Event&) { ++calls; });
    d->dispatchEvent(Event("x"));
    EXPECT_EQ(calls, 1);
}

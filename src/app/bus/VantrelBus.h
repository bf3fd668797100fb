#pragma once
#include "app/bus/VantrelBusListener.h"

#include <memory>
#include <string>
#include <vector>

// The in-process message bus: a static, ordered list of listeners. A tell
// writes one support-log line and then calls, at once and in registration
// order, every listener of the id that was registered when the tell began
// and has not been forgotten before its turn. Nothing is queued; an error
// thrown by a listener ends the tell and reaches the teller.
class VantrelBus {
public:
    VantrelBus() = delete;

    // Creates the empty list. Called once at start-up before anything
    // listens (tests call it again for a fresh bus). Every other operation
    // before it is a programming error and throws std::logic_error.
    static void init();
    static bool initialised();

    // Wraps a callable as a function the bus can hold and forget.
    template <class F>
    static BusFunction fn(F&& f) {
        return std::make_shared<const std::function<void(const BusData&)>>(std::forward<F>(f));
    }

    static void listen(const std::string& messageID, BusFunction function, const std::string& action = "");
    // The data comes before the action here (every tell of the system uses
    // the empty action), so a text payload can never be taken for an action.
    static void tell(const std::string& messageID, const BusData& data = {}, const std::string& action = "");
    // Removes every listener of the id whose function is the given one;
    // with none, every listener of the id.
    static void forget(const std::string& messageID, const BusFunction& function = nullptr);

    // Listeners currently registered for an id (tests, diagnostics).
    static std::size_t listenerCount(const std::string& messageID);

private:
    static std::vector<std::shared_ptr<VantrelBusListener>>& list();
};

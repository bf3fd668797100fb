#pragma once
#include <any>
#include <functional>
#include <memory>
#include <string>

// What a bus message carries: nothing (an empty std::any), a flag, a text,
// a number or any record its owner defines.
using BusData = std::any;
// A listener's function. It is held by pointer so that the same function
// can be registered more than once and forgotten by identity.
using BusFunction = std::shared_ptr<const std::function<void(const BusData&)>>;

// One registration on the bus.
struct VantrelBusListener {
    std::string messageID;
    std::string action;
    BusFunction toExecute;
    // Cleared when the registration is forgotten, so that a tell already
    // holding it passes it over.
    bool alive = true;
};

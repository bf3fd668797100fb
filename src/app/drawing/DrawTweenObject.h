#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

// One target of a camera move: named real-valued properties reached
// through a reader and a writer, with the values they move to.
struct DrawTweenObject {
    using Reader = std::function<double(const std::string&)>;
    using Writer = std::function<void(const std::string&, double)>;

    Reader read;
    Writer write;
    // Copied when the entry is made, in the order given.
    std::vector<std::pair<std::string, double>> endValues;
};

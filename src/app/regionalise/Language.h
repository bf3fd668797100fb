#pragma once
#include <functional>
#include <memory>
#include <string>

class Messages;

// One language the texts can be shown in: its short name and how to build
// the table that holds its texts.
struct Language {
    std::string name;
    std::function<std::unique_ptr<Messages>()> classDef;
};

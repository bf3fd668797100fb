#pragma once
#include "app/regionalise/Messages.h"

#include <string_view>

// The English table, parsed from the document built into the program.
class EnglishMessages : public Messages {
public:
    EnglishMessages();
    // The embedded document's text.
    static std::string_view source();
    // How many times a table has been parsed in this run (tests).
    static int parseCount();
};

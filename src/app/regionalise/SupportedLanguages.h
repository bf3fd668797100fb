#pragma once
#include "app/regionalise/Language.h"

// The languages the program carries. English is the only one.
class SupportedLanguages {
public:
    SupportedLanguages() = delete;
    static constexpr const char* NONE = "";
    static constexpr const char* ENGLISH_NAME = "eng";
    static const Language& ENGLISH();
};

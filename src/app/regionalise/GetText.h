#pragma once
#include "app/regionalise/Language.h"

#include <string>
#include <string_view>

// Looks message keys up in the table of the current language. The table is
// built at the first lookup and kept while the language stays the same.
class GetText {
public:
    GetText() = delete;

    // The key's text, or "" when the table has no element of that name.
    static std::string message(std::string_view key);

    static const Language& language();
    static void setLanguage(const Language& language);
};

#pragma once
#include <string>
#include <string_view>

// Web addresses the user types into the music and voiceover dialogs.
class WebAddress {
public:
    WebAddress() = delete;

    // The trimmed text as an address: one that holds "http://" or begins
    // with "https://" (in any case) keeps its text with only that scheme in
    // lower case, since paths and queries may be case-sensitive; any other
    // text gets "http://" in front.
    static std::string fromTyped(std::string_view typed);
};

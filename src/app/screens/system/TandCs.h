#pragma once
#include <string>
#include <string_view>

// The terms of use: fetched anew each time they are shown, reduced to the
// small HTML subset that text fields render, and accepted with the tick.
class TandCs {
public:
    static constexpr const char* MSG_TERMS_ACCEPTED = "msg_terms_accepted";
    static constexpr int DIALOG_WIDTH = 480;
    static constexpr int DIALOG_HEIGHT = 520;
    static constexpr int SCROLL_LINES = 20;

    // The page reduced for a text field: page tags dropped, everything
    // before the first <div> dropped, headings and paragraphs turned into
    // line breaks, line ends and runs of blanks folded.
    static std::string simplify(std::string_view html);
};

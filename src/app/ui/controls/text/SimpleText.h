#pragma once
#include "app/ui/controls/text/BookText.h"

// A label in one call. A text with a closing link tag after its first
// character is HTML and takes presses (for its links); any other is plain.
class SimpleText : public BookText {
public:
    SimpleText(const std::string& text, double width, double size = 14, double margin = 0, bool multiline = false,
               uint32_t colour = 0x474747, bool embedded = false, const std::string& alignWord = "left");
};

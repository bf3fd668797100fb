#pragma once
#include <string>
#include <string_view>
#include <vector>

// Splits SVG path data into tokens: one-letter commands and numbers.
class PathParser {
public:
    struct Token {
        std::string text;
        bool numeric = false; // scanned as a number (its value may still be NaN)
        double value = 0;     // the number; NaN when the text does not read

        bool isNumber() const { return numeric && value == value; }
        bool isCommand() const { return !numeric && text.size() == 1; }
    };
    static std::vector<Token> parseSVGPath(std::string_view d);
};

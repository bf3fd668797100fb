/*
 * Maps an alignment word to its enum value by exact, case-sensitive match, so "Center" gives Left.
 */
#include "platform/text/TextFormat.h"

namespace pv {

TextAlign TextFormat::alignFromWord(const std::string& word) {
    if (word == "center" || word == "centre") return TextAlign::Center;
    if (word == "right") return TextAlign::Right;
    if (word == "justify") return TextAlign::Justify;
    return TextAlign::Left;
}

} // namespace pv

/*
 * Formats a text field through small partial formats: each setter fills in the one attribute it
 * changes and sends it through apply(). This relies on setTextFormat() leaving unset attributes as
 * they are, so a new size keeps the colour.
 */
#include "app/ui/controls/text/BookText.h"

BookText::BookText(double size, uint32_t colour, bool embedded, bool sharp) {
    setEmbedFonts(embedded);
    pv::TextFormat f;
    // Font and embedding flag must agree, so both follow the same argument.
    f.font = embedded ? EMBEDDED_FONT : DEVICE_FONT;
    f.size = size;
    f.color = colour;
    apply(f);
    if (sharp) setSharpness(-300);
}

void BookText::apply(const pv::TextFormat& f) { setTextFormat(f); }

void BookText::setInput(bool on) {
    setType(on ? pv::TextFieldType::Input : pv::TextFieldType::Dynamic);
    setSelectable(on);
}

void BookText::setSize(double points) {
    pv::TextFormat f;
    f.size = points;
    apply(f);
}

void BookText::setColour(uint32_t rgb) {
    pv::TextFormat f;
    f.color = rgb;
    apply(f);
}

void BookText::align(const std::string& word) {
    pv::TextFormat f;
    f.align = pv::TextFormat::alignFromWord(word);
    apply(f);
}

void BookText::rightMargin(double pixels) {
    pv::TextFormat f;
    f.rightMargin = pixels;
    apply(f);
}

void BookText::leftMargin(double n) {
    pv::TextFormat f;
    // For example, 25 gives a margin of 2.5 pixels.
    f.leftMargin = n / 10;
    apply(f);
}

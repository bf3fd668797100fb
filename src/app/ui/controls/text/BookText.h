#pragma once
#include "platform/text/TextField.h"

#include <cstdint>
#include <string>

// The text field of every label, title, caption and entry: one format for
// the whole text, kept for text set or typed later.
class BookText : public pv::TextField {
public:
    static constexpr const char* EMBEDDED_FONT = "EffraLight";
    static constexpr const char* DEVICE_FONT = "Arial";

    explicit BookText(double size, uint32_t colour, bool embedded = false, bool sharp = true);

    bool input() const { return type() == pv::TextFieldType::Input; }
    // True: the user can type into and select it; false: read-only, not selectable.
    void setInput(bool on);
    void setSize(double points);
    void setColour(uint32_t rgb);
    // "left", "center" or "right".
    void align(const std::string& word);
    void rightMargin(double pixels);
    // A tenth of n, in pixels.
    void leftMargin(double n);

private:
    void apply(const pv::TextFormat& f);
};

#pragma once
#include <cstdint>

// The toolkit's named colours (24-bit RGB). Screens outside the toolkit
// write their colours as literal values.
struct ColourPalette {
    ColourPalette() = delete;
    // Icon buttons: entry 0 the hover layer, entry 1 the press layer.
    static constexpr uint32_t COLOURS[2] = {0xFF5649, 0xE4382A};
    static constexpr uint32_t TEXT_BUTTON_NORMAL = 0xFF5649;
    static constexpr uint32_t TEXT_BUTTON_DOWN = 0xE4382A;
    static constexpr uint32_t BUTTON_HIGHLIGHT = 0x81BDD7;
    static constexpr uint32_t PERCENT_IN_BOT_BAR = 0x81BDD7;
    static constexpr uint32_t DIALOG_BACKGROUND = 0x000000;
    static constexpr uint32_t DIALOG_BACKING = 0xEBEBEB;
    static constexpr uint32_t FONT_TOOLBAR_TEXT = 0x474747;
    static constexpr uint32_t ERRORS = 0xD9A4A4;
    static constexpr uint32_t EDIT_CONTROL_BACKING = 0xFFFFFF;
    static constexpr uint32_t EDIT_CONTROL_BACKING_TEXT = 0x666666;
    static constexpr uint32_t EDIT_CONTROL_INPUT_TEXT = 0xFFFFFF;
    static constexpr uint32_t COMBO_VALUE_COLOUR = 0x474747;
    static constexpr uint32_t LINK_NORMAL = 0x26A8CC;
    static constexpr uint32_t LINK_HOVER = 0x007596;
    static constexpr uint32_t TOOLBAR_VERT = 0xF2F0E6;
    static constexpr uint32_t TOOLBAR_VERT_ICONS = 0x929085;
};

/*
 * Builds a palette of swatches and a hex field, and sends the colour picked or typed over the bus.
 * Each swatch gets its fill from swatchColour() and carries that value in its press handler. A
 * press goes through pick(), which writes the code into the field and then calls confirm(), the
 * same method the tick calls, so both routes read the colour back out of the field. told_ lets one
 * answer out per dialog, and it is set before the bus is told.
 */
#include "app/screens/edit/properties/SelectColour.h"

#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/regionalise/GetText.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/PowerInput.h"
#include "app/ui/defines/IconClass.h"
#include "app/utilities/SupportLog.h"
#include "platform/shell/MouseEvent.h"

#include <array>
#include <utility>

namespace {
const char* const kClassName = "screens.edit.properties::SelectColour";

const LogSource& source() {
    static const LogSource s = LogSource::ofClass(kClassName);
    return s;
}

// One pair per column: the first colour is row 0, the second is row 5, and the rows below fade the
// second towards white.
constexpr std::array<std::pair<uint32_t, uint32_t>, SelectColour::COLUMNS> kBasePairs{{
    {0x000000, 0x777777},
    {0x5A0A17, 0xB86C28},
    {0x8C172F, 0xED1C24},
    {0xF15A29, 0xECB821},
    {0xFEDE00, 0xFAF290},
    {0x5FBB46, 0xD8E370},
    {0x60BB9C, 0x479ED7},
    {0x507DBF, 0x80B6E2},
    {0x5458A6, 0x5F96CF},
    {0x4F2B83, 0xC8B8DA},
    {0xEE3483, 0xF5D1E3},
}};

// Blends each 8-bit channel on its own, so nothing carries between red, green and blue. With t
// from 0 to 1 the result stays within 0 to 255, and fractions are cut off: 0x00 to 0x77 at 0.2 is
// 23.8, stored as 23 (0x17).
uint32_t mix(uint32_t x, uint32_t y, double t) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const double a = (x >> shift) & 0xFF, b = (y >> shift) & 0xFF;
        out |= uint32_t(int(a + (b - a) * t)) << shift;
    }
    return out;
}

std::string trimmed(const std::string& s) {
    const char* blanks = " \t\r\n\f\v";
    const auto b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
} // namespace

int SelectColour::rows(bool phone) { return phone ? 9 : 10; }

// Rows 0 to 5 run from the first colour to the second in steps of 0.2. From row 6 the second fades
// to white by row / 20, or row / 10 in the grey column 0. Column 1, row 6 mixes 0xB86C28 with
// white at 0.3 and gives 0xCD9868. A column out of range or a negative row gives black.
uint32_t SelectColour::swatchColour(int column, int row, bool phone) {
    if (column < 0 || column >= COLUMNS || row < 0) return 0;
    const auto [a, b] = kBasePairs[size_t(column)];
    uint32_t colour;
    if (row <= 5)
        colour = mix(a, b, row * 2 / 10.0);
    else
        colour = mix(b, 0xFFFFFF, column == 0 ? row / 10.0 : row / 2.0 / 10.0);
    // Makes the last grey swatch pure white. Column 0 ends at row 9 on a tablet, where 119 + 136 *
    // 0.9 is cut to 241 (0xF1), and at row 8 on a phone, where 119 + 136 * 0.8 is cut to 227
    // (0xE3).
    if (colour == 0xF1F1F1 || (phone && colour == 0xE3E3E3)) colour = 0xFFFFFF;
    return colour;
}

std::string SelectColour::hexText(uint32_t colour) {
    static const char* digits = "0123456789abcdef";
    colour &= 0xFFFFFF;
    // The loop below stops at zero and would leave the text empty for black.
    if (colour == 0) return "0";
    std::string out;
    for (; colour; colour >>= 4) out.insert(out.begin(), digits[colour & 0xF]);
    return out;
}

std::optional<uint32_t> SelectColour::readHex(const std::string& text) {
    const std::string t = trimmed(text);
    // Six digits at most keep the value within 24 bits. Short codes are plain numbers, so "fff"
    // reads as 0x000FFF, which is what makes the output of hexText() read back unchanged.
    if (t.empty() || t.size() > size_t(MAX_HEX_CHARS)) return std::nullopt;
    uint32_t v = 0;
    for (char c : t) {
        if (!isHexDigit(c)) return std::nullopt;
        // Setting bit 0x20 turns an upper-case letter into its lower-case one, so 'F' and 'f' both
        // give 15; "1F" becomes 1 * 16 + 15 = 31.
        v = v * 16 + uint32_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return v;
}

SelectColour::SelectColour(std::string replyID, long long currentColour)
    : DialogBase(IconColour, true, true, DIALOG_WIDTH, DIALOG_HEIGHT, false, 20, false, true, kClassName),
      replyID_(std::move(replyID)), rows_(rows(DrawGlobals::getAndroidPhone())) {
    topText(GetText::message("selectcolour_select_colour"));
    const bool phone = DrawGlobals::getAndroidPhone();

    palette_ = pv::Sprite::create();
    for (int c = 0; c < COLUMNS; ++c)
        for (int r = 0; r < rows_; ++r) {
            const uint32_t colour = swatchColour(c, r, phone);
            auto swatch = pv::Sprite::create();
            auto& g = swatch->graphics();
            g.beginFill(colour, 1);
            g.drawRect(0, 0, SWATCH_SIDE, SWATCH_SIDE);
            g.endFill();
            swatch->setX(c * SWATCH_SIDE);
            swatch->setY(r * SWATCH_SIDE);
            swatch->setButtonMode(true);
            // The colour is captured by value because the loop variable is gone by the time of a
            // press. hex_ is created further down, but the handler reads it only when pressed.
            listeners_ += swatch->addEventListener(pv::MouseEvent::MOUSE_DOWN, [this, colour](pv::Event&) {
                pick(colour);
            });
            palette_->addChild(swatch);
            swatches_.push_back(swatch);
        }
    addContentChild(palette_);

    std::string shown;
    if (currentColour != -1) shown = hexText(uint32_t(currentColour & 0xFFFFFF));
    hex_ = std::make_shared<PowerInput>(GetText::message("selectcolour_hex_code"), shown);
    hex_->setMaxChars(MAX_HEX_CHARS);
    // Typing again leaves the error state of a code that did not read.
    listeners_ += hex_->addEventListener(pv::Event::CHANGE, [this](pv::Event&) { hex_->setError(false); });
    if (phone) {
        hex_->setWidth(110);
        hex_->setAlpha(0.75);
        hex_->setX(5);
        hex_->setY(1);
        toolbarBottom->addChild(hex_);
    } else {
        hex_->setY(rows_ * SWATCH_SIDE + 15);
        addContentChild(hex_);
    }

    addCross();
    addTick([this](pv::MouseEvent*) { confirm(); });
}

void SelectColour::pick(uint32_t colour) {
    if (told_ || hiding()) return;
    hex_->setText(hexText(colour));
    confirm();
}

void SelectColour::confirm() {
    // Once a colour is told or the dialog is hiding, further presses and ticks do nothing.
    if (told_ || hiding()) return;
    const std::string typed = hex_->text();
    if (trimmed(typed).empty()) return;
    const auto colour = readHex(typed);
    if (!colour) {
        hex_->setError(true);
        return;
    }
    told_ = true;
    SupportLog::report(source(), "colour " + hexText(*colour) + " told as " + replyID_, 1);
    // The value goes out as an int because the receiver casts the bus data to exactly that type;
    // an unsigned value would not match in SelectPaperOptions.
    VantrelBus::tell(replyID_, int(*colour));
    hide();
}

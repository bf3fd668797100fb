#pragma once
#include "app/ui/dialogs/DialogBase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PowerInput;
namespace pv {
class Sprite;
}

// The one colour dialog: a fixed palette and a hexadecimal code field. It
// returns nothing: the chosen colour is told on the bus under the opener's
// reply id as a 24-bit RGB integer, and the dialog hides.
class SelectColour : public DialogBase {
public:
    static constexpr double DIALOG_WIDTH = 370;
    static constexpr double DIALOG_HEIGHT = 495;
    static constexpr int COLUMNS = 11;
    static constexpr double SWATCH_SIDE = 30;
    static constexpr int MAX_HEX_CHARS = 6;

    // currentColour: -1 for none (an empty field); any other value outside
    // 0..0xFFFFFF shows its low 24 bits.
    explicit SelectColour(std::string replyID, long long currentColour = -1);

    // 10 on a tablet, 9 on a phone.
    static int rows(bool phone);
    // The palette colour of a column and row.
    static uint32_t swatchColour(int column, int row, bool phone);
    // Lower-case hexadecimal without leading zeros: 255 gives "ff", 0 "0".
    static std::string hexText(uint32_t colour);
    // One to six hexadecimal digits of either case, blanks around them
    // trimmed; anything else reads as nothing.
    static std::optional<uint32_t> readHex(const std::string& text);

    // A swatch press: the field shows the colour and the choice is made.
    void pick(uint32_t colour);
    // The tick: nothing for an empty field, the error state for a code that
    // does not read, else the colour is told and the dialog hides.
    void confirm();

    const std::string& replyID() const { return replyID_; }
    PowerInput& hexField() const { return *hex_; }
    // Row by row within each column: swatches()[column * rows + row].
    const std::vector<std::shared_ptr<pv::Sprite>>& swatches() const { return swatches_; }
    pv::Sprite& palette() const { return *palette_; }
    int rowCount() const { return rows_; }

private:
    std::string replyID_;
    int rows_;
    std::shared_ptr<pv::Sprite> palette_;
    std::vector<std::shared_ptr<pv::Sprite>> swatches_;
    std::shared_ptr<PowerInput> hex_;
    pv::Connections listeners_;
    bool told_ = false;
};

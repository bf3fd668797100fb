#pragma once
#include "app/ui/controls/ControlBase.h"
#include "platform/core/Connection.h"

#include <cstdint>
#include <memory>
#include <string>

class BookText;
namespace pv {
class Sprite;
}

// A colour swatch with an optional label. A press only dispatches the change
// event: the owner asks for a colour and writes it back.
class ColourPickerControl : public ControlBase {
public:
    explicit ColourPickerControl(uint32_t colour, double width = 30, const std::string& labelText = "",
                                 double labelSize = 14);

    uint32_t value() const { return colour_; }
    void setValue(uint32_t colour);

    const pv::Sprite& swatch() const { return *swatch_; }
    const BookText* label() const { return label_.get(); }

private:
    uint32_t colour_;
    std::shared_ptr<pv::Sprite> swatch_;
    std::shared_ptr<BookText> label_;
    pv::Connection press_;
};

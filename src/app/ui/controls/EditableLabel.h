#pragma once
#include "app/ui/controls/ControlBase.h"

#include <memory>
#include <string>

class BookText;
namespace pv {
class Sprite;
}

// The white label strip of a list picker: a grey hint on a white box one
// control row high per row. Only the form without editing is built, so the
// hint always shows and there is no entry field.
class EditableLabel : public ControlBase {
public:
    EditableLabel(std::string hintText, std::string text, double width, int rows = 1, bool editable = true);

    bool editable() const { return false; }
    const BookText& hint() const { return *hint_; }
    const pv::Sprite& box() const { return *box_; }

private:
    std::shared_ptr<pv::Sprite> box_;
    std::shared_ptr<BookText> hint_;
};

#pragma once
#include "app/ui/controls/ControlBase.h"
#include "platform/core/Connection.h"

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class BookText;
class EditableLabel;
namespace pv {
class DisplayObject;
class Sprite;
}

// One choice of a list picker: a text or a number. Items are equal only
// when both type and value are.
using ComboItem = std::variant<std::string, double>;

// A list picker stepped with minus and plus arrows, the chosen item shown
// between them (as text, or as the picture of a render function) and an
// optional grey label strip to the right. Every write of the index, the
// value or the title-case flag dispatches the change event, as does every
// arrow press.
class ComboBoxControl : public ControlBase {
public:
    using RenderFunction = std::function<std::shared_ptr<pv::DisplayObject>(const ComboItem& item, double width)>;

    ComboBoxControl(std::vector<ComboItem> choices, const std::string& labelText, double controlWidth,
                    const ComboItem& initialValue = std::string(), double labelWidth = -1,
                    RenderFunction render = {}, std::string suffix = "");

    // Replacing it neither redraws nor moves the selection.
    std::vector<ComboItem> dataProvider;

    int selectedIndex() const { return index_; }
    // At or past the end: 0; below 0: the last index. Redraws, then dispatches.
    void setSelectedIndex(int index);
    // The selected item (an empty text while the list is empty).
    ComboItem value() const;
    // The first item equal to v, or else the last item.
    void setValue(const ComboItem& v);
    bool showTitleCase() const { return titleCase_; }
    void setShowTitleCase(bool on);
    void updateDisplayImage(std::shared_ptr<pv::DisplayObject> picture);

    double width() const override { return controlWidth_; }
    double height() const override { return CONTROL_HEIGHT; }
    // Stores the width; without a label the plus arrow moves to its end.
    void setWidth(double w) override;

    static std::string textOf(const ComboItem& item);

    double valueWidth() const { return valueWidth_; }
    const BookClip& minusArrow() const { return *minus_; }
    const BookClip& plusArrow() const { return *plus_; }
    const pv::Sprite& holder() const { return *holder_; }
    // Null with a render function.
    const BookText* valueText() const { return text_.get(); }
    // Null without a label.
    const EditableLabel* label() const { return label_.get(); }

private:
    int indexOf(const ComboItem& v) const;
    void redraw();

    std::string suffix_;
    RenderFunction render_;
    bool titleCase_ = false;
    bool hasLabel_;
    int index_ = 0;
    double controlWidth_;
    double valueWidth_ = 60;
    std::shared_ptr<BookClip> minus_, plus_;
    std::shared_ptr<pv::Sprite> holder_;
    std::shared_ptr<BookText> text_;
    std::shared_ptr<EditableLabel> label_;
    pv::Connections listeners_;
};

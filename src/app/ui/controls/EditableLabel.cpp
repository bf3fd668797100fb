/*
 * Builds a fixed label: a backing box with a hint text on top that ignores the pointer. The text
 * and editable arguments have no effect.
 */
#include "app/ui/controls/EditableLabel.h"

#include "app/ui/controls/text/BookText.h"
#include "app/ui/defines/ColourPalette.h"
#include "app/ui/utilities/ImageFunctions.h"

#include <algorithm>
#include <cmath>

EditableLabel::EditableLabel(std::string hintText, std::string /*text*/, double width, int rows, bool /*editable*/) {
    if (!std::isfinite(width) || width < 0) width = 0;
    // Zero or negative rows count as one; three rows make a box 90 high.
    rows = std::max(1, rows);
    box_ = ImageFunctions::createSpriteBox(width, CONTROL_HEIGHT * rows, ColourPalette::EDIT_CONTROL_BACKING);
    addChild(box_);
    hint_ = std::make_shared<BookText>(14, ColourPalette::EDIT_CONTROL_BACKING_TEXT);
    hint_->setAutoSize(pv::TextFieldAutoSize::Left);
    hint_->setSelectable(false);
    hint_->setMouseEnabled(false);
    hint_->setY(5);
    hint_->setText(hintText);
    addChild(hint_);
}

/*
 * Passes text, length limit, password display and focus on to a text field it shares with its
 * owner. The field is used without a check, so it must not be null.
 */
#include "app/ui/controls/text/DeviceText.h"

#include "platform/shell/InputDispatcher.h"
#include "platform/text/TextField.h"

DeviceText::DeviceText(std::shared_ptr<pv::TextField> field, std::string returnKeyLabel, std::string softKeyboardType)
    : field_(std::move(field)), returnKeyLabel_(std::move(returnKeyLabel)),
      softKeyboardType_(std::move(softKeyboardType)) {}

std::string DeviceText::text() const { return field_->text(); }
void DeviceText::setText(const std::string& t) { field_->setText(t); }
void DeviceText::setMaxChars(int n) { field_->setMaxChars(n); }
void DeviceText::setDisplayAsPassword(bool on) { field_->setDisplayAsPassword(on); }

void DeviceText::setFocus() {
    field_->requestSoftKeyboard();
    // The input dispatcher takes the focus change where the field has one; the field's own
    // setFocus() is the fallback.
    if (auto* input = pv::InputDispatcher::of(*field_))
        input->setFocus(field_.get());
    else
        field_->setFocus();
}

#pragma once
#include <memory>
#include <string>

namespace pv {
class TextField;
}

// The one way a text input reaches its platform text field. The
// return-key label and keyboard type are hints that a desktop field
// does not take; they are kept only.
class DeviceText {
public:
    DeviceText(std::shared_ptr<pv::TextField> field, std::string returnKeyLabel = "default",
               std::string softKeyboardType = "default");

    std::string text() const;
    void setText(const std::string& t);
    void setMaxChars(int n);
    void setDisplayAsPassword(bool on);
    pv::TextField* focusControl() const { return field_.get(); }
    // Asks for the soft keyboard (none on a desktop), then takes the keyboard focus.
    void setFocus();

    const std::string& returnKeyLabel() const { return returnKeyLabel_; }
    const std::string& softKeyboardType() const { return softKeyboardType_; }

private:
    std::shared_ptr<pv::TextField> field_;
    std::string returnKeyLabel_, softKeyboardType_;
};

#pragma once
#include "app/bus/VantrelBus.h"
#include "app/ui/dialogs/DialogBase.h"

#include <memory>
#include <string>

class ElementProperties;
class PowerInput;
class SelectColour;

// The text of a handwriting element and its colour: a new element for the
// edit screen (add mode), or the properties dialog's working copy changed
// in place (replace mode, which only the tick closes).
class AddEditText : public DialogBase {
public:
    // The edit screen's id for a new element record.
    static constexpr const char* MSG_ADD_ELEMENT_TO_MAINCANVAS = "msg_add_element_to_maincanvas";
    static constexpr const char* MSG_TEXT_UPDATED = "msg_text_updated";
    static constexpr const char* MSG_NEW_FONT_COLOUR_SELECTED = "msg_new_font_colour_selected";
    static constexpr double DIALOG_WIDTH = 340;
    static constexpr double DIALOG_HEIGHT = 410;

    explicit AddEditText(std::shared_ptr<ElementProperties> record = nullptr);
    ~AddEditText() override;

    const bool addMode;
    const std::shared_ptr<ElementProperties> ep;

    void saveText();
    void openColour();
    void alignControls() override;

    // The font name a dialog settles on for a requested name.
    static std::string settleFontName(std::string requested);
    // Blanks, tabs and line breaks (codes 32 and below) off both ends.
    static std::string trimmed(const std::string& text);

    // Test access.
    const std::string& fontName() const { return fontName_; }
    PowerInput& editText() const { return *editText_; }
    SelectColour* colourPicker() const { return colour_.get(); }

protected:
    void destroyThis() override;

private:
    std::string fontName_;
    std::shared_ptr<PowerInput> editText_;
    std::shared_ptr<SelectColour> colour_;
    BusFunction onColour_;
};

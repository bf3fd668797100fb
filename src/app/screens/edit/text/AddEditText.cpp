/*
 * Edits the words, font and colour of one text element, either a fresh record or one handed in. A
 * picked colour arrives over the bus and changes the record at once, while the words and the font
 * reach it only in saveText(), which the tick runs. saveText() then tells the record under one of
 * two ids, chosen by the mode, and hides the dialog.
 */
#include "app/screens/edit/text/AddEditText.h"

#include "app/dataStore/GoogleLog.h"
#include "app/drawing/ElementProperties.h"
#include "app/fontTools/PNFont.h"
#include "app/regionalise/GetText.h"
#include "app/screens/edit/properties/SelectColour.h"
#include "app/ui/align/Alignment.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/text/PowerInput.h"

namespace {
const char* const kClassName = "screens.edit.text::AddEditText";
}

std::string AddEditText::trimmed(const std::string& text) {
    // The casts below keep bytes of 128 and above, as in UTF-8 text, from counting as negative and
    // being cut. Text of blanks alone ends with b equal to e and gives an empty string.
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
    return text.substr(b, e - b);
}

// Tries the requested name, then the last used font's, then "BASIC", and checks the outcome
// against the loaded fonts. A name that none of them bears gives way to the first font's; with no
// fonts loaded the answer is "Block", whatever was asked.
std::string AddEditText::settleFontName(std::string name) {
    if (name.empty() && PNFont::lastUsedFont) name = PNFont::lastUsedFont->fontName;
    if (name.empty() || name == "null" || name == "NULL") name = "BASIC";
    if (PNFont::fonts.empty()) return "Block";
    for (const auto& f : PNFont::fonts)
        if (f && f->fontName == name) return name;
    return PNFont::fonts.front() ? PNFont::fonts.front()->fontName : name;
}

// addMode is declared before ep and so is set first, while record still holds its pointer. With
// the order reversed, the move would empty record and replace mode would look like add mode.
AddEditText::AddEditText(std::shared_ptr<ElementProperties> record)
    : DialogBase(IconText, true, true, DIALOG_WIDTH, DIALOG_HEIGHT, false, 20, false, true, kClassName),
      addMode(record == nullptr),
      ep(record ? std::move(record) : std::make_shared<ElementProperties>(ElementProperties::TYPE_TEXT)) {
    topText(GetText::message(addMode ? "addedittext_add_text" : "addedittext_replace_text"));
    std::string requested;
    if (!addMode) {
        if (auto f = ep->font()) requested = f->fontName;
    }
    fontName_ = settleFontName(requested);

    editText_ = std::make_shared<PowerInput>(GetText::message("addedittext_your_message"), ep->drawingText());
    editText_->setLines(10);
    addContentChild(editText_, Alignment::ALIGN_FULL);

    std::weak_ptr<const void> life = lifeToken();
    onColour_ = VantrelBus::fn([this, life](const BusData& d) {
        if (life.expired()) return;
        // A payload that is not an int gives a null pointer and is ignored. The mask keeps the low
        // 24 bits: 0xFF336699 becomes 0x336699.
        if (auto* c = std::any_cast<int>(&d)) ep->setTextColour(*c & 0xFFFFFF);
    });
    VantrelBus::listen(MSG_NEW_FONT_COLOUR_SELECTED, onColour_);

    addBottomButton(std::make_shared<BookButton>(IconColour, true, [this](pv::MouseEvent*) { openColour(); }, false, -1,
                                                 "buttonhint_addedittext_colour"),
                    "align_left");
    if (addMode) addCross();
    addTick([this](pv::MouseEvent*) { saveText(); }, false);
}

AddEditText::~AddEditText() { VantrelBus::forget(MSG_NEW_FONT_COLOUR_SELECTED, onColour_); }

void AddEditText::alignControls() {
    DialogBase::alignControls();
    if (colour_) {
        colour_->setWidth(width());
        colour_->setHeight(height());
    }
}

void AddEditText::openColour() {
    if (hiding()) return;
    // A picker still on show is kept; one that is hiding or has no parent is replaced by a new
    // one.
    if (colour_ && !colour_->hiding() && colour_->parent()) return;
    colour_ = std::make_shared<SelectColour>(MSG_NEW_FONT_COLOUR_SELECTED, ep->textColour());
    addChild(colour_);
    colour_->setWidth(width());
    colour_->setHeight(height());
}

void AddEditText::saveText() {
    if (hiding()) return;
    const std::string text = trimmed(editText_->text());
    // Blank text leaves the dialog open, with nothing written to the record and nothing told.
    if (text.empty()) return;
    auto font = PNFont::getFontByName(fontName_);
    ep->setFont(font);
    ep->setDrawingText(text);
    // The next dialog opened without a font name starts from this one, through settleFontName().
    if (font) PNFont::lastUsedFont = font;
    // The user's words stay on the device: analytics learn only their length.
    const std::string label = std::to_string(text.size());
    if (addMode) {
        GoogleLog::logEvent("text", "added", label, 1);
        VantrelBus::tell(MSG_ADD_ELEMENT_TO_MAINCANVAS, ep);
    } else {
        GoogleLog::logEvent("text", "updated", label, 1);
        VantrelBus::tell(MSG_TEXT_UPDATED, ep);
    }
    hide();
}

void AddEditText::destroyThis() {
    VantrelBus::forget(MSG_NEW_FONT_COLOUR_SELECTED, onColour_);
    DialogBase::destroyThis();
}

#pragma once
#include "app/bus/VantrelBus.h"
#include "app/drawing/DrawOptions.h"
#include "app/ui/dialogs/DialogBase.h"
#include "platform/core/Connection.h"

#include <array>
#include <memory>

class BookButton;
class ComboBoxControl;
class ScrollGrid;
class ScrollGridItem;
namespace pv {
class Bitmap;
class Sprite;
}

// The project's paper: one of nine textures, the paper colour and a
// vignette, chosen on a clone of the options; a texture tap or the tick
// tells the clone as "msg_options_changed", the cross forgets it.
class SelectPaperOptions : public DialogBase {
public:
    static constexpr double DIALOG_WIDTH = 500;
    static constexpr double DIALOG_HEIGHT = 410;
    static constexpr int SAMPLE_WIDTH = 142;
    static constexpr int SAMPLE_HEIGHT = 80;
    static constexpr int STYLES = 9;

    static constexpr const char* MSG_OPTIONS_CHANGED = "msg_options_changed";
    static constexpr const char* MSG_PAPER_COLOUR_SELECTED = "msg_paper_colour_selected";

    explicit SelectPaperOptions(const DrawOptions& options);
    ~SelectPaperOptions() override;

    // The vignette list's value goes into the clone, the clone is told and
    // the dialog hides.
    void save();

    // Test access.
    const DrawOptions& clone() const { return clone_; }
    ScrollGrid& grid() const { return *grid_; }
    ComboBoxControl& vignetteList() const { return *vignette_; }
    BookButton& colourButton() const { return *colour_; }
    // The holder of a style's sample (its background is the paper colour).
    pv::Sprite& sample(int style) const { return *samples_[size_t(style)]; }
    pv::Bitmap& sampleTexture(int style) const { return *textures_[size_t(style)]; }
    uint32_t sampleColour() const { return sampleColour_; }

protected:
    void destroyThis() override;

private:
    void textureTapped(ScrollGridItem& item);
    void colourChosen(int colour);
    void paintSamples();
    void stopListening();

    DrawOptions clone_;
    std::shared_ptr<ScrollGrid> grid_;
    std::shared_ptr<ComboBoxControl> vignette_;
    std::shared_ptr<BookButton> colour_;
    std::array<std::shared_ptr<pv::Sprite>, STYLES> samples_;
    std::array<std::shared_ptr<pv::Bitmap>, STYLES> textures_;
    uint32_t sampleColour_ = 0xFFFFFF;
    BusFunction colourListener_;
    bool saved_ = false;
};

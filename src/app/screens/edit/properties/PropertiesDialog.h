#pragma once
#include "app/bus/VantrelBus.h"
#include "app/ui/dialogs/DialogBase.h"
#include "platform/core/Connection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class BookButton;
class BookText;
class ColourPickerControl;
class ComboBoxControl;
class CustomHand;
class DrawCanvas;
class DrawMoveMorphControl;
class EasyDrawImage;
class ElementProperties;
class SpinnerControl;
class TickboxControl;
class TotalTimeControl;
namespace pv {
class Sprite;
}

// The dialog in which one element of the project is edited: its entrance,
// look, times and hand; it also replaces its content and deletes it. It
// works on a clone of the record with a live preview; the tick tells the
// clone as "msg_replace_properties", the cross forgets it.
class PropertiesDialog : public DialogBase {
public:
    static constexpr double DIALOG_WIDTH = 564;
    static constexpr double DIALOG_HEIGHT = 460;
    static constexpr double PREVIEW_SIZE = 210;
    static constexpr double REFRESH_DELAY_MS = 250;

    static constexpr const char* MSG_REPLACE_PROPERTIES = "msg_replace_properties";
    static constexpr const char* MSG_GOT_NEW_HAND_FOR_ELEMENT = "msg_got_new_hand_for_element";
    static constexpr const char* MSG_PICK_NEW_CUSTOM_HAND = "msg_pick_new_custom_hand";
    static constexpr const char* MSG_PROPERTIES_COLOUR_SELECTED = "msg_properties_colour_selected";
    // Heard from the text dialog and the image picker, told to the edit screen.
    static constexpr const char* MSG_TEXT_UPDATED = "msg_text_updated";
    static constexpr const char* MSG_IMAGE_SVG_BYTES_REPLACE = "msg_image_svg_bytes_replace";
    static constexpr const char* MSG_IMAGE_GIF_BYTES_REPLACE = "msg_image_gif_bytes_replace";
    static constexpr const char* MSG_DELETE_ELEMENT_FROM_MAINCANVAS = "msg_delete_element_from_maincanvas";

    // How the dialog opens the pickers: the image picker in replace mode,
    // the text dialog, the hand picker and the current-hand dialog, each
    // full size on the display root (tests put their own in). An empty one
    // opens nothing.
    struct Pickers {
        // The image picker in replace mode; it answers on the bus.
        std::function<void()> browseImagesReplace;
        // The text dialog on the clone itself; it answers "msg_text_updated".
        std::function<void(std::shared_ptr<ElementProperties>)> editText;
        // The hand picker with its reply id and the move-in flag.
        std::function<void(const std::string& replyID, bool moveIn)> selectHand;
        // The current-hand dialog on the installed hand found for the element.
        std::function<void(std::shared_ptr<CustomHand>)> currentHand;
    };
    static Pickers& pickers();
    static Pickers defaultPickers();

    // record: the element's own record, never changed; canvas: the edit
    // screen's canvas, read only.
    PropertiesDialog(const std::shared_ptr<ElementProperties>& record, DrawCanvas* canvas);
    ~PropertiesDialog() override;

    void hide(bool animated = true) override;

    // The element's start on the timeline: the three times of every element
    // before the first with the clone's id (all of them when none has it).
    static double startTimeOf(const ElementProperties& record, const DrawCanvas* canvas);
    // Whether the clone's morph source names a drawing or GIF before it.
    bool morphSourceValid() const;

    // Test access.
    const std::shared_ptr<ElementProperties>& clone() const { return clone_; }
    EasyDrawImage& preview() const { return *preview_; }
    pv::Sprite& previewBox() const { return *previewBox_; }
    pv::Sprite& playButton() const { return *play_; }
    ColourPickerControl& swatch() const { return *swatch_; }
    DrawMoveMorphControl& styleControl() const { return *style_; }
    TotalTimeControl& timing() const { return *timing_; }
    BookText* gifSummary() const { return gifSummary_.get(); }
    TickboxControl* keepRunningTick() const { return keepRunning_.get(); }
    ComboBoxControl* loopList() const { return loopList_.get(); }
    ComboBoxControl* blendList() const { return blendList_.get(); }
    TickboxControl* backwardsTick() const { return backwards_.get(); }
    SpinnerControl* spacingSpinner() const { return spacing_.get(); }
    ComboBoxControl* brushList() const { return brushList_.get(); }
    ComboBoxControl* effectList() const { return effectList_.get(); }
    SpinnerControl& opacitySpinner() const { return *opacity_; }
    SpinnerControl& rotationSpinner() const { return *rotation_; }
    BookButton* flipButton() const { return flip_.get(); }
    BookButton* alignButton() const { return align_.get(); }
    BookButton& replaceButton() const { return *replace_; }
    // Null for a GIF.
    BookButton* handButton() const;
    BookButton& deleteButton() const { return *delete_; }
    bool refreshPending() const { return refreshTimer_ != 0; }
    // How many times the preview was given the clone after opening.
    int previewRefreshes() const { return refreshes_; }
    double startTime() const { return startMs_; }

private:
    void buildKindControls();
    void clearKindControls();
    void scheduleRefresh();
    void cancelRefresh();
    void updateSwatchVisibility();
    void colourEffectChanged();
    void newColour(int colour);
    void newHand(const std::shared_ptr<CustomHand>& hand);
    void openHandPicker();
    void handPressed();
    void replacePressed();
    void replaceWithSVG(const std::vector<uint8_t>& bytes);
    void replaceWithGIF(const std::vector<uint8_t>& bytes);
    void replaceFailed(const std::string& why);
    void textUpdated(const std::shared_ptr<ElementProperties>& record);
    void deletePressed();
    void tickPressed();
    void lightHandButton();
    void listen(const char* id, std::function<void(const BusData&)> fn);

    std::shared_ptr<ElementProperties> clone_;
    DrawCanvas* canvas_;
    double startMs_ = 0;
    std::string projectHandMD5_;
    std::shared_ptr<pv::Sprite> previewBox_, play_, kindHolder_;
    std::shared_ptr<EasyDrawImage> preview_;
    std::shared_ptr<ColourPickerControl> swatch_;
    std::shared_ptr<DrawMoveMorphControl> style_;
    std::shared_ptr<TotalTimeControl> timing_;
    std::shared_ptr<BookText> gifSummary_;
    std::shared_ptr<TickboxControl> keepRunning_, backwards_;
    std::shared_ptr<ComboBoxControl> loopList_, blendList_, brushList_, effectList_;
    std::shared_ptr<SpinnerControl> spacing_, opacity_, rotation_;
    std::shared_ptr<BookButton> flip_, align_, replace_, hand_, delete_;
    std::vector<std::pair<std::string, BusFunction>> busListeners_;
    pv::Connections kindListeners_;
    pv::Connections listeners_;
    uint32_t refreshTimer_ = 0;
    int refreshes_ = 0;
};

#pragma once
#include "app/bus/VantrelBusListener.h"
#include "app/ui/align/ContainerBase.h"
#include "platform/core/Connection.h"

#include <cstdint>
#include <memory>

class BookButton;
class BookButtonSwitch;
class BookText;
class DrawImage;
class ElementProperties;
class SpinnerControl;
namespace pv {
class Sprite;
}

// The quick properties panel that stands in the element strip in place of
// the selected element's tile: where the element starts and ends, its
// picture, entrance style and draw time, with hide/show, the properties
// dialog, play from here and, by a tap on the picture, zoom to it.
//
// Bus payloads: "msg_play_from_here" a std::shared_ptr<DrawImage>;
// "msg_quickelement_visible_change" a bool (visible now);
// "msg_show_properties_dialog" and "msg_replace_properties" a
// std::shared_ptr<ElementProperties>.
class PopupProperties : public ContainerBase {
public:
    static constexpr const char* MSG_PLAY_FROM_HERE = "msg_play_from_here";
    static constexpr const char* MSG_QUICKELEMENT_VISIBLE_CHANGE = "msg_quickelement_visible_change";
    static constexpr const char* MSG_SHOW_PROPERTIES_DIALOG = "msg_show_properties_dialog";
    static constexpr const char* MSG_REPLACE_PROPERTIES = "msg_replace_properties";
    static constexpr const char* ZOOM_TO_SELECTED = "zoom_to_selected";
    static constexpr double OPEN_WIDTH = 195 + 26;
    static constexpr double HEIGHT = 114;
    static constexpr uint32_t POP_BACK = 0xCDD5D8;
    static constexpr uint32_t POP_CONTENT = 0xA7C9D8;
    static constexpr uint32_t POP_COLOUR = 0;
    static constexpr uint32_t LABEL_COLOUR = 0x474747;
    static constexpr double RETRY_MS = 100;

    PopupProperties();
    ~PopupProperties() override;

    void show(std::shared_ptr<ElementProperties> record, double startMs);
    void update();
    void quickHideShowElement(bool visible);
    void hide();

    const std::shared_ptr<ElementProperties>& record() const { return record_; }
    double startMs() const { return start_; }
    // The element of the record shown, null when it has none any more.
    DrawImage* element() const;
    bool listening() const { return listening_; }
    bool retryPending() const { return retry_ != 0; }

    BookText& startLabel() { return *startLabel_; }
    BookText& endLabel() { return *endLabel_; }
    BookText& styleName() { return *styleName_; }
    SpinnerControl& spinner() { return *spinner_; }
    BookButtonSwitch& eye() { return *eye_; }
    BookButton& propertiesButton() { return *propertiesButton_; }
    BookButton& playButton() { return *playButton_; }
    pv::Sprite& well() { return *well_; }
    // The colour picture in the well, or null.
    pv::DisplayObject* wellPicture() const;

    double width() const override { return OPEN_WIDTH; }
    double height() const override { return HEIGHT; }

private:
    void take(std::shared_ptr<ElementProperties> record);
    void timings();
    void picture();
    void cancelRetry();
    void eyePressed();

    std::shared_ptr<ElementProperties> record_;
    std::weak_ptr<pv::DisplayObject> element_;
    double start_ = 0;
    bool listening_ = false;
    uint32_t retry_ = 0;

    std::shared_ptr<BookText> startLabel_, endLabel_, styleName_;
    std::shared_ptr<pv::Sprite> well_, column_;
    std::shared_ptr<BookButtonSwitch> eye_;
    std::shared_ptr<BookButton> propertiesButton_, playButton_;
    std::shared_ptr<SpinnerControl> spinner_;
    BusFunction onReplace_, onVisible_;
    pv::Connections listeners_;
};

#pragma once
#include "app/ui/controls/ControlBase.h"
#include "app/ui/defines/IconClass.h"
#include "platform/core/Connection.h"

#include <memory>
#include <string>

namespace pv {
class Sprite;
}

// The square icon button: highlight, hover and press layers under a picture
// of its icon taken once. Acts when the pointer goes down on it.
class BookButton : public ControlBase {
public:
    static constexpr double SIDE = 50;
    static constexpr double SMALL_SIDE = 38;

    explicit BookButton(IconClass iconClass, bool allowInteraction = true, PressFunction funcOnClick = {},
                        bool small = false, int iconColour = -1, std::string hintMessageID = "");

    // The instance of the icon the button was built with (null without one).
    std::shared_ptr<BookClip> icon;
    const IconClass& iconClass() const { return iconClass_; }
    const std::string& hintMessageID() const { return hint_; }

    bool highlight() const;
    void setHighlight(bool on);
    void setObvious(bool on);
    void setAllowInteraction(bool on);
    void setPressFunction(PressFunction fn) { press_ = std::move(fn); }

    double side() const { return side_; }
    // Test access to the layers' opacities.
    double hoverAlpha() const;
    double pressAlpha() const;
    double highlightAlpha() const;

private:
    void showLayer(pv::Sprite* layer);
    void fade(pv::Sprite* layer, double to, double seconds);

    IconClass iconClass_;
    std::string hint_;
    PressFunction press_;
    double side_;
    bool obvious_ = false;
    bool highlighted_ = false;
    std::shared_ptr<pv::Sprite> highlightLayer_, hoverLayer_, pressLayer_;
    pv::Connections listeners_;
};

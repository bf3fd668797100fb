/*
 * Stacks the circle artwork, an optional icon and an optional caption, and runs the press function
 * on mouse down. Icon and caption ignore the mouse, so presses go to the button beneath them.
 */
#include "app/ui/controls/CircleButton.h"

#include "app/ui/controls/text/SimpleText.h"
#include "platform/shell/MouseEvent.h"

#include <algorithm>
#include <cctype>

CircleButton::CircleButton(const std::string& caption, PressFunction funcOnClick, IconClass iconClass)
    : press_(std::move(funcOnClick)) {
    addChild(AssetCircleButton.create());
    if (iconClass) {
        auto icon = iconClass.create();
        // The qualified call bypasses any width override in the icon's class and uses the base
        // measurement; 40 wide gives x = 30.
        icon->setX(50 - icon->pv::DisplayObject::width() / 2);
        icon->setY(50 - icon->pv::DisplayObject::height() / 2);
        icon->setMouseEnabled(false);
        addChild(icon);
    }
    if (!caption.empty()) {
        std::string upper = caption;
        // Taking unsigned char matters, since toupper is undefined for negative char values.
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        auto text = std::make_shared<SimpleText>(upper, 100, 16, 0, false, 0x474747, true, "center");
        text->setY(43);
        text->setMouseEnabled(false);
        addChild(text);
    }
    setButtonMode(true);
    listeners_ += addEventListener(pv::MouseEvent::MOUSE_DOWN, [this](pv::Event& e) {
        runPress(press_, dynamic_cast<pv::MouseEvent*>(&e), "ui.controls::CircleButton");
    });
}

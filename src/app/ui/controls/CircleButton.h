#pragma once
#include "app/ui/controls/ControlBase.h"
#include "app/ui/defines/IconClass.h"
#include "platform/core/Connection.h"

// A large circular button (100 x 100) with an icon and/or a caption.
class CircleButton : public ControlBase {
public:
    explicit CircleButton(const std::string& caption, PressFunction funcOnClick = {}, IconClass iconClass = {});

    double width() const override { return 100; }
    double height() const override { return 100; }
    void setWidth(double) override {}
    void setHeight(double) override {}

private:
    PressFunction press_;
    pv::Connections listeners_;
};

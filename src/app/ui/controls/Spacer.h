#pragma once
#include "app/ui/controls/ControlBase.h"

// A gap in a bar: one box, transparent when the colour is negative.
class Spacer : public ControlBase {
public:
    explicit Spacer(double width = 25, double height = 50, int colour = -1);
};

#pragma once
#include "app/ui/defines/IconClass.h"
#include "platform/display/Sprite.h"

// One dot of the page bar, or one of its arrows.
class GridPageCircle : public pv::Sprite {
public:
    explicit GridPageCircle(int pageNumber, const IconClass& picture = AssetScrollPageCircle);

    int pageNumber;
    const IconClass& picture() const { return picture_; }

private:
    IconClass picture_;
};

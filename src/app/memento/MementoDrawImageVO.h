#pragma once
#include <cstdint>

// One element's entry of an undo record: where it stood and how it was scaled and turned.
struct MementoDrawImageVO {
    uint32_t elementID = 0;
    double objX = 0;
    double objY = 0;
    double objScaleX = 1;
    double objScaleY = 1;
    double objRotation = 0;
    bool operator==(const MementoDrawImageVO&) const = default;
};

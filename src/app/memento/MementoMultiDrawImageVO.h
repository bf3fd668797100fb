#pragma once
#include "app/memento/MementoDrawImageVO.h"

#include <vector>

// The entries of several elements changed together.
struct MementoMultiDrawImageVO {
    std::vector<MementoDrawImageVO> list;
    bool operator==(const MementoMultiDrawImageVO&) const = default;
};

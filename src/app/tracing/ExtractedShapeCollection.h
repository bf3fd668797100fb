#pragma once
#include <vector>

#include "app/tracing/RegionBitmap.h"

// The regions of one mask: those of the mask itself, then those of its
// complement (holes, and the outside where it is kept).
class ExtractedShapeCollection {
public:
    std::vector<RegionBitmap> shapes;
    std::vector<RegionBitmap> negative_shapes;

    // A new list: shapes, then negative_shapes.
    std::vector<RegionBitmap> all_shapes() const;
    void addShape(RegionBitmap shape);
};

/*
 * Gathers region bitmaps and joins both lists into a new one, so adding to or reordering the
 * result leaves the collection as it was.
 */
#include "app/tracing/ExtractedShapeCollection.h"

#include <utility>

std::vector<RegionBitmap> ExtractedShapeCollection::all_shapes() const {
    std::vector<RegionBitmap> all;
    all.reserve(shapes.size() + negative_shapes.size());
    all.insert(all.end(), shapes.begin(), shapes.end());
    all.insert(all.end(), negative_shapes.begin(), negative_shapes.end());
    return all;
}

void ExtractedShapeCollection::addShape(RegionBitmap shape) {
    shapes.push_back(std::move(shape));
}

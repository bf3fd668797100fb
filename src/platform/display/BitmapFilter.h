#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace pv {

// How far a filter's output reaches beyond its input, in output pixels.
struct FilterInsets {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// A pixel filter. Sizes are in output pixels: a filter drawn through a
// scaling matrix keeps its size. Filters never change width/height.
class BitmapFilter {
public:
    virtual ~BitmapFilter() = default;
    virtual std::unique_ptr<BitmapFilter> clone() const = 0;
    virtual std::string name() const = 0;
    virtual FilterInsets insets() const = 0;
    // Filters premultiplied ARGB32 pixels in place. The buffer already holds
    // the insets around the content.
    virtual void apply(uint32_t* pixels, int width, int height, int strideWords) const = 0;
};

} // namespace pv

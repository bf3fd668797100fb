/*
 * Reads a box from text and builds the matrix that carries it into a viewport; the fit divides by
 * width and height, so it relies on parsing having let through only positive sizes.
 */
#include "app/svg/utils/ViewBox.h"

#include "platform/codec/NumberText.h"

#include <cmath>
#include <vector>

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ','; }
} // namespace

std::optional<ViewBox> ViewBox::parse(std::string_view text) {
    std::vector<double> numbers;
    std::size_t i = 0;
    // Reading stops at the fourth number, so whatever follows it is ignored.
    while (i < text.size() && numbers.size() < 4) {
        while (i < text.size() && isBlank(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !isBlank(text[i])) ++i;
        if (i > start) numbers.push_back(pv::parseNumber(text.substr(start, i - start)));
    }
    if (numbers.size() < 4) return std::nullopt;
    for (double v : numbers)
        if (!std::isfinite(v)) return std::nullopt;
    if (!(numbers[2] > 0) || !(numbers[3] > 0)) return std::nullopt;
    return ViewBox{numbers[0], numbers[1], numbers[2], numbers[3]};
}

pv::Matrix ViewBox::fit(std::string_view alignment, double W, double H) const {
    const double boxAspect = width / height;
    const double viewAspect = W / H;
    const std::string_view align = alignment.substr(0, 8);
    const bool slice = alignment.find("slice") != std::string_view::npos;
    // Without slice the box takes the largest size that stays inside the viewport, with slice the
    // smallest that covers it: a 100 x 50 box in 300 x 100 becomes 200 x 100 or 300 x 150.
    double w, h;
    if (align == "none") {
        w = W;
        h = H;
    } else if (!slice) {
        if (viewAspect > boxAspect) { w = H * boxAspect; h = H; }
        else { w = W; h = W / boxAspect; }
    } else {
        if (viewAspect > boxAspect) { w = W; h = W / boxAspect; }
        else { w = H * boxAspect; h = H; }
    }
    // The box origin moves to zero before scaling, so the offsets added last are in viewport
    // units.
    pv::Matrix m = pv::Matrix::translation(-x, -y);
    m.concat(pv::Matrix::scaling(w / width, h / height));
    if (align != "none") {
        const std::string_view ax = align.substr(0, 4);
        const std::string_view ay = align.size() > 4 ? align.substr(4, 4) : std::string_view();
        // Anything but Min or Max centres; under slice the spare room can be negative, as 100 -
        // 150 gives an offset of -25.
        const double ox = ax == "xMin" ? 0 : ax == "xMax" ? W - w : (W - w) / 2;
        const double oy = ay == "YMin" ? 0 : ay == "YMax" ? H - h : (H - h) / 2;
        m.concat(pv::Matrix::translation(ox, oy));
    }
    return m;
}

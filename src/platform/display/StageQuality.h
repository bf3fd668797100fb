#pragma once

namespace pv {

// Low: no anti-aliasing, nearest-pixel bitmaps. Medium: anti-aliased
// vectors, bitmaps smoothed when asked. Best: best anti-aliasing and filters.
enum class StageQuality { Low, Medium, High, Best };

} // namespace pv

#pragma once
#include <string>

namespace pv {
class BitmapData;
}

namespace testing_support {

// Compares a picture with a stored one (a fixture path such as
// "display/golden_mask.png") within a tolerance: the largest channel
// difference, and the share of pixels differing by more than rounding noise.
// PENVELLA_UPDATE_GOLDEN=1 rewrites the stored picture after a deliberate change.
void expectGolden(const pv::BitmapData& got, const std::string& fixturePath, int maxChannelDiff = 8,
                  double maxDifferingShare = 0.02);

} // namespace testing_support

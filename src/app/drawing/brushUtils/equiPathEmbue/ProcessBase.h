#pragma once
#include <cstdint>
#include <vector>

// The lists both resampler structures share: per command in the
// semi-processed structure, per point in the processed one.
class ProcessBase {
public:
    std::vector<int32_t> commandLookup;
    std::vector<double> distances;
    std::vector<bool> nodeChanges;
    std::vector<double> widths;
    std::vector<uint32_t> colors;
    std::vector<double> alphas;
    std::vector<int32_t> omits;
    std::vector<double> thetas;
    double scale = 1;
};

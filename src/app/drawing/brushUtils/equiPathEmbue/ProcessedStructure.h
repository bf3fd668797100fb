#pragma once
#include "app/drawing/brushUtils/equiPathEmbue/ProcessBase.h"

#include <cstddef>
#include <string>
#include <vector>

// The resampled points of a path, about one spacing apart.
class ProcessedStructure : public ProcessBase {
public:
    std::vector<double> px, py;
    std::string winding;
    std::vector<int32_t> sectionTotal;
    bool calculatedSectionTotals = false;

    std::size_t length() const { return px.size(); }
    // Points belonging to the commands up to and including `commandIndex`; 0 outside.
    int32_t getDrawingLength(long commandIndex) const {
        if (commandIndex < 0 || commandIndex >= long(commandLookup.size())) return 0;
        return commandLookup[std::size_t(commandIndex)];
    }
    void populateSectionTotal() {
        sectionTotal = omits;
        calculatedSectionTotals = true;
    }
    void dropLast() {
        px.pop_back();
        py.pop_back();
        nodeChanges.pop_back();
        widths.pop_back();
        colors.pop_back();
        alphas.pop_back();
        omits.pop_back();
        thetas.pop_back();
    }
};

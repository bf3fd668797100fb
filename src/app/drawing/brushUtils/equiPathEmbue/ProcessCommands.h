#pragma once
#include "app/drawing/brushUtils/CommandStructure.h"
#include "app/drawing/brushUtils/equiPathEmbue/ProcessedStructure.h"
#include "app/drawing/brushUtils/equiPathEmbue/SemiProcessedStructure.h"

// The equidistant resampler: a command structure to segments, then to a
// chain of points one spacing apart along them (moves included, whose
// points only mark where the next stroke begins).
class ProcessCommands {
public:
    // A walk never makes more points than this: a longer one is walked at a wider spacing.
    static constexpr double kMaxPoints = 1000000;

    explicit ProcessCommands(const CommandStructure& input);

    SemiProcessedStructure semiProcessedStructure;
    ProcessedStructure processedStructure;

    // Walks the segments once; a spacing that is not a positive number gives no points.
    ProcessedStructure& workOutPoints(double spacing);

private:
    std::string winding_;
    std::size_t commandCount_ = 0;
};

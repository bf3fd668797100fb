#pragma once
#include <cstdint>

// Ids taken from the clock's milliseconds (element ids, hand ids). Several
// made within one millisecond (a document or an archive read in one go) must
// still be distinct, so an id that would not move forward follows on from the
// last one. A clock set back by more than ten minutes starts again from the
// clock. Each kind of id keeps its own issuer.
class TimeIdIssuer {
public:
    uint32_t next();
    // The same rule with the time given (what next() applies to the loop's clock).
    uint32_t next(uint32_t nowMs);
    uint32_t last() const { return last_; }
    void reset() { last_ = 0; }

private:
    uint32_t last_ = 0;
};

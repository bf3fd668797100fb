#pragma once

namespace pv {

class Mixer;

// Where the mixer's frames go. The output decides how far the mixer moves:
// a device by what it has consumed, the silent output by the loop's clock.
// pump() runs on the loop thread on every turn.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Lets the mixer render (or skip) every frame that is due by now.
    virtual void pump(Mixer& mixer) = 0;
    // Milliseconds from now until the mixer's frame `framesAhead` from its
    // current one is due, or a negative value when the output cannot tell
    // (the mixer then relies on its per-turn pump alone).
    virtual double msUntil(double framesAhead) const { (void)framesAhead; return -1; }
};

} // namespace pv

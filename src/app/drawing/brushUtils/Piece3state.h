#pragma once

// The dash sequencer: visible and hidden runs of points (a dash, a gap, a
// dot, a gap, ...), counted in points.
class Piece3state {
public:
    Piece3state(int space, int dash, int dot) : space_(space), dash_(dash), dot_(dot), twoState(dot == 0) { reset(); }

    void reset() {
        showCount = 0;
        show = true;
        toggle_ = true;
        run_ = space_;
    }
    bool next() {
        if (++showCount > run_) {
            showCount = 0;
            show = !show;
            if (!show) {
                run_ = space_;
            } else {
                run_ = toggle_ && !twoState ? dot_ : dash_;
                toggle_ = !toggle_;
            }
        }
        return show;
    }

private:
    int space_, dash_, dot_;
    bool toggle_ = true;
    int run_ = 0;

public:
    const bool twoState;
    int showCount = 0;
    bool show = true;
};

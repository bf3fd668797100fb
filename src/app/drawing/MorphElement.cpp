/*
 * Turns one stroke drawing into another by blending two command lists brought into the same form.
 * morph() prepares the lists and three nested sprites, tick() advances k_, blends the points and
 * redraws, and the last tick() calls cancel() and then dispatches ALL_DONE. In real time frame()
 * calls tick() as the clock demands; in render mode no callback is registered and the owner must
 * call it. The elements and the canvas are held as bare pointers, so they have to outlive the run
 * or cancel() must come first.
 */
#include "app/drawing/MorphElement.h"

#include "app/drawing/DrawImage.h"
#include "app/drawing/ElementCanvas.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Sprite.h"

#include <algorithm>
#include <cmath>

namespace {

LogSource source() { return LogSource::ofClass("drawing::MorphElement"); }

double now() { return pv::EventLoop::current().getTimer(); }

constexpr int MOVE = 1, LINE = 2, CURVE = 3;

// The width list may be shorter than the command list; a missing width counts as 0.
double widthAt(const TidyCommand& l, size_t i) { return i < l.line_width.size() ? l.line_width[i] : 0; }

} // namespace

MorphElement::~MorphElement() { cancel(); }

// A line to (x, y) becomes a curve whose control point and end are both (x, y): the same straight
// stroke, but with four numbers like other curves. One width is written per command, which
// normalised() relies on when it indexes line_width.
TidyCommand MorphElement::asCurves(const TidyCommand& list) {
    TidyCommand out;
    out.theScale = list.theScale;
    size_t d = 0;
    for (size_t i = 0; i < list.commands.size(); ++i) {
        int c = list.commands[i];
        size_t need = c == CURVE ? 4 : 2;
        // A command whose coordinates are cut short ends the copy; those before it are kept.
        if (d + need > list.data.size()) break;
        const double* at = list.data.data() + d;
        if (c == MOVE) {
            out.commands.push_back(MOVE);
            out.data.insert(out.data.end(), {at[0], at[1]});
        } else if (c == LINE) {
            out.commands.push_back(CURVE);
            out.data.insert(out.data.end(), {at[0], at[1], at[0], at[1]});
        } else {
            out.commands.push_back(CURVE);
            out.data.insert(out.data.end(), at, at + 4);
        }
        out.line_width.push_back(widthAt(list, i));
        d += need;
    }
    return out;
}

// Pads first, then splits. With M for move and C for curve, M C C and curves = 4 is padded to M C
// C M C C, the added curves being copies of the first one, and then split to M C M C M C M C. A
// list without curves has nothing to repeat and stays unpadded.
TidyCommand MorphElement::normalised(const TidyCommand& list, size_t curves) {
    TidyCommand l = asCurves(list);
    size_t have = l.countCurves();
    if (have > 0 && have < curves) {
        // The moves before the first curve, then that curve again and again.
        size_t d = 0, firstCurve = 0;
        std::vector<std::pair<double, double>> moves;
        std::vector<double> moveWidths;
        for (size_t i = 0; i < l.commands.size(); ++i) {
            if (l.commands[i] == CURVE) {
                firstCurve = i;
                break;
            }
            moves.push_back({l.data[d], l.data[d + 1]});
            moveWidths.push_back(l.line_width[i]);
            d += 2;
        }
        // Copied out, because the inserts below may reallocate l.data.
        const std::vector<double> curve(l.data.begin() + long(d), l.data.begin() + long(d) + 4);
        const double w = l.line_width[firstCurve];
        for (size_t i = 0; i < moves.size(); ++i) {
            l.commands.push_back(MOVE);
            l.data.insert(l.data.end(), {moves[i].first, moves[i].second});
            l.line_width.push_back(moveWidths[i]);
        }
        for (; have < curves; ++have) {
            l.commands.push_back(CURVE);
            l.data.insert(l.data.end(), curve.begin(), curve.end());
            l.line_width.push_back(w);
        }
    }
    // Single strokes: every curve not straight after a move gets one to the
    // end of the curve before it.
    TidyCommand out;
    out.theScale = l.theScale;
    size_t d = 0;
    double endX = 0, endY = 0;
    int previous = 0;
    for (size_t i = 0; i < l.commands.size(); ++i) {
        int c = l.commands[i];
        // A curve that opens the list has no curve before it, so its move goes to (0, 0).
        if (c == CURVE && previous != MOVE) {
            out.commands.push_back(MOVE);
            out.data.insert(out.data.end(), {endX, endY});
            out.line_width.push_back(l.line_width[i]);
        }
        size_t need = c == CURVE ? 4 : 2;
        out.commands.push_back(c);
        out.data.insert(out.data.end(), l.data.begin() + long(d), l.data.begin() + long(d + need));
        out.line_width.push_back(l.line_width[i]);
        if (c == CURVE) {
            endX = l.data[d + 2];
            endY = l.data[d + 3];
        }
        d += need;
        previous = c;
    }
    return out;
}

void MorphElement::morph(DrawImage* from, DrawImage* target, ElementCanvas* canvas, double drawTime,
                         double frameRate, bool renderMode) {
    // A run still going is dropped here without ALL_DONE.
    cancel();
    if (!target) return;
    source_ = from;
    target_ = target;
    canvas_ = canvas;
    // Milliseconds. The fallback of 50 at 25 steps a second gives N = 1.25, so the second tick
    // ends the morph.
    T_ = std::isfinite(drawTime) && drawTime > 0 ? drawTime : 50;
    f_ = frameRate > 0 && std::isfinite(frameRate) ? frameRate : 25;
    render_ = renderMode;
    k_ = 0;
    const TidyCommand* a = from && from->preparedCommands ? from->preparedCommands.get() : nullptr;
    const TidyCommand* b = target->preparedCommands ? target->preparedCommands.get() : nullptr;
    // A null from leaves a null, so from->properties is not reached then. M_ = 0 sends the first
    // tick() into its ending branch: the target is still shown and ALL_DONE still comes.
    if (!a || !b || !from->properties || !target->properties) {
        SupportLog::report(source(), "morph: one side has no stroke list; the morph ends at its first step", 2);
        from_ = to_ = output_ = TidyCommand();
        M_ = 0;
    } else {
        size_t L = std::max(a->countCurves(), b->countCurves());
        from_ = normalised(*a, L);
        to_ = normalised(*b, L);
        // Extra moves can leave the lists unequal in length even with equal curve counts; just the
        // shared number of commands is drawn.
        M_ = std::min(from_.commands.size(), to_.commands.size());
    }
    // The outer sprite carries place and scale, the middle one the angle, and the inner one is
    // shifted so that the drawing turns about its centre.
    posContainer_ = pv::Sprite::create();
    rotContainer_ = pv::Sprite::create();
    shape_ = pv::Sprite::create();
    posContainer_->addChild(rotContainer_);
    rotContainer_->addChild(shape_);
    posContainer_->setMouseEnabled(false);
    if (from && from->parent()) from->parent()->addChild(posContainer_);
    else if (target->parent()) target->parent()->addChild(posContainer_);
    if (!render_) {
        startedAt_ = lastFrame_ = now();
        pausedFor_ = 0;
        frame_ = pv::EventLoop::current().addFrameCallback([this] { frame(); });
        // Takes the first step at once. That step can already end the morph, so ALL_DONE may be
        // dispatched before morph() returns and listeners must be attached earlier.
        frame();
    }
}

bool MorphElement::paused() const { return canvas_ && canvas_->paused(); }

void MorphElement::frame() {
    double t = now();
    if (paused()) {
        pausedFor_ += t - lastFrame_;
        lastFrame_ = t;
        return;
    }
    lastFrame_ = t;
    // Example: 200 ms after the start, 80 of them paused, at 25 a second gives floor(120 * 25 /
    // 1000) + 1 = 4 steps due. A late frame catches up with several ticks, and the loop stops when
    // the last one clears target_.
    int due = int(std::floor((t - startedAt_ - pausedFor_) * f_ / 1000)) + 1;
    while (target_ && k_ < due) tick(f_);
}

void MorphElement::tick(double frameRate) {
    if (!target_) return;
    if (frameRate > 0 && std::isfinite(frameRate)) f_ = frameRate;
    if (paused()) return;
    const auto& tp = *target_->properties;
    // A source that is the target itself has nothing to turn into.
    bool self = source_ == target_;
    // k_ is still 0 in the first tick, so the source disappears from the second tick on, and a
    // morph that ends at once does not hide it.
    if (k_ >= 1 && source_ && !self && tp.morphRemoveOld) source_->setVisible(false);
    ++k_;
    const double N = f_ * T_ / 1000;
    if (M_ == 0 || self || k_ >= N) {
        // cancel() clears target_, hence the copy. It runs before the event, so a listener can
        // start a new morph here without having it torn down afterwards.
        DrawImage* ended = target_;
        cancel();
        ended->showOriginal();
        dispatchEvent(pv::Event(ALL_DONE));
        return;
    }
    const double whole = std::trunc(N);
    // The shape is timed by the whole part of N, place and angle by N itself. For N = 12.5 the
    // last drawn step is 12: q is 1, while r is 0.96.
    const double q = whole > 0 ? std::min(1.0, k_ / whole) : 1;
    output_ = TidyCommand();
    output_.theScale = from_.theScale * (1 - q) + to_.theScale * q;
    size_t d = 0;
    for (size_t i = 0; i < M_; ++i) {
        int c = from_.commands[i];
        size_t need = c == CURVE ? 4 : 2;
        if (d + need > from_.data.size()) break;
        output_.commands.push_back(c);
        output_.line_width.push_back(from_.line_width[i]);
        for (size_t j = 0; j < need; ++j) {
            double s = from_.data[d + j];
            // The target's last coordinate pair repeats where its data ends.
            double e = s;
            if (!to_.data.empty()) {
                size_t at = d + j;
                // Keeps x with x and y with y: with 6 target numbers, index 7 (j = 1) reads index
                // 5, the last y.
                if (at >= to_.data.size()) at = to_.data.size() - 2 + (j % 2);
                e = to_.data[at];
            }
            output_.data.push_back(s + (e - s) * q);
        }
        d += need;
    }
    const auto& sp = *source_->properties;
    const double r = k_ / N;
    posContainer_->setX(sp.currentPos.x * (1 - r) + tp.currentPos.x * r);
    posContainer_->setY(sp.currentPos.y * (1 - r) + tp.currentPos.y * r);
    // A flip is a negative scale, so morphing into a mirrored target passes through zero width: at
    // r = 0.5 with both scales 1 the sum is 0.5 - 0.5 = 0.
    const double a = sp.flipHoriz ? -1 : 1, b = tp.flipHoriz ? -1 : 1;
    const double av = sp.flipVert ? -1 : 1, bv = tp.flipVert ? -1 : 1;
    posContainer_->setScaleX((sp.scales.x * a * (1 - r) + tp.scales.x * b * r) * output_.theScale);
    posContainer_->setScaleY((sp.scales.y * av * (1 - r) + tp.scales.y * bv * r) * output_.theScale);
    auto& g = shape_->graphics();
    g.clear();
    // The first command's width serves the whole shape.
    g.lineStyle(output_.line_width.empty() ? 2 : output_.line_width.front(), uint32_t(sp.textColour()) & 0xFFFFFF);
    d = 0;
    for (size_t i = 0; i < output_.commands.size(); ++i) {
        const double* at = output_.data.data() + d;
        if (output_.commands[i] == CURVE) {
            g.curveTo(at[0], at[1], at[2], at[3]);
            d += 4;
        } else {
            g.moveTo(at[0], at[1]);
            d += 2;
        }
    }
    // Measured in the shape's own coordinates, so the shift from the step before does not count.
    // Bounds from x = 100 with width 50 give an x of -125.
    auto bounds = shape_->getBounds(shape_.get());
    shape_->setX(-(bounds.x + bounds.width / 2));
    shape_->setY(-(bounds.y + bounds.height / 2));
    rotContainer_->setRotation(sp.rotation * (1 - r) + tp.rotation * r);
}

// Can be called repeatedly and with nothing running. k_ and the lists are kept, so steps() and
// output() still answer after the end.
void MorphElement::cancel() {
    frame_.disconnect();
    target_ = nullptr;
    source_ = nullptr;
    if (posContainer_) {
        if (auto* holder = posContainer_->parent()) holder->removeChild(posContainer_.get());
        if (rotContainer_) rotContainer_->removeChildren();
        posContainer_->removeChildren();
    }
    posContainer_.reset();
    rotContainer_.reset();
    shape_.reset();
}

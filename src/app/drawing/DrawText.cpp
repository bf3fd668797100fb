/*
 * Builds one glyph element per drawable character, arranges them in lines and has them drawn in
 * turn within a total time. draw() creates the glyphs and starts their preparation;
 * glyphPrepared() and glyphInvalid() count the answers until they match totalChars, and then
 * layout() places the glyphs and signals. tracePath() starts the writing: each FINISHED_DRAWING
 * leads through nextGlyph() to runChain(), which starts the following glyph or sends ALL_DONE.
 * During the writing currentChar counts the glyphs started, so the one being drawn is at
 * currentChar - 1, and in render mode tick() drives it.
 */
#include "app/drawing/DrawText.h"

#include "app/DrawGlobals.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/Hand.h"
#include "app/fontTools/PNFont.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"

#include <cmath>

int DrawText::drawStack = 0;

namespace {

LogSource source() { return LogSource::ofClass("drawing::DrawText"); }

// Code points of UTF-8 text; a byte that starts no valid sequence stands for itself.
std::vector<int> codePoints(const std::string& s) {
    std::vector<int> out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length. For the bytes C3 A9, C3 & 1F is 3, which shifted by 6
        // and joined with 29 (hex) makes 233. A cut-off or broken sequence falls back to length 1,
        // so the bytes after it are decoded afresh.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + size_t(len) > s.size()) len = 1;
        int cp = len == 1 ? c : c & (0x3F >> (len - 1));
        for (int k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((cc >> 6) != 2) {
                len = 1;
                cp = c;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        out.push_back(cp);
        i += size_t(len);
    }
    return out;
}

int upperCase(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

constexpr const char* kSpaceMarker = "space";

} // namespace

DrawText::DrawText(std::shared_ptr<PNFont> f, std::vector<std::shared_ptr<pv::BitmapFilter>> filters)
    : container(pv::Sprite::create()), font(std::move(f)) {
    container->setX(2);
    container->setY(2);
    container->setFilters(std::move(filters));
    addChild(container);
}

// The timer callback of a yield captures this, so it must not outlive the object.
DrawText::~DrawText() { cancelYield(); }

void DrawText::cancelYield() {
    if (yield_ != 0)
        if (auto* loop = pv::EventLoop::currentOrNull()) loop->clearTimeout(yield_);
    yield_ = 0;
    yieldDeferred_ = false;
}

bool DrawText::draw(const std::string& text, int colour, const std::string& alignment, const std::string& drawingMode,
                    bool backwards, int spacing) {
    textColour = colour;
    textAlign = alignment;
    drawBackwards = backwards;
    textSpacing = spacing;
    clear();
    const std::vector<int> codes = codePoints(DrawGlobals::trim(text));
    // Starts as the count of code points and drops by one for each that gives no glyph: spaces,
    // line breaks, characters the font lacks and failures. When prepare() is called it is the
    // number of answers to wait for.
    totalChars = int(codes.size());
    preparedCharacters = 0;
    auto line = pv::Sprite::create();
    std::vector<std::shared_ptr<pv::Sprite>> built;
    std::vector<std::vector<std::shared_ptr<DrawImage>>> perLine(1);
    std::vector<std::shared_ptr<DrawImage>> pending;
    for (int c : codes) {
        if (c == 32 || c == 9) {
            --totalChars;
            auto marker = pv::Sprite::create();
            marker->setName(kSpaceMarker);
            // The nearly transparent rectangle gives the marker a width, which layout() uses as
            // the advance of the space.
            marker->graphics().beginFill(0xFFFFFF, 0.01);
            marker->graphics().drawRect(0, 0, font ? font->spaceWidth : 25, 1);
            marker->graphics().endFill();
            line->addChild(marker);
            continue;
        }
        if (c == 10 || c == 13) {
            --totalChars;
            built.push_back(line);
            line = pv::Sprite::create();
            perLine.emplace_back();
            continue;
        }
        const FontCharacter* fc = font ? font->getCharacter(c) : nullptr;
        // A letter the font lacks in lower case is shown as its capital, for a to z: 97 is looked
        // up again as 65.
        if (!fc && font) fc = font->getCharacter(upperCase(c));
        if (!fc || !fc->svgXML) {
            --totalChars;
            continue;
        }
        try {
            auto doc = std::make_shared<pugi::xml_document>();
            // reset() with a source copies the tree, so repeated letters do not share one
            // document.
            doc->reset(*fc->svgXML);
            auto record = std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING,
                                                              "ch_" + std::to_string(c), doc);
            auto glyph = std::make_shared<DrawImage>(record, nullptr, nullptr, nullptr, drawingMode, 1, true);
            Entry entry{glyph, {}};
            DrawImage* raw = glyph.get();
            // The raw pointer is captured because a shared one, held by the glyph's own listener,
            // would make the glyph own itself.
            entry.listening.push_back(
                glyph->addEventListener(DrawImage::DRAWING_PREPARED, [this, raw](pv::Event&) { glyphPrepared(*raw); }));
            entry.listening.push_back(
                glyph->addEventListener(DrawImage::DRAWING_INVALID, [this, raw](pv::Event&) { glyphInvalid(*raw); }));
            entry.listening.push_back(
                glyph->addEventListener(DrawImage::FINISHED_DRAWING, [this](pv::Event&) { nextGlyph(); }));
            glyph->setAllowEditing(false);
            line->addChild(glyph);
            glyph->setX(-fc->overhang);
            glyph->setY(fc->offset.y);
            glyph->kerningWidth = fc->offset.x;
            glyph->textWidth = fc->siz.x;
            glyph->textHeight = fc->siz.y;
            record->targetHeight = fc->siz.y;
            entries_.push_back(std::move(entry));
            perLine.back().push_back(glyph);
            pending.push_back(glyph);
        } catch (const std::exception& e) {
            SupportLog::report(source(), "draw: " + text + " : " + e.what(), 4);
            --totalChars;
        }
    }
    built.push_back(line);
    for (auto& l : built) {
        container->addChild(l);
        lines_.push_back(l);
    }
    // Backward drawing reverses the glyphs inside a line but not the lines: "ab" over "cd" is
    // drawn b, a, d, c. The line sprites keep reading order, which layout() relies on.
    for (auto& glyphsOfLine : perLine) {
        if (drawBackwards)
            glyphs_.insert(glyphs_.end(), glyphsOfLine.rbegin(), glyphsOfLine.rend());
        else
            glyphs_.insert(glyphs_.end(), glyphsOfLine.begin(), glyphsOfLine.end());
    }
    // Comes last in case a glyph answers inside prepare(): the count, lines_ and glyphs_ must be
    // complete by then. The loop runs over pending because glyphInvalid() erases from glyphs_.
    for (auto& g : pending) g->prepare();
    return !pending.empty();
}

void DrawText::glyphPrepared(DrawImage& glyph) {
    glyph.changeColour(textColour);
    if (glyph.textWidth > 0) glyph.setWidth(glyph.textWidth);
    if (glyph.textHeight > 0) glyph.setHeight(glyph.textHeight);
    ++preparedCharacters;
    if (preparedCharacters == totalChars) layout();
}

void DrawText::glyphInvalid(DrawImage& glyph) {
    // Counted as prepared and left out, so that the text still completes.
    std::erase_if(glyphs_, [&](const std::shared_ptr<DrawImage>& g) { return g.get() == &glyph; });
    // entries_ still holds the glyph, so the reference stays valid after both removals.
    if (auto* line = glyph.parent()) line->removeChild(&glyph);
    SupportLog::report(source(), "draw: a glyph of the text cannot be shown and is left out", 3);
    ++preparedCharacters;
    if (preparedCharacters == totalChars) layout();
}

// Meant to run once per draw(): positions are raised with +=, so a second run would shift the
// glyphs again. The running x is cut to a whole number after each step: a glyph of width 20.6 with
// kerning 2 and spacing 1 moves it from 0 to 23.
void DrawText::layout() {
    const double lineGap = 50 + (font ? font->lineHeight : 5);
    for (size_t k = 0; k < lines_.size(); ++k) {
        auto& line = lines_[k];
        long a = 0;
        for (const auto& child : line->children()) {
            if (auto glyph = std::dynamic_pointer_cast<DrawImage>(child)) {
                glyph->properties->currentPos.x += double(a);
                a = long(double(a) + glyph->textWidth + glyph->kerningWidth + textSpacing);
            } else if (child->name() == kSpaceMarker) {
                child->setX(child->x() + double(a));
                a = long(double(a) + child->width());
            }
        }
        const double height = line->height();
        auto& g = line->graphics();
        g.clear();
        g.beginFill(0xFFFFFF, 0.01);
        g.drawRect(0, 0, double(a), height);
        g.endFill();
        line->setY(double(k) * lineGap);
    }
    doAlignment();
    dispatchEvent(pv::Event(DrawImage::DRAWING_PREPARED));
}

// Lines are shifted against the widest one, so a single line is left where it is. With a widest
// line of 200, a line of 120 gets x = 40 when centred and 80 when right-aligned; other names give
// 0.
void DrawText::doAlignment() {
    double widest = 0;
    for (auto& l : lines_) widest = std::max(widest, std::floor(l->width()));
    if (widest == 0 || lines_.size() < 2) return;
    for (auto& l : lines_) {
        double x = 0;
        if (textAlign == "center" || textAlign == "middle") x = widest / 2 - l->width() / 2;
        else if (textAlign == "right") x = widest - l->width();
        l->setX(std::trunc(x));
    }
}

void DrawText::changeAlignment(const std::string& alignment) {
    textAlign = alignment;
    doAlignment();
}

void DrawText::tracePath(double drawTime, std::shared_ptr<Hand> hand, bool renderMode, int colour) {
    cancelYield();
    hand_ = std::move(hand);
    slowMode = renderMode;
    frameRate = DrawGlobals::renderFrameRate;
    targetTime = std::isfinite(drawTime) && drawTime > 0 ? drawTime : 0;
    currentChar = 0;
    allDoneSent_ = false;
    paused_ = false;
    const double each = glyphs_.empty() ? 0 : targetTime / double(glyphs_.size());
    for (auto& g : glyphs_) {
        g->properties->setTargetTime(each);
        g->properties->setTextColour(colour);
        g->slowMode = renderMode;
        g->ticksDone = 0;
    }
    startTime = pv::EventLoop::current().getTimer();
    nextGlyph();
}

// Splits the time left among the glyphs not yet started, so a slow glyph shortens the rest. In
// real time, with 4 glyphs in 1000 ms, a first one that took 400 ms leaves (1000 - 400) / 3 = 200
// ms each. Render mode counts ticks instead: 2000 ms at 25 frames per second are 50 ticks, so 10
// ticks spent leave 1600 ms to share. Once the time is used up the share is 0.
double DrawText::shareFor(int index) const {
    const double r = double(glyphs_.size()) - index;
    double share;
    if (!slowMode) {
        share = (targetTime - (pv::EventLoop::current().getTimer() - startTime)) / r;
    } else {
        double t = 0;
        for (int i = 0; i < index; ++i) t += glyphs_[size_t(i)]->ticksDone;
        const double T = frameRate * targetTime / 1000;
        // A target time of 0 makes this 0 / 0, a NaN that the return turns into 0.
        share = (targetTime - targetTime * t / T) / r;
    }
    return share >= 0 ? share : 0; // NaN compares false
}

void DrawText::nextGlyph() {
    // A glyph drawn at once ends inside its own draw and asks for the next
    // one from there: run those in this loop instead of nesting.
    if (inChain_) {
        chainMore_ = true;
        return;
    }
    inChain_ = true;
    do {
        chainMore_ = false;
        runChain();
    } while (chainMore_);
    inChain_ = false;
}

void DrawText::runChain() {
    // The counter is shared by all texts and tested before it is raised, so 201 starts can pass
    // before a 50 ms break lets the event loop run. Render mode takes no break.
    if (!slowMode && drawStack > kYieldAfter) {
        drawStack = 0;
        if (paused_) {
            yieldDeferred_ = true;
            return;
        }
        yield_ = pv::EventLoop::current().setTimeout(
            [this] {
                yield_ = 0;
                nextGlyph();
            },
            50);
        return;
    }
    if (currentChar >= int(glyphs_.size())) {
        if (!allDoneSent_) {
            allDoneSent_ = true;
            dispatchEvent(pv::Event(ALL_DONE));
        }
        return;
    }
    auto glyph = glyphs_[size_t(currentChar)];
    const double share = shareFor(currentChar);
    glyph->properties->setTargetTime(share);
    // Raised before the draw, so that a pause() arriving from within it finds this glyph at
    // currentChar - 1.
    ++currentChar;
    ++drawStack;
    glyph->draw(hand_, currentChar == 1, currentChar == 1 || currentChar % 10 == 0, share == 0);
}

void DrawText::tick(double fps) {
    if (currentChar == 0) currentChar = 1;
    frameRate = fps;
    if (currentChar - 1 >= int(glyphs_.size())) return; // every glyph is done
    // Held locally in case the tick ends this glyph and starts the next; the count then still goes
    // to the one that was ticked.
    auto glyph = glyphs_[size_t(currentChar - 1)];
    glyph->tick(fps);
    glyph->ticksDone += 1;
}

void DrawText::pause() {
    paused_ = true;
    if (yield_ != 0) {
        // The pending next glyph waits for the resume.
        pv::EventLoop::current().clearTimeout(yield_);
        yield_ = 0;
        yieldDeferred_ = true;
    }
    if (currentChar >= 1 && currentChar - 1 < int(glyphs_.size())) glyphs_[size_t(currentChar - 1)]->pause();
}

void DrawText::resume() {
    paused_ = false;
    // The time spent is rebuilt from the shares of the earlier glyphs plus the current one's
    // elapsed time, which leaves the pause out. Shares of 200 and 250 with 50 ms in the current
    // glyph put startTime 500 ms before now.
    double spent = 0;
    if (currentChar >= 1 && currentChar - 1 < int(glyphs_.size())) {
        auto& current = glyphs_[size_t(currentChar - 1)];
        current->resume();
        for (int i = 0; i < currentChar - 1; ++i) spent += glyphs_[size_t(i)]->properties->targetTime();
        spent += current->elapsedTime();
    }
    startTime = pv::EventLoop::current().getTimer() - spent;
    if (yieldDeferred_) {
        yieldDeferred_ = false;
        yield_ = pv::EventLoop::current().setTimeout(
            [this] {
                yield_ = 0;
                nextGlyph();
            },
            50);
    }
}

void DrawText::stopDrawing() {
    // A timer left waiting would start the next glyph after the stop.
    cancelYield();
    for (auto& g : glyphs_) g->stopAndRemovePath();
}

void DrawText::changeColour(int colour) {
    if (colour != textColour) {
        textColour = colour;
        for (auto& g : glyphs_) g->changeColour(colour);
    }
    dispatchEvent(pv::Event(SHOW_PROPERTIES, true, true));
}

void DrawText::showForEditing() {
    for (auto& g : glyphs_) {
        g->reflectSizeAndPos();
        g->showOriginal();
        g->setVisible(true);
    }
}

void DrawText::hideNow() {
    for (auto& g : glyphs_) g->hideOriginal();
}

void DrawText::clear() {
    cancelYield();
    for (auto& e : entries_) {
        // Listening ends first, so events raised while the glyph is cleared cannot reach this
        // half-emptied text.
        e.listening.clear();
        e.glyph->clearContainer(true);
    }
    entries_.clear();
    glyphs_.clear();
    for (auto& l : lines_) container->removeChild(l.get());
    lines_.clear();
    preparedCharacters = 0;
    currentChar = 0;
}

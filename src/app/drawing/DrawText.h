#pragma once
#include "platform/core/Connection.h"
#include "platform/display/BitmapFilter.h"
#include "platform/display/Sprite.h"

#include <memory>
#include <string>
#include <vector>

class DrawImage;
class Hand;
class PNFont;

// The content of a text element: the text written in a handwriting font as
// one glyph element per character, laid out in lines, drawn one glyph after
// another with the hand, each glyph getting the time still left divided by
// the glyphs still to draw. Signals "drawing_prepared" once every glyph is
// prepared and laid out, "all_done" after the last glyph.
class DrawText : public pv::Sprite {
public:
    static constexpr const char* ALL_DONE = "all_done";
    static constexpr const char* SHOW_PROPERTIES = "show_properties";
    // Glyph starts in real time after which a 50 ms yield follows.
    static constexpr int kYieldAfter = 200;
    // Glyph draws started since the last yield, over all texts.
    static int drawStack;

    DrawText(std::shared_ptr<PNFont> font, std::vector<std::shared_ptr<pv::BitmapFilter>> filters = {});
    ~DrawText() override;

    std::shared_ptr<pv::Sprite> container;
    int textColour = 0;
    std::shared_ptr<PNFont> font;
    int totalChars = 0;
    int preparedCharacters = 0;
    std::string textAlign = "left";
    double targetTime = 0;
    double frameRate = 25;
    double startTime = 0;
    bool slowMode = false;
    bool drawBackwards = false;
    int textSpacing = 0;
    int currentChar = 0;

    // Builds the glyphs and starts preparing them; false when none was made.
    bool draw(const std::string& text, int colour, const std::string& alignment, const std::string& drawingMode,
              bool backwards, int spacing);
    void tracePath(double drawTime, std::shared_ptr<Hand> hand, bool renderMode, int colour);
    void tick(double framesPerSecond);
    void pause();
    void resume();
    void stopDrawing();
    void changeColour(int colour);
    void changeAlignment(const std::string& alignment);
    void showForEditing();
    void hideNow();
    void clear();
    int countActualCharacters() const { return int(glyphs_.size()); }
    double defaultTimings() const { return countActualCharacters() * 250.0; }

    // Glyph elements in drawing order, and the line containers top to bottom.
    const std::vector<std::shared_ptr<DrawImage>>& glyphs() const { return glyphs_; }
    const std::vector<std::shared_ptr<pv::Sprite>>& lines() const { return lines_; }
    bool yieldPending() const { return yield_ != 0; }

private:
    struct Entry {
        std::shared_ptr<DrawImage> glyph;
        std::vector<pv::Connection> listening;
    };
    void glyphPrepared(DrawImage& glyph);
    void glyphInvalid(DrawImage& glyph);
    void layout();
    void doAlignment();
    void nextGlyph();
    void runChain();
    double shareFor(int index) const;
    void cancelYield();

    std::vector<std::shared_ptr<pv::Sprite>> lines_;
    std::vector<Entry> entries_;
    std::vector<std::shared_ptr<DrawImage>> glyphs_; // drawing order
    std::shared_ptr<Hand> hand_;
    uint32_t yield_ = 0;
    bool paused_ = false;
    bool yieldDeferred_ = false;
    bool allDoneSent_ = false;
    // Flattens chains of glyphs that end within their own draw.
    bool inChain_ = false;
    bool chainMore_ = false;
};

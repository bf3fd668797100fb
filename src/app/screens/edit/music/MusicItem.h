#pragma once
#include "app/ui/align/ContainerBase.h"
#include "app/ui/controls/scrollgrid/NamedValueSource.h"
#include "platform/core/Connection.h"

#include <cstdint>
#include <memory>
#include <string>

class BookButton;
class BookButtonSwitch;
class BookText;
class CalmToHeavy;

// One row of the music dialog: a play switch (when there is an address),
// the title with its time, and the intensity bar, or in the removable form
// (the current track) the author and a bin. The grid sorts rows by
// "title", "timeData" and "colourRef".
class MusicItem : public ContainerBase, public NamedValueSource {
public:
    static constexpr const char* PLAY = "play";
    static constexpr const char* STOP = "stop";
    static constexpr const char* DELETE = "delete";
    static constexpr double CONTROL_WIDTH = 224;
    static constexpr double ROW_HEIGHT = 60;

    MusicItem(std::string url, std::string title, std::string author, std::string timeDisplay, int32_t colourRef,
              int32_t timeData, bool removable = false, double width = CONTROL_WIDTH);
    ~MusicItem() override;

    const std::string url, title, author, timeDisplay;
    const int32_t colourRef, timeData;

    // The switch to stop (1) or play (0); signal: also dispatch PLAY or STOP.
    // Nothing happens in a row without a switch.
    void playNow(bool signal = false);
    void stopNow(bool signal = false);
    // The play switch (null without an address): a click on it is no choice of the row.
    BookButtonSwitch* ignoreClick() const { return switch_.get(); }
    // Whether the pointer last went down on the play switch.
    bool pressedOnSwitch() const { return pressedOnSwitch_; }

    NamedValue namedValue(const std::string& name) const override;

    // Seconds of a time text: "3:25" is 205, "45" is 45; text that is no number is 0.
    static int32_t secondsOf(const std::string& timeDisplay);
    // A whole number at the start of the text (after blanks), else 0.
    static int32_t wholeNumber(const std::string& text);

    bool removable() const { return removable_; }
    BookText& text() const { return *text_; }
    BookButton* bin() const { return bin_.get(); }
    CalmToHeavy* bar() const { return bar_.get(); }

private:
    bool removable_;
    bool pressedOnSwitch_ = false;
    std::shared_ptr<BookButtonSwitch> switch_;
    std::shared_ptr<BookText> text_;
    std::shared_ptr<BookButton> bin_;
    std::shared_ptr<CalmToHeavy> bar_;
    pv::Connections listening_;
};

#pragma once
#include "app/ui/controls/BookButton.h"

#include <vector>

// An icon button that cycles through its icons: a press shows the next one
// and dispatches the change event. Out-of-range values wrap.
class BookButtonSwitch : public ControlBase {
public:
    explicit BookButtonSwitch(const std::vector<IconClass>& icons, bool small = false, std::string hintMessageID = "");

    int value() const { return value_; }
    // Below 0: the last icon; at or past the end: the first. No event.
    void setValue(int v);
    const std::vector<std::shared_ptr<BookButton>>& buttons() const { return buttons_; }

private:
    void advance();

    std::vector<std::shared_ptr<BookButton>> buttons_;
    int value_ = 0;
};

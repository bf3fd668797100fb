#pragma once
#include "app/ui/align/ContainerBase.h"
#include "app/ui/controls/FocusTarget.h"
#include "platform/core/Connection.h"

#include <memory>
#include <string>

class BookButton;
class PowerInput;

// A text input with a search button at its right. The button or Enter calls
// the search function when the trimmed text is not empty (with the press
// event from the button, with none from the key).
class SearchControl : public ContainerBase, public FocusTarget {
public:
    SearchControl(const std::string& prompt, PressFunction searchFunction, const std::string& initialText = "",
                  double width = 300);

    std::string searchString() const;
    void clear();
    void setError(bool on);
    pv::DisplayObject* focusControl() override;

    PowerInput& input() { return *input_; }
    BookButton& button() { return *button_; }

private:
    void searchCheck(pv::MouseEvent* event);

    std::shared_ptr<PowerInput> input_;
    std::shared_ptr<BookButton> button_;
    PressFunction search_;
    pv::Connection keyListener_;
};

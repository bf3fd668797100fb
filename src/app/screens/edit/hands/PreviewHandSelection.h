#pragma once
#include "app/ui/dialogs/DialogBase.h"
#include "platform/core/Connection.h"

#include <memory>
#include <string>

class CustomHand;
class EasyDrawImage;
class ElementProperties;

// Plays a sample drawing with the hand, again and again with a second's
// pause, until the tick sends the hand out on the reply id or the cross
// closes it.
class PreviewHandSelection : public DialogBase {
public:
    static constexpr double DIALOG_WIDTH = 640;
    static constexpr double DIALOG_HEIGHT = 480;
    static constexpr double NORMAL_DRAW_MS = 6500;
    static constexpr double MOVE_IN_MS = 2500;

    PreviewHandSelection(std::string messageID, std::shared_ptr<CustomHand> hand, bool normalDraw = true);
    ~PreviewHandSelection() override;

    const std::string messageID;
    const std::shared_ptr<CustomHand> hand;

    void hide(bool animated = true) override;

    // The sample element: a drawing without a hand of its own.
    static std::shared_ptr<ElementProperties> sampleElement(bool normalDraw);

    // Test access.
    EasyDrawImage& player() const { return *easyDrawImage_; }
    int plays() const { return plays_; }

private:
    std::shared_ptr<EasyDrawImage> easyDrawImage_;
    pv::Connection completed_;
    int plays_ = 0;
};

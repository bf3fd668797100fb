#pragma once
#include "app/ui/dialogs/DialogBase.h"
#include "platform/core/Connection.h"

#include <memory>
#include <string>

class EasyDrawImage;
class ElementProperties;

// A dialog that plays one element record once in a 360 x 360 box and
// closes itself 1 s after the drawing ends; its cross stops the play.
class PreviewPlayElementProperties : public DialogBase {
public:
    static constexpr double DIALOG_WIDTH = 460;
    static constexpr double DIALOG_HEIGHT = 500;
    static constexpr double PLAYER_SIDE = 360;

    explicit PreviewPlayElementProperties(std::shared_ptr<ElementProperties> record,
                                          const std::string& handMD5 = "default_right",
                                          std::string className = "screens.playback::PreviewPlayElementProperties");
    ~PreviewPlayElementProperties() override;

    const std::shared_ptr<EasyDrawImage>& player() const { return player_; }
    bool closed() const { return closed_; }

protected:
    void closeNo(pv::MouseEvent* event) override;

private:
    std::shared_ptr<EasyDrawImage> player_;
    pv::Connection completed_;
    bool closed_ = false;
};

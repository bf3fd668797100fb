#pragma once
#include "platform/core/Connection.h"
#include "platform/display/Sprite.h"

#include <memory>
#include <string>

class DrawImage;
class ElementProperties;
class Hand;
namespace pv {
class BitmapData;
}

// One element record outside any canvas, fitted in a box: a still
// snapshot, the live element, or its entrance played with a drawing hand.
// "complete" when the element is ready and shown, or 1 s after a play
// ended; "cancel" when its content is invalid.
class EasyDrawImage : public pv::Sprite {
public:
    static constexpr double COMPLETION_DELAY_MS = 1000;

    EasyDrawImage(std::shared_ptr<ElementProperties> record, double width, double height,
                  std::string defaultHandMD5 = "");
    ~EasyDrawImage() override;

    double maxSizeX;
    double maxSizeY;
    bool snapshotMode = true;
    // Writes the mode and, when the element is ready, shows it that way now.
    void setSnapshotMode(bool on);

    // Takes a copy of the record (camera cleared, scales 1, 1) and prepares it.
    void previewProperties(const std::shared_ptr<ElementProperties>& record);
    const std::shared_ptr<ElementProperties>& properties() const { return record_; }
    // False while the element is not ready; the play then starts once it is.
    bool playNow();
    void stopNow();
    std::shared_ptr<pv::BitmapData> getSnapshot(int size = 114);
    std::string getGIFDescription() const;

    double width() const override { return maxSizeX; }
    double height() const override { return maxSizeY; }
    const std::shared_ptr<DrawImage>& element() const { return element_; }
    const std::shared_ptr<Hand>& hand() const { return hand_; }
    bool playPending() const { return playPending_; }

private:
    void ready();
    void showSnapshot();
    void showLive();
    void playEnded();
    void cancelCompletion();

    std::string defaultHandMD5_;
    std::shared_ptr<ElementProperties> record_;
    std::shared_ptr<DrawImage> element_;
    std::shared_ptr<Hand> hand_;
    bool playPending_ = false;
    uint32_t completion_ = 0;
    uint32_t cancelNote_ = 0;
    pv::Connection prepared_, invalid_, finished_;
};

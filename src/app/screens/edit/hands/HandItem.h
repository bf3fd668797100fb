#pragma once
#include "app/ui/align/ContainerBase.h"
#include "app/ui/controls/scrollgrid/GridItemOwner.h"

#include <memory>
#include <string>

class AnySnapshotLoader;
class CustomHand;

// One cell of the hand picker: an installed hand's picture, or an online
// hand's thumbnail, on a white square.
class HandItem : public ContainerBase, public GridItemOwner {
public:
    static constexpr double SIZE = 105;

    HandItem();
    ~HandItem() override;

    // The first frame of the hand's clip, fitted and centred; blank
    // without a clip.
    void fromAsset(CustomHand& hand);
    void urlThumb(const std::string& address);
    void itemRemoved() override;

    // Test access: whether a picture is shown.
    bool hasPicture() const { return picture_ != nullptr; }
    AnySnapshotLoader* thumb() const { return thumb_.get(); }

private:
    std::shared_ptr<pv::DisplayObject> picture_;
    std::shared_ptr<AnySnapshotLoader> thumb_;
};

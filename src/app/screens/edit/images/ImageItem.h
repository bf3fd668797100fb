#pragma once
#include "app/ui/align/ContainerBase.h"
#include "app/ui/controls/scrollgrid/GridItemOwner.h"
#include "platform/core/Connection.h"

#include <any>
#include <memory>
#include <string>

class AnySnapshotLoader;

// One cell of the image picker: a thumbnail on a white tile that turns red
// under the pointer, with what a pick of it fetches.
class ImageItem : public ContainerBase, public GridItemOwner {
public:
    static constexpr double SIZE = 84;
    static constexpr double THUMB = 80;
    static constexpr uint32_t HOVER_COLOUR = 0xE4382A;
    static constexpr double FADE_SECONDS = 0.35;

    ImageItem(std::string selectMessage, std::any selectData, std::string internalName);
    ~ImageItem() override;

    std::shared_ptr<AnySnapshotLoader> asl;
    std::string selectMessage;
    std::any selectData;
    std::string internalName;

    void cancelLoader();
    void itemRemoved() override;
    // Test access: the red layer's opacity and visibility.
    pv::Sprite& hoverBox() const { return *hover_; }

private:
    void fade(double to);

    std::shared_ptr<pv::Sprite> back_, hover_;
    pv::Connections listeners_;
};

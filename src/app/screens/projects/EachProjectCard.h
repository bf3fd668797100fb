#pragma once
#include "app/dataStore/SelectProject.h"
#include "app/ui/align/ContainerBase.h"
#include "app/ui/controls/scrollgrid/GridItemOwner.h"
#include "app/ui/controls/scrollgrid/NamedValueSource.h"
#include "app/ui/defines/IconClass.h"
#include "platform/core/Connection.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class AnySnapshotLoader;
class BookClip;
namespace pv {
class Sprite;
}

// One card of the projects screen: a white box, the project's thumbnail
// stretched over it and an optional icon. The thumbnail is only prepared
// at construction; the screen loads and releases it as pages come near.
class EachProjectCard : public ContainerBase, public NamedValueSource, public GridItemOwner {
public:
    static constexpr int CARD_WIDTH = 266;
    static constexpr int CARD_HEIGHT = 150;

    EachProjectCard(const std::string& title, const std::string& thumbnailAddress, IconClass icon = {},
                    std::shared_ptr<SelectProject> project = nullptr, std::optional<double> date = std::nullopt);
    ~EachProjectCard() override;

    // Null when the title or the thumbnail address is "".
    std::optional<std::string> titleUpper;
    std::optional<double> dateField;

    NamedValue namedValue(const std::string& name) const override;
    void itemRemoved() override;

    // Starts the prepared load (nothing when loaded, loading or without an address).
    void loadThumbnail();
    // Drops a started or finished load; the address stays prepared.
    void releaseThumbnail();
    bool thumbnailRequested() const { return requested_; }
    bool thumbnailDecoded() const;
    // Requested and no longer loading (shown or failed).
    bool thumbnailSettled() const;
    // Called once a requested load has ended either way.
    std::function<void()> onThumbnailSettled;

    const std::string& thumbnailAddress() const { return address_; }
    const std::shared_ptr<SelectProject>& project() const { return project_; }
    // Null until the load is asked for.
    AnySnapshotLoader* loader() const { return loader_.get(); }
    BookClip* icon() const { return icon_.get(); }

    // Upper case of UTF-8 text as titles are compared and filtered.
    static std::string upperCase(const std::string& text);

private:
    void makeLoader();

    std::string address_;
    std::shared_ptr<SelectProject> project_;
    std::shared_ptr<AnySnapshotLoader> loader_;
    std::shared_ptr<BookClip> icon_;
    pv::Connections listeners_;
    bool requested_ = false;
    bool removed_ = false;
};

#pragma once
#include "app/dataStore/FilePro.h"
#include "platform/display/BitmapData.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// A project picked on the projects screen, as the screens pass it around.
struct SelectProject {
    SelectProject(std::string url = "", std::string title = "", std::string presURL = "", std::string folder = "",
                  uint32_t id = 0, bool local = true, std::shared_ptr<pv::BitmapData> thumb = nullptr)
        : selectedURL(std::move(url)), selectedTitle(std::move(title)), selectedPresURL(std::move(presURL)),
          selectedFolder(std::move(folder)), selectedUniqueID(id), isLocal(local), thumbnail(std::move(thumb)) {}

    std::string selectedURL;
    std::string selectedTitle;
    std::string selectedPresURL;
    std::string selectedFolder;
    uint32_t selectedUniqueID = 0;
    bool isLocal = true;
    std::shared_ptr<pv::BitmapData> thumbnail;

    // The thumbnail as JPEG at quality 90; none without one.
    std::optional<Bytes> getThumbnailAsBytes() const;
};

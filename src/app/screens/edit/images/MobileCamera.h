#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/EventDispatcher.h"

// The camera-roll reader: the pictures of the user's Pictures folder, and
// the chosen one copied into `data` a quarter at a time, one block per
// 80 ms, then "complete". Cancelled, it tells nothing.
class MobileCamera : public pv::EventDispatcher {
public:
    static constexpr double BLOCK_DELAY_MS = 80;
    static constexpr size_t MAX_FILES = 2000;
    static constexpr int MAX_DEPTH = 4;
    static constexpr uint64_t MAX_BYTES = uint64_t(64) << 20;

    struct Picture {
        std::filesystem::path path;
        std::string folder; // relative to the Pictures folder, "" at its top
        int64_t modified = 0;
    };

    MobileCamera();
    ~MobileCamera() override;

    // XDG_PICTURES_DIR, else ~/Pictures.
    static std::filesystem::path picturesFolder();
    // Regular files read as PNG, JPEG or GIF by their first bytes, newest
    // first, at most MAX_FILES of them, MAX_DEPTH folders deep, never
    // through a folder link.
    static std::vector<Picture> listPictures(const std::filesystem::path& folder);

    // Starts copying the chosen picture; false (nothing told) when it is no
    // regular file or cannot be opened.
    bool readChosen(const std::filesystem::path& path);
    void cancel();
    bool reading() const { return timer_ != 0; }

    std::vector<uint8_t> data;
    uint32_t totalSize = 0;
    uint32_t eachBlock = 0;
    uint32_t nextPos = 0;

private:
    void readBlock();

    std::ifstream input_;
    uint32_t timer_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

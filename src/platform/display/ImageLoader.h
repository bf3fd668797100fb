#pragma once
#include "platform/core/Connection.h"
#include "platform/core/Event.h"
#include "platform/core/EventDispatcher.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/ImageLoadEvent.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pv {

class EventLoop;
class URLLoader;

// Decodes PNG, JPEG or GIF (first frame) off the loop, on the shared
// WorkerPool: the result arrives as COMPLETE or IO_ERROR (ImageLoadEvent) on
// a later turn of the loop, never inside the load call. Sources: bytes, a
// file path, a file:// URL or an http(s) URL (through the HTTP loader).
// Decoded pictures are kept in ImageCache::shared(); a hit arrives the same
// way as a decode, and its bitmap is the shared one.
class ImageLoader : public EventDispatcher {
public:
    explicit ImageLoader(EventLoop& loop);
    ImageLoader();
    ~ImageLoader() override;

    void loadBytes(std::vector<uint8_t> bytes);
    void load(const std::string& pathOrUrl);
    // Forgets a pending load: no event follows.
    void close();

    const std::shared_ptr<BitmapData>& bitmap() const { return bitmap_; }
    const std::string& error() const { return error_; }

private:
    // Files larger than this are not read.
    static constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t(64) << 20;
    // Reads and decodes a local file on the worker pool.
    void readLater(std::string path, std::string shownAs, uint64_t ticket, std::string key);
    // key empty: by the bytes' digest.
    void decodeLater(std::vector<uint8_t> bytes, uint64_t ticket, std::string key);
    void finish(uint64_t ticket, ImageDecoder::Result r);
    void fail(uint64_t ticket, const std::string& why);

    EventLoop& loop_;
    std::unique_ptr<URLLoader> url_;
    Connections urlEvents_;
    std::shared_ptr<BitmapData> bitmap_;
    std::string error_;
    uint64_t ticket_ = 0;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pv

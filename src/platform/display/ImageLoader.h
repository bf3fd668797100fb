#pragma once
#include "platform/core/Connection.h"
#include "platform/core/Event.h"
#include "platform/core/EventDispatcher.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/ImageLoadEvent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pv {

class EventLoop;
class URLLoader;

// Decodes PNG, JPEG or GIF (first frame) asynchronously through the event
// loop: the result arrives as COMPLETE or IO_ERROR (ImageLoadEvent) on a
// later turn, never inside the load call. Sources: bytes, a file path, a
// file:// URL or an http(s) URL (through the HTTP loader).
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
    void decodeLater(std::vector<uint8_t> bytes, uint64_t ticket);
    void finish(uint64_t ticket, ImageDecoder::Result r);
    void fail(uint64_t ticket, const std::string& why);

    EventLoop& loop_;
    std::unique_ptr<URLLoader> url_;
    Connections urlEvents_;
    std::shared_ptr<BitmapData> bitmap_;
    std::string error_;
    uint64_t ticket_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pv

#include "platform/display/ImageLoader.h"

#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"
#include "platform/io/FileUrl.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/URLLoader.h"

namespace pv {

ImageLoader::ImageLoader(EventLoop& loop) : loop_(loop) {}
ImageLoader::ImageLoader() : loop_(EventLoop::current()) {}

ImageLoader::~ImageLoader() {
    *alive_ = false;
    urlEvents_.clear();
}

void ImageLoader::close() {
    ++ticket_;
    urlEvents_.clear();
    if (url_) url_->close();
    url_.reset();
}

void ImageLoader::decodeLater(std::vector<uint8_t> bytes, uint64_t ticket) {
    std::weak_ptr<bool> alive = alive_;
    loop_.post([this, alive, ticket, bytes = std::move(bytes)] {
        if (alive.expired() || ticket != ticket_) return;
        finish(ticket, ImageDecoder::decode(bytes));
    });
}

void ImageLoader::loadBytes(std::vector<uint8_t> bytes) {
    close();
    decodeLater(std::move(bytes), ticket_);
}

void ImageLoader::load(const std::string& pathOrUrl) {
    close();
    uint64_t ticket = ticket_;
    std::string url = pathOrUrl;
    if (url.find("://") == std::string::npos) url = FileUrl::fromPath(pathOrUrl);
    url_ = std::make_unique<URLLoader>(loop_);
    URLLoader* loader = url_.get();
    urlEvents_ += loader->addEventListener(Event::COMPLETE, [this, loader, ticket](Event&) {
        if (ticket != ticket_) return;
        decodeLater(loader->data(), ticket);
    });
    urlEvents_ += loader->addEventListener(IOErrorEvent::IO_ERROR, [this, ticket, pathOrUrl](Event& e) {
        auto* io = dynamic_cast<IOErrorEvent*>(&e);
        std::string why = "cannot load image " + pathOrUrl + (io ? ": " + io->text : std::string());
        Log::warn("display", why);
        std::weak_ptr<bool> alive = alive_;
        // Leave the loader's dispatch before reporting.
        loop_.post([this, alive, ticket, why] {
            if (!alive.expired()) fail(ticket, why);
        });
    });
    loader->load(HttpRequest(url));
}

void ImageLoader::fail(uint64_t ticket, const std::string& why) {
    if (ticket != ticket_) return;
    bitmap_.reset();
    error_ = why;
    ImageLoadEvent e(ImageLoadEvent::IO_ERROR, nullptr, why);
    dispatchEvent(e);
}

void ImageLoader::finish(uint64_t ticket, ImageDecoder::Result r) {
    if (ticket != ticket_) return;
    if (!r) {
        fail(ticket, r.error);
        return;
    }
    bitmap_ = r.bitmap;
    error_.clear();
    ImageLoadEvent e(Event::COMPLETE, bitmap_);
    dispatchEvent(e);
}

} // namespace pv

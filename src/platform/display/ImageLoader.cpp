/*
 * Loads one picture at a time: load() or loadBytes() settles the source, a worker job decodes it,
 * and finish() or fail() stores the outcome and dispatches the event on the loop. Both entry
 * points begin with close(), which raises ticket_, and a callback carrying an older ticket is
 * dropped. Results coming back from a worker or a posted task first test alive_, because the this
 * they captured may be gone. Workers use captured values and the shared cache only, so the
 * loader's fields need no lock.
 */
#include "platform/display/ImageLoader.h"

#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"
#include "platform/core/WorkerPool.h"
#include "platform/display/ImageCache.h"
#include "platform/io/FileUrl.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/URLLoader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace pv {

ImageLoader::ImageLoader(EventLoop& loop) : loop_(loop) {}
// The loop is kept by reference in both constructors, so it must outlive the loader.
ImageLoader::ImageLoader() : loop_(EventLoop::current()) {}

// Releasing alive_ along with the other members expires the weak pointers held by pending
// callbacks. Destroy the loader on the loop's thread: those callbacks test expired() and then use
// this without holding anything.
ImageLoader::~ImageLoader() {
    *alive_ = false;
    *cancelled_ = true;
    urlEvents_.clear();
}

// bitmap() and error() keep the previous outcome until the next finish() or fail().
void ImageLoader::close() {
    ++ticket_;
    *cancelled_ = true;
    // A fresh flag is needed because the old one stays shared with the abandoned job; resetting it
    // to false would revive that job.
    cancelled_ = std::make_shared<std::atomic<bool>>(false);
    // Listeners go before the loader is closed, so nothing it dispatches while closing can reach
    // this object.
    urlEvents_.clear();
    if (url_) url_->close();
    url_.reset();
}

void ImageLoader::decodeLater(std::vector<uint8_t> bytes, uint64_t ticket, std::string key) {
    std::weak_ptr<bool> alive = alive_;
    // The digest is taken here: the crypto library keeps per-thread state that
    // a worker would leave behind.
    if (key.empty()) key = ImageCache::bytesKey(bytes);
    // The worker touches only the bytes and the cache; the loader is looked at on the loop.
    WorkerPool::shared().run(
        loop_,
        [this, alive, ticket, bytes = std::move(bytes), key = std::move(key)]() mutable -> EventLoop::Task {
            ImageDecoder::Result r;
            // Looked up here even after a miss in load(), since another job may have stored the
            // same picture meanwhile; loadBytes() makes no earlier lookup.
            if (auto hit = ImageCache::shared().find(key)) {
                r.bitmap = std::move(hit);
            } else {
                r = ImageDecoder::decode(bytes);
                if (r) ImageCache::shared().insert(key, r.bitmap);
            }
            // Frees the encoded bytes on the worker instead of keeping them until the job object
            // is destroyed.
            std::vector<uint8_t>().swap(bytes);
            return [this, alive, ticket, r = std::move(r)]() mutable {
                if (!alive.expired()) finish(ticket, std::move(r));
            };
        },
        cancelled_);
}

void ImageLoader::readLater(std::string path, std::string shownAs, uint64_t ticket, std::string key) {
    std::weak_ptr<bool> alive = alive_;
    WorkerPool::shared().run(
        loop_,
        [this, alive, ticket, path = std::move(path), shownAs = std::move(shownAs),
         key = std::move(key)]() -> EventLoop::Task {
            ImageDecoder::Result r;
            std::string why;
            if (auto hit = ImageCache::shared().find(key)) {
                r.bitmap = std::move(hit);
            } else {
                std::vector<uint8_t> bytes;
                std::error_code ec;
                const auto size = std::filesystem::file_size(path, ec);
                std::ifstream in(path, std::ios::binary);
                // ec is tested before the size, because a failed file_size returns the largest
                // possible value and would otherwise be reported as a file that is too large.
                if (ec || !in) {
                    why = "cannot read the file";
                } else if (size > kMaxFileBytes) {
                    why = "the file is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
                } else {
                    bytes.resize(std::size_t(size));
                    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
                    // Trims to what was really read, in case the file shrank after its size was
                    // taken; the decoder then never sees zero padding.
                    bytes.resize(std::size_t(std::max<std::streamsize>(0, in.gcount())));
                    r = ImageDecoder::decode(bytes);
                    if (r) ImageCache::shared().insert(key, r.bitmap);
                }
            }
            return [this, alive, ticket, r = std::move(r), why = std::move(why), shownAs]() mutable {
                // The order matters: ticket_ belongs to the loader and may be read only once it is
                // known to be alive. The test also keeps a superseded load from logging a warning.
                if (alive.expired() || ticket != ticket_) return;
                if (!why.empty()) {
                    const std::string text = "cannot load image " + shownAs + ": " + why;
                    Log::warn("display", text);
                    fail(ticket, text);
                    return;
                }
                finish(ticket, std::move(r));
            };
        },
        cancelled_);
}

void ImageLoader::loadBytes(std::vector<uint8_t> bytes) {
    close();
    decodeLater(std::move(bytes), ticket_, {});
}

void ImageLoader::load(const std::string& pathOrUrl) {
    close();
    uint64_t ticket = ticket_;
    std::string url = pathOrUrl;
    if (url.find("://") == std::string::npos) url = FileUrl::fromPath(pathOrUrl);
    std::string key;
    if (FileUrl::isFileUrl(url)) {
        // A rewritten file has another size or time: it misses.
        if (auto path = FileUrl::toPath(url)) key = ImageCache::fileKey(path->string());
    } else {
        key = ImageCache::urlKey(url);
    }
    if (auto hit = ImageCache::shared().find(key)) {
        std::weak_ptr<bool> alive = alive_;
        // Posted even though the picture is at hand, so callers can add listeners after load()
        // returns. The captured hit keeps the bitmap alive until that turn.
        loop_.post([this, alive, ticket, hit] {
            if (alive.expired()) return;
            ImageDecoder::Result r;
            r.bitmap = hit;
            finish(ticket, std::move(r));
        });
        return;
    }
    if (FileUrl::isFileUrl(url) && !key.empty()) {
        // A local file is read on the worker as well: hundreds read on the loop would hold one turn.
        readLater(FileUrl::toPath(url)->string(), pathOrUrl, ticket, std::move(key));
        return;
    }
    url_ = std::make_unique<URLLoader>(loop_);
    URLLoader* loader = url_.get();
    urlEvents_ += loader->addEventListener(Event::COMPLETE, [this, loader, ticket, key](Event&) {
        if (ticket != ticket_) return;
        // Without a key (a file that could not be looked at) the bytes' digest stands in.
        decodeLater(loader->data(), ticket, key);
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
    // State is updated before the dispatch, so a listener reading bitmap() or error() sees this
    // outcome and not the previous one.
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

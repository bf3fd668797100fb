/*
 * Keeps decoded bitmaps under string keys and drops the longest unused ones when their total cost
 * passes the cap. order_ holds the entries from newest to oldest, and index_ maps each key to its
 * list node, so finding, moving and erasing need no search of the list. Both containers and bytes_
 * must change together under mutex_, otherwise the index would point at dead nodes or the total
 * would drift.
 */
#include "platform/display/ImageCache.h"

#include "platform/codec/Digest.h"

#include <chrono>
#include <filesystem>

namespace pv {

ImageCache::ImageCache(std::size_t capBytes) : cap_(capBytes) {}

ImageCache& ImageCache::shared() {
    static ImageCache cache;
    return cache;
}

// The error_code overloads report failure without throwing. The empty key returned then is ignored
// by both find and insert. A rewritten file gets a new key, and its old entry simply ages out.
std::string ImageCache::fileKey(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p(path);
    const auto size = std::filesystem::file_size(p, ec);
    if (ec) return {};
    const auto when = std::filesystem::last_write_time(p, ec);
    if (ec) return {};
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    return "file:" + std::to_string(size) + ":" + std::to_string(ns) + ":" + path;
}

std::string ImageCache::urlKey(const std::string& url) { return "url:" + url; }

std::string ImageCache::bytesKey(const std::vector<uint8_t>& bytes) {
    return "md5:" + Digest::md5(ByteView(bytes.data(), bytes.size()));
}

std::size_t ImageCache::costOf(const BitmapData& b) {
    return std::size_t(std::max(0, b.stride())) * std::size_t(std::max(0, b.height())) + 256;
}

std::shared_ptr<BitmapData> ImageCache::find(const std::string& key) {
    if (key.empty()) return nullptr;
    std::lock_guard lock(mutex_);
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    if (it->second->bitmap->disposed()) {
        // Someone disposed a shared picture: it is of no use to anybody.
        bytes_ -= it->second->cost;
        order_.erase(it->second);
        index_.erase(it);
        return nullptr;
    }
    // splice relinks the node without copying it, so the iterator stored in index_ stays valid.
    order_.splice(order_.begin(), order_, it->second);
    return it->second->bitmap;
}

bool ImageCache::contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return index_.count(key) != 0;
}

void ImageCache::insert(const std::string& key, std::shared_ptr<BitmapData> bitmap) {
    if (key.empty() || !bitmap) return;
    const std::size_t cost = costOf(*bitmap);
    std::lock_guard lock(mutex_);
    if (cost > cap_) return; // it would push out everything and still not fit
    // A repeated key replaces its entry; the old cost comes off first so it is not counted twice.
    if (auto it = index_.find(key); it != index_.end()) {
        bytes_ -= it->second->cost;
        order_.erase(it->second);
        index_.erase(it);
    }
    bytes_ += cost;
    order_.push_front({key, std::move(bitmap), cost});
    index_[key] = order_.begin();
    trim();
}

// The caller must hold mutex_, which is not recursive. With a cap of 100 and costs 60 and 50, the
// total of 110 drops the older entry. The index goes first because the key lives in the node.
void ImageCache::trim() {
    while (bytes_ > cap_ && !order_.empty()) {
        bytes_ -= order_.back().cost;
        index_.erase(order_.back().key);
        order_.pop_back();
    }
}

void ImageCache::setCapacity(std::size_t capBytes) {
    std::lock_guard lock(mutex_);
    cap_ = capBytes;
    trim();
}

std::size_t ImageCache::capacity() const {
    std::lock_guard lock(mutex_);
    return cap_;
}

std::size_t ImageCache::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::size_t ImageCache::size() const {
    std::lock_guard lock(mutex_);
    return order_.size();
}

void ImageCache::clear() {
    std::lock_guard lock(mutex_);
    order_.clear();
    index_.clear();
    bytes_ = 0;
}

} // namespace pv

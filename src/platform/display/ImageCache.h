#pragma once
#include "platform/display/BitmapData.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace pv {

// Decoded pictures kept for the run, shared by every ImageLoader: the
// least recently used go first once the bytes pass the cap. Bitmaps are
// shared, never copied: users must not draw into them or dispose them.
// Any thread.
class ImageCache {
public:
    static constexpr std::size_t DEFAULT_CAP_BYTES = std::size_t(256) << 20;

    explicit ImageCache(std::size_t capBytes = DEFAULT_CAP_BYTES);
    static ImageCache& shared();

    // Keys: a file by its path, size and modification time (empty when it
    // cannot be read: no caching), a web address as it is, bytes by digest.
    static std::string fileKey(const std::string& path);
    static std::string urlKey(const std::string& url);
    static std::string bytesKey(const std::vector<uint8_t>& bytes);

    std::shared_ptr<BitmapData> find(const std::string& key); // null on a miss; a hit becomes the newest
    void insert(const std::string& key, std::shared_ptr<BitmapData> bitmap);
    bool contains(const std::string& key) const; // without making it the newest
    void setCapacity(std::size_t capBytes);
    std::size_t capacity() const;
    std::size_t bytes() const;
    std::size_t size() const;
    void clear();

private:
    struct Entry {
        std::string key;
        std::shared_ptr<BitmapData> bitmap;
        std::size_t cost; // as counted when it came (a disposed picture has no size)
    };
    static std::size_t costOf(const BitmapData& b);
    void trim();

    mutable std::mutex mutex_;
    std::size_t cap_;
    std::size_t bytes_ = 0;
    std::list<Entry> order_; // newest first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

} // namespace pv

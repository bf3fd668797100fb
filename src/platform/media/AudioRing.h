#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace pv {

// Single-producer single-consumer ring of floats: the only thing the loop
// thread and a sound device's callback thread share. No locks; each side
// owns one index.
class AudioRing {
public:
    explicit AudioRing(std::size_t capacity) : data_(capacity + 1) {}

    std::size_t available() const {
        std::size_t w = write_.load(std::memory_order_acquire), r = read_.load(std::memory_order_acquire);
        return w >= r ? w - r : w + data_.size() - r;
    }
    std::size_t space() const { return data_.size() - 1 - available(); }

    // Producer side: copies as much as fits, returns the count copied.
    std::size_t push(const float* src, std::size_t n) {
        n = std::min(n, space());
        std::size_t w = write_.load(std::memory_order_relaxed);
        std::size_t first = std::min(n, data_.size() - w); // up to the end, the rest from the start
        std::copy_n(src, first, data_.begin() + w);
        std::copy_n(src + first, n - first, data_.begin());
        write_.store((w + n) % data_.size(), std::memory_order_release);
        return n;
    }

    // Consumer side: copies up to n, returns the count copied.
    std::size_t pop(float* dst, std::size_t n) {
        n = std::min(n, available());
        std::size_t r = read_.load(std::memory_order_relaxed);
        std::size_t first = std::min(n, data_.size() - r);
        std::copy_n(data_.begin() + r, first, dst);
        std::copy_n(data_.begin(), n - first, dst + first);
        read_.store((r + n) % data_.size(), std::memory_order_release);
        return n;
    }

private:
    std::vector<float> data_;
    std::atomic<std::size_t> write_{0};
    std::atomic<std::size_t> read_{0};
};

} // namespace pv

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
        for (std::size_t i = 0; i < n; ++i) {
            data_[w] = src[i];
            w = w + 1 == data_.size() ? 0 : w + 1;
        }
        write_.store(w, std::memory_order_release);
        return n;
    }

    // Consumer side: copies up to n, returns the count copied.
    std::size_t pop(float* dst, std::size_t n) {
        n = std::min(n, available());
        std::size_t r = read_.load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < n; ++i) {
            dst[i] = data_[r];
            r = r + 1 == data_.size() ? 0 : r + 1;
        }
        read_.store(r, std::memory_order_release);
        return n;
    }

private:
    std::vector<float> data_;
    std::atomic<std::size_t> write_{0};
    std::atomic<std::size_t> read_{0};
};

} // namespace pv

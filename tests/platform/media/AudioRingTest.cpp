/*
 * Exercises a float ring buffer in two ways: one test checks the exact counts that push and pop
 * return around the wrap, the other streams numbered values between two threads.
 */
#include "platform/media/AudioRing.h"

#include <gtest/gtest.h>

#include <thread>

TEST(AudioRing, KeepsOrderAcrossTheWrapAndNeverOverfills) {
    pv::AudioRing ring(5);
    float in[7] = {1, 2, 3, 4, 5, 6, 7}, out[7] = {};
    EXPECT_EQ(ring.push(in, 7), 5u);
    EXPECT_EQ(ring.space(), 0u);
    EXPECT_EQ(ring.pop(out, 3), 3u);
    // Only 4 and 5 are left in the five slots, so 6 and 7 fit and run past the end of the storage.
    EXPECT_EQ(ring.push(in + 5, 2), 2u);
    EXPECT_EQ(ring.pop(out + 3, 7), 4u);
    EXPECT_EQ(std::vector<float>(out, out + 7), (std::vector<float>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(ring.available(), 0u);
}

// One producer and one consumer thread, as with a sound device: every
// value arrives once and in order.
TEST(AudioRing, ProducerAndConsumerThreads) {
    pv::AudioRing ring(64);
    // Floats hold whole numbers exactly up to 2^24, so 200000 values still compare with ==.
    constexpr int kCount = 200000;
    std::thread producer([&] {
        float v = 0;
        while (v < kCount) {
            float chunk[16];
            int n = 0;
            for (; n < 16 && v + float(n) < kCount; ++n) chunk[n] = v + float(n);
            std::size_t pushed = ring.push(chunk, std::size_t(n));
            // Moves on only by what the ring took; the rest is built again next turn.
            v += float(pushed);
        }
    });
    float expected = 0;
    bool inOrder = true;
    while (expected < kCount) {
        float buf[32];
        std::size_t n = ring.pop(buf, 32);
        for (std::size_t i = 0; i < n; ++i) {
            inOrder = inOrder && buf[i] == expected;
            expected += 1;
        }
    }
    producer.join();
    EXPECT_TRUE(inOrder);
}

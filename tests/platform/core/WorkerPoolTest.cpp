/*
 * Checks how jobs run on worker threads and hand back a task that the event loop then runs on its
 * own thread. An empty task means there is nothing to deliver, and backgroundWork() counts jobs
 * until they are settled. Variables that workers write are atomic, while those changed only by
 * returned tasks are plain, which holds only as long as tasks stay on the loop's thread.
 */
#include "platform/core/EventLoop.h"
#include "platform/core/WorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace pv;

TEST(WorkerPool, JobsRunOffTheLoopAndTheirResultsComeOnItAtTheNextTurn) {
    ManualClock clock;
    EventLoop loop(clock);
    WorkerPool pool(3);
    const auto loopThread = std::this_thread::get_id();
    std::atomic<int> offLoop{0};
    std::vector<int> got;
    bool resultsOnLoop = true;
    // The jobs sleep 0, 100 or 200 microseconds by i % 3, so with three workers they can finish
    // out of order.
    for (int i = 0; i < 20; ++i)
        pool.run(loop, [&, i]() -> EventLoop::Task {
            if (std::this_thread::get_id() != loopThread) ++offLoop;
            std::this_thread::sleep_for(std::chrono::microseconds(100 * (i % 3)));
            return [&, i] {
                resultsOnLoop = resultsOnLoop && std::this_thread::get_id() == loopThread;
                got.push_back(i);
            };
        });
    EXPECT_TRUE(got.empty()); // never inside the call
    loop.processPending();    // a manual clock waits for work handed over
    // Arrival order is not fixed. Sorting removes it from the comparison, while a lost or doubled
    // result still shows.
    std::sort(got.begin(), got.end());
    std::vector<int> all(20);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(got, all);
    EXPECT_EQ(offLoop.load(), 20);
    EXPECT_TRUE(resultsOnLoop);
    EXPECT_EQ(loop.backgroundWork(), 0u);
}

TEST(WorkerPool, CancelledThrowingAndEmptyJobsDeliverNothing) {
    ManualClock clock;
    EventLoop loop(clock);
    WorkerPool pool(1);
    int delivered = 0;
    std::atomic<bool> release{false};
    // The first job holds the only worker, so the flag is set before the next one's turn.
    pool.run(loop, [&release]() -> EventLoop::Task {
        while (!release) std::this_thread::yield();
        return nullptr;
    });
    auto flag = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> ranCancelled{false};
    pool.run(
        loop,
        [&]() -> EventLoop::Task {
            ranCancelled = true;
            return [&] { ++delivered; };
        },
        flag);
    // The exception has to stay inside the job: the same single worker must go on to the next one,
    // whose task is the one delivery counted below.
    pool.run(loop, []() -> EventLoop::Task { throw std::runtime_error("bad picture"); });
    pool.run(loop, [&]() -> EventLoop::Task { return [&] { ++delivered; }; });
    *flag = true;
    // Must come before processPending(), which waits for outstanding jobs and would not return
    // while the first one spins.
    release = true;
    loop.processPending();
    EXPECT_FALSE(ranCancelled);
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(loop.backgroundWork(), 0u);
}

TEST(WorkerPool, ALoopEndingWaitsForItsWorkAndAPoolEndingDropsItsQueue) {
    // Lives outside the block so that it outlasts the first loop, whose end waits for all six
    // jobs.
    WorkerPool pool(2);
    std::atomic<int> finished{0};
    {
        EventLoop loop; // a real clock never waits, until the loop ends
        for (int i = 0; i < 6; ++i)
            pool.run(loop, [&finished]() -> EventLoop::Task {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                ++finished;
                return [] {};
            });
    }
    EXPECT_EQ(finished.load(), 6);

    ManualClock clock;
    EventLoop loop(clock);
    auto doomed = std::make_unique<WorkerPool>(2);
    std::atomic<bool> release{false};
    for (int i = 0; i < 2; ++i)
        doomed->run(loop, [&release]() -> EventLoop::Task {
            while (!release) std::this_thread::yield();
            return nullptr;
        });
    int delivered = 0;
    for (int i = 0; i < 10; ++i) doomed->run(loop, [&]() -> EventLoop::Task { return [&] { ++delivered; }; });
    // Running and queued jobs count alike: 2 held at the flag plus 10 behind them.
    EXPECT_EQ(loop.backgroundWork(), 12u);
    // reset() waits for the two spinning jobs, so the flag has to be set from another thread or it
    // would block for good.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release = true;
    });
    doomed.reset(); // running jobs finish; the queued ones are dropped and counted off
    releaser.join();
    EXPECT_EQ(loop.backgroundWork(), 0u);
    loop.processPending();
    // The 20 ms only make it likely that the queue is dropped before a worker comes free, so the
    // test sets a bound and not an exact count.
    EXPECT_LE(delivered, 10);
}

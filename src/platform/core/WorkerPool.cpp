/*
 * Runs jobs on worker threads and posts the task each returns back to the loop that asked for it.
 * Every queued item counts as background work of its loop from run() until endBackground(),
 * whether it runs, is cancelled, throws or is dropped at shutdown.
 */
#include "platform/core/WorkerPool.h"

#include "platform/core/Log.h"

#include <algorithm>

namespace pv {

WorkerPool::WorkerPool(int threads) {
    for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    std::deque<Item> dropped;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        dropped.swap(queue_);
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
    // Dropped items were counted in run(), so they must be counted off or their loops would wait
    // for them.
    for (auto& item : dropped) item.loop->endBackground();
}

WorkerPool& WorkerPool::shared() {
    // With 12 cores, 6 is clamped to 4; an unknown count of 0 gives 2.
    static WorkerPool pool(std::clamp(int(std::thread::hardware_concurrency()) / 2, 2, 4));
    return pool;
}

void WorkerPool::run(EventLoop& loop, Job job, CancelFlag cancelled) {
    loop.beginBackground();
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({&loop, std::move(job), std::move(cancelled)});
    }
    wake_.notify_one();
}

void WorkerPool::work() {
    for (;;) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            item = std::move(queue_.front());
            queue_.pop_front();
        }
        if (!item.cancelled || !item.cancelled->load()) {
            try {
                if (EventLoop::Task deliver = item.job()) item.loop->post(std::move(deliver));
            } catch (const std::exception& e) {
                Log::error("core", std::string("background job failed: ") + e.what());
            } catch (...) {
                Log::error("core", "background job failed");
            }
        }
        item.job = nullptr; // what the job holds goes here, off the loop
        // Comes after post(), so a loop waiting for its background work finds the result already
        // queued.
        item.loop->endBackground();
    }
}

} // namespace pv

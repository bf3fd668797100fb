#pragma once
#include "platform/core/EventLoop.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pv {

// A few threads for pure work off the loop (decoding, encoding). A job runs
// on a worker and returns the task that delivers its result; that task runs
// on the job's loop at a later turn. Jobs start in the order given.
class WorkerPool {
public:
    using Job = std::function<EventLoop::Task()>;
    using CancelFlag = std::shared_ptr<const std::atomic<bool>>;

    explicit WorkerPool(int threads);
    ~WorkerPool(); // running jobs finish; queued ones are dropped
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The run's pool: half the cores, 2 to 4 threads, started on first use.
    static WorkerPool& shared();

    // A job whose flag is set when its turn comes is dropped unrun (and
    // delivers nothing). A job that throws delivers nothing (logged).
    void run(EventLoop& loop, Job job, CancelFlag cancelled = {});
    int threads() const { return int(threads_.size()); }

private:
    struct Item {
        EventLoop* loop;
        Job job;
        CancelFlag cancelled;
    };
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> queue_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

} // namespace pv

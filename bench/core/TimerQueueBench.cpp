// Timer queue of the event loop: schedule N one-shot timeouts at scattered
// times, clear a tenth of them, then advance the manual clock past all of
// them. Registered at several sizes so the cost per timer can be compared
// (it should grow like log N, not N). The baseline is a bare
// std::priority_queue of the same deadlines with the same callbacks: the
// least any timer queue has to do.
#include "platform/core/EventLoop.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <queue>
#include <random>
#include <vector>

namespace {

std::vector<double> deadlines(int n) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(0, 60000);
    std::vector<double> v(n);
    for (auto& x : v) x = d(rng);
    return v;
}

void timers_ours(benchmark::State& state) {
    int n = int(state.range(0));
    auto when = deadlines(n);
    for (auto _ : state) {
        pv::ManualClock clock;
        pv::EventLoop loop(clock);
        loop.setFrameRate(1); // keep frames out of the measurement
        long fired = 0;
        std::vector<uint32_t> handles;
        handles.reserve(n);
        for (double t : when) handles.push_back(loop.setTimeout([&fired] { ++fired; }, t));
        for (int i = 0; i < n; i += 10) loop.clearTimeout(handles[i]);
        loop.advance(60001);
        benchmark::DoNotOptimize(fired);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void timers_baseline(benchmark::State& state) {
    int n = int(state.range(0));
    auto when = deadlines(n);
    struct Item {
        double due;
        std::function<void()> fn;
        bool operator>(const Item& o) const { return due > o.due; }
    };
    for (auto _ : state) {
        long fired = 0;
        std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
        for (double t : when) q.push({t, [&fired] { ++fired; }});
        while (!q.empty()) {
            q.top().fn();
            q.pop();
        }
        benchmark::DoNotOptimize(fired);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(timers_ours)->Name("timer_queue/ours")->Arg(1000)->Arg(10000);
BENCHMARK(timers_baseline)->Name("timer_queue/baseline")->Arg(1000)->Arg(10000);
BENCHMARK_MAIN();

// Timing an operation of ours against its yardstick in one benchmark, in
// alternating slices. This machine's memory speed changes while it runs
// (other work on the same cache comes and goes), so two benchmarks run one
// after the other can meet different machines; slices about a millisecond
// long, taken in turn, meet the same one. The row's ratio is the
// median of the per-round ratios, which a slice caught by an interruption
// does not move.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace bench {

// One drawing operation set up to run again and again (it owns what it draws
// on), and the items (destination pixels) one run makes.
struct Operation {
    std::function<void()> run;
    long long items = 0;
};

// A benchmark of one operation on its own.
inline void run_alone(benchmark::State& state, const Operation& op) {
    for (auto _ : state) op.run();
    state.SetItemsProcessed(state.iterations() * op.items);
}

// A memcpy of one frame of 32-bit pixels: the physical reference of the
// frame rows ("memcpy-frames"), 1024 x 768 unless told otherwise.
inline Operation frame_copy(int width = 1024, int height = 768) {
    const std::size_t n = std::size_t(width) * std::size_t(height);
    auto from = std::make_shared<std::vector<std::uint32_t>>(n), to = std::make_shared<std::vector<std::uint32_t>>(n);
    for (std::size_t i = 0; i < n; ++i) (*from)[i] = std::uint32_t(i * 2654435761u);
    return {[from, to] {
                std::memcpy(to->data(), from->data(), from->size() * sizeof(std::uint32_t));
                benchmark::ClobberMemory();
            },
            static_cast<long long>(n)};
}

// Times `ours` against `yardstick` and/or `frame` (a frame_copy()) in one
// benchmark, manual time. Each side runs in slices of about `slice_seconds`
// (as many runs as that takes, at least one); an iteration is one round, a
// slice of each side timed on its own, the order turned every round so each
// side takes each place as often. A slice starts with one run left out of
// its time, which brings the side's pictures back into the caches: each
// side is timed as a row of its own would time it, drawing again what it
// has just drawn, rather than after the other side's drawing has pushed its
// pictures out. The benchmark's time and items are ours;
// the counters, present on every interleaved row so that their CSV lines
// share columns:
//   yardstick_rate, memcpy_rate  the other sides' items per second over the
//                                whole run (0 when the side is not timed),
//   x_yardstick, x_memcpy        ours over that side: the median of the
//                                rounds' ratios of items per second.
inline void interleaved(benchmark::State& state, const Operation& ours, const Operation* yardstick,
                        const Operation* frame = nullptr, double slice_seconds = 500e-6) {
    using clock = std::chrono::steady_clock;
    struct Side {
        explicit Side(const Operation* o) : op(o) {}
        const Operation* op;
        int runs = 1;
        double seconds = 0, last = 0;
        std::vector<double> ratios;
    };
    std::vector<Side> sides{Side(&ours)};
    if (yardstick) sides.emplace_back(yardstick);
    if (frame) sides.emplace_back(frame);
    const auto time_slice = [](Side& side) {
        side.op->run();
        const auto start = clock::now();
        for (int i = 0; i < side.runs; ++i) side.op->run();
        return std::chrono::duration<double>(clock::now() - start).count();
    };
    for (Side& side : sides) {
        const double once = time_slice(side);
        side.runs = int(std::clamp(std::ceil(slice_seconds / std::max(once, 1e-9)), 1.0, 1e4));
    }
    const auto rate = [](const Side& side) { return double(side.runs) * double(side.op->items) / side.last; };
    std::size_t first = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < sides.size(); ++i) {
            Side& side = sides[(first + i) % sides.size()];
            side.last = time_slice(side);
            side.seconds += side.last;
        }
        first = (first + 1) % sides.size();
        state.SetIterationTime(sides[0].last);
        for (std::size_t i = 1; i < sides.size(); ++i) sides[i].ratios.push_back(rate(sides[0]) / rate(sides[i]));
    }
    state.SetItemsProcessed(state.iterations() * sides[0].runs * ours.items);
    const auto counters = [&](const Operation* op, const char* rate_name, const char* ratio_name) {
        double total_rate = 0, median = 0;
        for (Side& side : sides) {
            if (side.op != op || op == nullptr || side.ratios.empty()) continue;
            total_rate = double(state.iterations()) * side.runs * double(op->items) / side.seconds;
            auto middle = side.ratios.begin() + std::ptrdiff_t(side.ratios.size() / 2);
            std::nth_element(side.ratios.begin(), middle, side.ratios.end());
            median = *middle;
        }
        state.counters[rate_name] = total_rate;
        state.counters[ratio_name] = median;
    };
    counters(yardstick, "yardstick_rate", "x_yardstick");
    counters(frame, "memcpy_rate", "x_memcpy");
}

}  // namespace bench

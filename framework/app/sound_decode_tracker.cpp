// Tracker modules through libopenmpt.
#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <ostream>
#include <streambuf>

#include "framework/app/sound_decode.h"

namespace Kiln {

namespace {

constexpr std::uint32_t kModuleRate = 44100;
// Bounds the memory a long module can take: 44100 * 600 frames of 4 bytes are 105,840,000 bytes.
constexpr std::uint32_t kModuleMaxSeconds = 600;

// Swallows libopenmpt's messages about the files it reads.
struct QuietBuffer : std::streambuf {
    // Returning the character reports it as written; returning end-of-file would put the stream in
    // an error state.
    int overflow(int c) override { return c; }
};

}  // namespace

bool render_tracker_module(const std::uint8_t* bytes, std::size_t size, PcmSound& out,
                           std::vector<std::int64_t>& order_bytes) {
    out = PcmSound{};
    order_bytes.clear();
    if (!bytes || size == 0) return false;
    QuietBuffer quiet;
    std::ostream log(&quiet);
    try {
        openmpt::module module(bytes, size, log);
        module.set_repeat_count(0);
        out.format.channels = 2;
        out.format.rate = kModuleRate;
        out.format.bits = 16;
        // -1 marks an order not yet reached. A negative count is raised to 0 first, since it would
        // become a huge size.
        order_bytes.assign(static_cast<std::size_t>(std::max(module.get_num_orders(), 0)), -1);
        constexpr std::size_t block = 1024;
        std::int16_t frames[block * 2];
        std::uint64_t total = 0;
        // Tested before each block, so the last one may pass the limit by less than 1024 frames.
        while (total < std::uint64_t(kModuleRate) * kModuleMaxSeconds) {
            const std::int32_t order = module.get_current_order();
            // Only the first visit is kept, so a jump back leaves the offset alone. The order is
            // sampled once per block: after two full blocks the offset is 2 * 4096 = 8192.
            if (order >= 0 && std::size_t(order) < order_bytes.size() && order_bytes[std::size_t(order)] < 0)
                order_bytes[std::size_t(order)] = static_cast<std::int64_t>(out.bytes.size());
            const std::size_t n = module.read_interleaved_stereo(std::int32_t(kModuleRate), block, frames);
            if (n == 0) break;
            const auto* first = reinterpret_cast<const std::uint8_t*>(frames);
            // One frame is two 16-bit samples, hence 4 bytes.
            out.bytes.insert(out.bytes.end(), first, first + n * 4);
            total += n;
        }
    } catch (...) {
        // libopenmpt reports unreadable data (and running out of memory)
        // by throwing.
        out = PcmSound{};
        order_bytes.clear();
        return false;
    }
    return !out.bytes.empty();
}

}  // namespace Kiln

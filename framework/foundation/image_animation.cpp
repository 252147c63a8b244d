/*
 * Turns a manifest's animation settings into a consistent frame count, frame map, delay list and
 * total time. The steps build on each other: the map settles the frame count, which then sizes the
 * delays that are summed.
 */
#include "framework/foundation/image_animation.h"

#include <climits>
#include <cstdint>

namespace Kiln {

void setup_image_animation(ImageAnimation& a, int cells, int begin_delay, int end_delay) {
    a.frame_count = cells < 1 ? 1 : cells;
    if (a.frame_delay < 1) a.frame_delay = 1;

    // Four cells give 0 1 2 3 2 1, so six frames; the end cells are not repeated, and the loop
    // restarts cleanly at 0.
    if (a.kind == 2 && a.frame_count > 1) {  // there and back: 0 .. n-1 .. 1
        a.frame_map.clear();
        for (int i = 0; i < a.frame_count; ++i) a.frame_map.push_back(i);
        for (int i = a.frame_count - 2; i >= 1; --i) a.frame_map.push_back(i);
    }
    if (!a.frame_map.empty()) a.frame_count = int(a.frame_map.size());

    if (begin_delay > 0) {
        if (a.frame_delays.empty()) a.frame_delays.push_back(0);
        a.frame_delays[0] = begin_delay;
    }
    if (end_delay > 0) {
        if (int(a.frame_delays.size()) < a.frame_count) a.frame_delays.resize(std::size_t(a.frame_count), 0);
        a.frame_delays[std::size_t(a.frame_count) - 1] = end_delay;
    }
    if (!a.frame_delays.empty()) {
        a.frame_delays.resize(std::size_t(a.frame_count), 0);
        std::int64_t total = 0;
        for (int& d : a.frame_delays) {
            // Entries left at 0 take the common delay. Three frames with frame_delay 10 and
            // begin_delay 50 become 50, 10, 10, a total of 70.
            if (d < 1) d = a.frame_delay;
            total += d;
        }
        // Delays come from a file: a sum beyond an int is held at its largest value.
        a.total_time = total > INT_MAX ? INT_MAX : int(total);
    } else {
        std::int64_t total = std::int64_t(a.frame_count) * a.frame_delay;
        a.total_time = total > INT_MAX ? INT_MAX : int(total);
    }
    if (!a.frame_map.empty()) a.frame_map.resize(std::size_t(a.frame_count), 0);
}

}  // namespace Kiln

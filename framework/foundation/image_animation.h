// An image's animation description, as a resource manifest gives it.
//
// The images in memory copy it from their resource record; what it means is
// decided here: `kind` 0 none, 1 once, 2 ping-pong, 3 loop; `frame_map` maps a
// frame to the cell it shows (empty: frame i shows cell i); `frame_delays`
// holds one delay per frame (empty: every frame waits `frame_delay`).
#pragma once

#include <vector>

namespace Kiln {

struct ImageAnimation {
    int kind = 0;  // 0: no animation
    int frame_delay = 1;
    int frame_count = 1;
    std::vector<int> frame_delays;
    std::vector<int> frame_map;
    int total_time = 0;
};

// Completes a description read from a manifest for a sheet of `cells`
// cells: the frame count, the ping-pong frame map, the begin and end delays
// and the total time.
void setup_image_animation(ImageAnimation& animation, int cells, int begin_delay, int end_delay);

}  // namespace Kiln

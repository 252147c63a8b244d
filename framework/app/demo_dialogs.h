// The arithmetic of the playback controls: the "Jump To Time" text, the
// update it jumps to, and the items of the "Marker List".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/app/demo_file.h"

namespace Kiln {

// "h:m:s" (any number of parts, empty parts skipped, a part without digits
// counting 0) as seconds; saturates instead of overflowing.
std::int64_t demo_jump_seconds(const std::string& text);
// The update `seconds` (+1) before the end of a demo `length` updates long.
std::int32_t demo_jump_target(std::int32_t length, std::int64_t seconds, std::int32_t frame_time);

struct MarkerListItem {
    std::string text;
    std::int32_t update = 0;
};
// The markers still ahead of `update_count`, as "name (hh:mm:ss)" with the
// time left at each.
std::vector<MarkerListItem> marker_list_items(const std::vector<DemoMarker>& markers, std::int32_t update_count,
                                              std::int32_t length, std::int32_t frame_time);

}  // namespace Kiln

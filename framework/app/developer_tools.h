// The developer tools' texts and reports, kept apart from the application so
// that each can be built from plain figures: the image report's page, the
// "Video Stats" text, the overlay and clock texts and the screenshot's
// number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Kiln {

// One image of the image report, in bytes per part.
struct ImageReportEntry {
    int width = 0, height = 0;
    std::int64_t bits = 0, palette = 0, surface = 0, texture = 0;
    int texture_format = 0;  // 1 A8R8G8B8, 2 A4R4G4B4, 4 R5G6B5, 8 Palette8
    std::int64_t native_alpha = 0, run_alpha = 0, run_additive = 0;
    bool is_volatile = false, forced = false, has_alpha = false, has_trans = false;
    std::string path;
    std::int64_t figure() const { return bits + palette + surface + texture + native_alpha + run_alpha + run_additive; }
};

// "A8R8G8B8", "A4R4G4B4", "R5G6B5", "Palette8", or empty.
const char* texture_format_name(int format);
// 1234567 -> "1,234,567" (a minus sign before negative numbers).
std::string comma_number(std::int64_t value);
// The whole page for entries already in report order; `local_time` is the
// asctime text (with its newline).
std::string image_report_html(const std::vector<ImageReportEntry>& ordered, const std::string& local_time);
// The 64 x 64 thumbnail of a width x height picture (both above 0).
std::vector<std::uint32_t> image_thumbnail(const std::uint32_t* pixels, int width, int height);

struct VideoStats {
    bool is_3d = false;
    // 0 no tester, else the test's failure and warning texts decide.
    bool have_tester = false;
    std::string failure, warning;
    int images = 0, sounds = 0;
    std::int64_t video_total = 0, video_free = 0;
    // Count and bytes per format 1, 2, 4 and 8.
    int format_count[4] = {};
    std::int64_t format_bytes[4] = {};
};
std::string video_stats_text(const VideoStats& stats);

// "%02d:%02d:%02d" of hours, minutes and seconds of a signed second count.
std::string clock_text(std::int64_t seconds);
// The demo clock: the time left before the end of the demo (negative after it).
std::string demo_clock_text(std::int32_t length, std::int32_t update_count, std::int32_t frame_time);
// The highest n of the files "image<n>.png" in `folder` (0 for none).
int highest_screenshot_number(const std::string& folder);

}  // namespace Kiln

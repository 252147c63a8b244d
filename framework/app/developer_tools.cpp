// The developer keys and tools of the application shell: profiler, overlays,
// 3D switch and report, speed and stepping, screenshots, the image report
// and the program information.
#include "framework/app/developer_tools.h"

#include <dirent.h>

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "framework/app/app_base.h"
#include "framework/app/app_images.h"
#include "framework/app/sound_manager.h"
#include "framework/app/widget_fonts.h"
#include "framework/app/widget_manager.h"
#include "framework/app/display_port_dd.h"
#include "framework/display/d3d_interface.h"
#include "platform/d3d_device.h"
#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"
#include "framework/foundation/image_lib.h"
#include "framework/foundation/live_tuning.h"
#include "framework/foundation/path_utils.h"
#include "framework/foundation/perf_timing.h"
#include "framework/graphics/memory_image.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/threads.h"

namespace Kiln {

namespace {

// These are Windows virtual-key codes; vk_menu is the Alt key.
constexpr int vk_shift = 0x10, vk_control = 0x11, vk_menu = 0x12;
constexpr int vk_f2 = 0x71, vk_f3 = 0x72, vk_f8 = 0x77, vk_f10 = 0x79, vk_f11 = 0x7A, vk_r = 0x52;

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// Text past 511 characters is cut off, so strings of unknown length, such as paths and product
// names, are joined with + by the callers and not passed through here.
std::string format(const char* pattern, ...) {
    char text[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// A size of zero means the image has no such data. It still gives a blank cell, because each row
// must fill the same columns for the totals to line up.
std::string cell(const char* label, std::int64_t size) {
    return size != 0 ? std::string("<TD>") + label + "<BR>" + comma_number(size) + "</TD>\n" : "<TD>&nbsp;</TD>\n";
}

// Unlike cell, this prints a zero as 0, so a total is shown even when no image contributed to it.
std::string total_cell(std::int64_t size) { return "<TD>" + comma_number(size) + "</TD>\n"; }

}  // namespace

// A format outside the four known ones gives an empty name and not an error, which leaves just the
// size in the report cell.
const char* texture_format_name(int format) {
    switch (format) {
        case 1: return "A8R8G8B8";
        case 2: return "A4R4G4B4";
        case 4: return "R5G6B5";
        case 8: return "Palette8";
        default: return "";
    }
}

std::string comma_number(std::int64_t value) {
    const bool negative = value < 0;
    // The negation is done in unsigned arithmetic because the lowest 64-bit value has no positive
    // counterpart, and negating it as signed would overflow.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    // Commas go in from the right, so an insertion never shifts a position still to come. For
    // 1234567 the index starts at 4, giving 1234,567, then 1 gives 1,234,567. Three digits or
    // fewer start at 0 or below and get no comma.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
    return negative ? "-" + digits : digits;
}

// The position in the given list becomes the number in the picture file names. dump_image_list
// writes its files by the same order and the same name patterns, so a change to either has to be
// made in both places.
std::string image_report_html(const std::vector<ImageReportEntry>& ordered, const std::string& local_time) {
    std::int64_t total = 0, bits = 0, palette = 0, surface = 0, texture = 0, native = 0, run_alpha = 0, run_add = 0;
    for (const ImageReportEntry& e : ordered) {
        total += e.figure();
        bits += e.bits, palette += e.palette, surface += e.surface, texture += e.texture;
        native += e.native_alpha, run_alpha += e.run_alpha, run_add += e.run_additive;
    }
    std::string html = "<HTML><BODY BGCOLOR=EEEEFF><CENTER><FONT SIZE=+2><B>" + local_time + "</B></FONT><BR>\n";
    html += "Total Image Allocation: " + comma_number(total) + " bytes<BR>";
    html += "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=4>";
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const ImageReportEntry& e = ordered[i];
        const std::string image_name = format("img%04d.png", static_cast<int>(i));
        const std::string thumb_name = format("thumb%04d.jpg", static_cast<int>(i));
        html += "<TR>\n";
        html += "<TD><A HREF=" + image_name + "><IMG SRC=" + thumb_name + " WIDTH=64 HEIGHT=64></A></TD>\n";
        html += "<TD ALIGN=RIGHT>" + format("%d x %d<BR>%s bytes", e.width, e.height, comma_number(e.figure()).c_str()) +
                "</TD>\n";
        html += cell("mBits", e.bits) + cell("Palletized", e.palette) + cell("DDSurface", e.surface);
        html += e.texture != 0 ? std::string("<TD>Texture<BR>") + texture_format_name(e.texture_format) + "<BR>" +
                                     comma_number(e.texture) + "</TD>\n"
                               : "<TD>&nbsp;</TD>\n";
        html += std::string("<TD>") + (e.is_volatile ? "Volatile" : "&nbsp;") + "</TD>\n";
        html += std::string("<TD>") + (e.forced ? "Forced" : "&nbsp;") + "</TD>\n";
        html += std::string("<TD>") + (e.has_alpha ? "HasAlpha" : "&nbsp;") + "</TD>\n";
        html += std::string("<TD>") + (e.has_trans ? "HasTrans" : "&nbsp;") + "</TD>\n";
        html += cell("NativeAlpha", e.native_alpha) + cell("RLAlpha", e.run_alpha) + cell("RLAdditive", e.run_additive);
        html += "<TD>" + (e.path.empty() ? std::string("&nbsp;") : e.path) + "</TD>\n";
        html += "</TR>\n";
    }
    html += "<TD>Totals</TD>\n";
    html += total_cell(total) + total_cell(bits) + total_cell(palette) + total_cell(surface) + total_cell(texture);
    // Four blanks stand under the Volatile, Forced, HasAlpha and HasTrans columns, which have
    // nothing to add up. With them the totals fill 14 cells, as many as an image row; a new column
    // needs a cell in both.
    for (int i = 0; i < 4; ++i) html += "<TD>&nbsp;</TD>\n";
    html += total_cell(native) + total_cell(run_alpha) + total_cell(run_add);
    html += "<TD>&nbsp;</TD>\n";
    html += "</TABLE></CENTER></BODY></HTML>\n";
    return html;
}

// Shrinks or enlarges to 64 x 64 by taking one source pixel for each target pixel, without
// blending and without keeping the proportions. The pixels must be stored row by row without gaps,
// and both sizes must be above zero.
std::vector<std::uint32_t> image_thumbnail(const std::uint32_t* pixels, int width, int height) {
    std::vector<std::uint32_t> thumb(64 * 64);
    for (int y = 0; y < 64; ++y) {
        // Samples at the middle of each target row. The product is cut to a whole number first and
        // then divided as integers: with height 100, row 0 gives 50 / 64 = 0 and row 63 gives 6350
        // / 64 = 99. The result stays below height, so the read never leaves the picture.
        const int sy = static_cast<int>((y + 0.5) * height) / 64;
        for (int x = 0; x < 64; ++x) {
            const int sx = static_cast<int>((x + 0.5) * width) / 64;
            thumb[static_cast<std::size_t>(y) * 64 + x] = pixels[static_cast<std::size_t>(sy) * width + sx];
        }
    }
    return thumb;
}

std::string video_stats_text(const VideoStats& s) {
    // Without a tester, or with a failure reason, the verdict is Unsupported, whatever the warning
    // says. A warning alone lowers Recommended to Supported.
    const char* verdict = !s.have_tester                          ? "Unsupported"
                          : s.failure.empty() && s.warning.empty() ? "Recommended"
                          : s.failure.empty()                      ? "Supported"
                                                                   : "Unsupported";
    // The bytes are added up before the division to KB, so the total can exceed the sum of the
    // lines below it: four formats of 512 bytes each show 0 KB apiece but 2 KB together.
    std::int64_t texture_total = 0;
    for (std::int64_t b : s.format_bytes) texture_total += b;
    std::string text = format("3D-Mode is %s (3D is %s on this system)\r\n\r\n", s.is_3d ? "On" : "Off", verdict);
    text += format("Num Images: %d\r\n", s.images);
    text += format("Num Sounds: %d\r\n", s.sounds);
    text += "Video Memory: " + comma_number((s.video_total - s.video_free) / 1024) + "/" +
            comma_number(s.video_total / 1024) + " KB\r\n";
    text += "Texture Memory: " + comma_number(texture_total / 1024) + " KB\r\n";
    // The order of these names is the meaning of the slots in format_count and format_bytes;
    // video_stats_fill picks its slot numbers to match.
    static const char* const names[4] = {"A8R8G8B8", "A4R4G4B4", "R5G6B5", "Palette8"};
    for (int i = 0; i < 4; ++i)
        text += format("%s: %d - ", names[i], s.format_count[i]) + comma_number(s.format_bytes[i] / 1024) + " KB\r\n";
    return text;
}

// Hours are not wrapped into days: 3661 gives 01:01:01 and 90061 gives 25:01:01.
std::string clock_text(std::int64_t seconds) {
    return format("%02d:%02d:%02d", static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60));
}

std::string demo_clock_text(std::int32_t length, std::int32_t update_count, std::int32_t frame_time) {
    // The updates still to run, times the milliseconds of each, give the time left. A length of
    // 6000 at update 1000 with 10 ms frames leaves 50000 ms, shown as 00:00:50. Widening to 64
    // bits before the subtraction keeps the product from overflowing 32 bits.
    return clock_text((std::int64_t(length) - update_count) * frame_time / 1000);
}

// Gives 0 when the folder can't be opened or holds no matching file, so the caller's plus one
// starts the numbering at 1. An empty folder name stands for the current directory.
int highest_screenshot_number(const std::string& folder) {
    DIR* dir = ::opendir(platform::resolve_path(folder.empty() ? "." : folder).c_str());
    if (!dir) return 0;
    long long highest = 0;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Ten characters is the shortest match: five for the prefix, four for the extension and at
        // least one digit. This test must come first, since the substr calls rely on the length.
        // Letter case is ignored.
        if (name.size() < 10 || !platform::ascii_iequals(name.substr(0, 5), "image") ||
            !platform::ascii_iequals(name.substr(name.size() - 4), ".png"))
            continue;
        // Nine fixed characters surround the number, so image12.png with its 11 characters yields
        // the two digits 12.
        const std::string digits = name.substr(5, name.size() - 9);
        // Nine digits at most keep the number, and the number plus one, within an int. Longer
        // numbers and names with other characters in the middle are passed over as foreign files.
        if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), platform::is_ascii_digit)) continue;
        highest = std::max(highest, std::atoll(digits.c_str()));
    }
    ::closedir(dir);
    return static_cast<int>(highest);
}

// --- The application's side ---

void AppBase::restart_frame_timing() {
    // Drops the owed time and measures anew from now. The tools call this after work that holds up
    // the loop, such as a message box or writing a picture, so that the delay is not carried into
    // these fields.
    m_time_debt = 0;
    m_last_time = platform::GetTickCount();
}

bool AppBase::widget_key_down(int virtual_key) {
    // Without a widget tree every key reads as up, so the tool keys then act as if no modifier
    // were held.
    const WidgetManager* tree = widget_tree();
    return tree && tree->key_held(virtual_key);
}

void AppBase::clear_widget_keys() {
    if (WidgetManager* tree = widget_tree()) tree->clear_keys();
}

// The result does not tell whether a key did something: F2, F3 and R do their work and still
// return false, while F8, F10 and F11 return true. Shift and Ctrl come from the widget tree's key
// state and not from the key passed in.
bool AppBase::debug_key(int key) {
    const bool shift = widget_key_down(vk_shift);
    const bool ctrl = widget_key_down(vk_control);
    switch (key) {
        case vk_f2:
            if (!perf_timing_running()) {
                restart_frame_timing();
                perf_timing_start(false);
            } else {
                // Timing stops before the box opens, so the box is not part of the measurement.
                // The frame clock is restarted after it, so the time it took is not counted
                // either.
                perf_timing_stop();
                message_box(perf_timing_report(), "Perf Results", 0);
                restart_frame_timing();
            }
            return false;
        case vk_f3:
            if (shift) {
                // Shift+F3 turns the overlay on and moves to the other kind in one press, so from
                // hidden with kind 0 it shows kind 1. F3 alone only shows or hides and keeps the
                // kind.
                m_show_overlay = true;
                if (++m_overlay_kind >= 2) m_overlay_kind = 0;
            } else {
                m_show_overlay = !m_show_overlay;
            }
            if (m_widget_manager) m_widget_manager->mark_all_dirty();
            // Makes the frame counter begin afresh, as its old start tick may date from before the
            // overlay was hidden. Only update_fps_overlay clears the flag, so it stays set while
            // the mouse position is shown.
            if (m_show_overlay) m_overlay_reset = true;
            return false;
        case vk_f8:
            if (shift) {
                set_3d_enabled(!is_3d_enabled(), true);
                // The state is asked for again after the switch, so the box reports the mode
                // actually in force and not the one requested.
                message_box(std::string("3D-Mode: ") + (is_3d_enabled() ? "ON" : "OFF"), "Mode Switch", 0);
            } else {
                show_3d_report();
            }
            return true;
        case vk_f10:
            if (ctrl) {
                // Comparing with == works because 0.25 is held exactly in a double. A multiplier
                // other than these two is not remembered: 2.0 becomes 0.25 and then 1.0. Ctrl is
                // tested first, so it wins when Shift is held too.
                m_update_multiplier = m_update_multiplier == 0.25 ? 1.0 : 0.25;
            } else if (shift) {
                m_idle_mode = 0;
                restart_frame_timing();
            } else {
                m_idle_mode = 1;
            }
            return true;
        case vk_f11:
            if (shift) dump_image_list();
            else save_screenshot();
            return true;
        case vk_r:
            if (widget_key_down(vk_menu)) {
                // The confirmation sound has no system sound to play here;
                // a failed re-read shows its own box and frees the keys.
                if (!modval_reparse()) clear_widget_keys();
            }
            return false;
        default: return false;
    }
}

std::string AppBase::program_info() {
    // The unsigned subtraction stays right when the 32-bit tick counter wraps once, after about
    // 49.7 days.
    const std::uint32_t t = platform::GetTickCount() - m_start_tick;
    return "Product: " + m_product_name + "\r\nVersion: " + m_product_version + "\r\nTime Loaded: " +
           format("%02u:%02u:%02u", t / 3600000, t / 60000 % 60, t / 1000 % 60) + "\r\nFullscreen: " +
           (m_windowed ? "No" : "Yes") + "\r\nPrimary ThreadId: " + format("%X", m_main_thread.load()) + "\r\n";
}

// The overlay images and their fonts: made on first use, kept while the
// application lives.
struct DeveloperOverlays {
    std::unique_ptr<Font> overlay_font, clock_font;
    std::unique_ptr<MemoryImage> overlay_image, clock_image;
    // The text now drawn in each image. render_strip compares against it and leaves the image
    // alone when nothing changed.
    std::string overlay_shown, clock_shown;
};

namespace {
// Redraws a 50-pixel wide strip with white text on black when the text changed.
void render_strip(AppBase& app, std::unique_ptr<Font>& font, std::unique_ptr<MemoryImage>& image,
                  std::string& shown, const std::string& text) {
    // The font has to come first, since its height sets the height of the image. If none can be
    // made, the image is not created and the next call tries again.
    if (!font) font.reset(make_system_font(&app, "Tahoma", 8, 0));
    if (!font) return;
    if (!image) {
        image = std::make_unique<MemoryImage>();
        image->allocate(50, font->height() + 4);
        image->force_alpha_flags(false, false);
        // A new image has no text in it yet, so the remembered text is dropped and any non-empty
        // text counts as changed.
        shown.clear();
    }
    if (text == shown) return;
    shown = text;
    Graphics g(image.get());
    g.set_color(Color(0, 0, 0));
    g.fill_rect(0, 0, image->width, image->height);
    g.set_font(font.get());
    g.set_color(Color(255, 255, 255));
    g.draw_string(platform::widen_bytes(text), 2, font->ascent());
    // The drawing went straight into the image's pixels, so the image has to be told that they
    // differ now.
    image->bits_changed();
}
}  // namespace

// Brings the values up to date, then renders them into the strips that draw_overlays later copies
// to the screen. Each call counts as one frame for the FPS figure, so it belongs once in every
// drawn frame.
void AppBase::prepare_overlays() {
    if (!m_show_overlay) return;
    if (m_overlay_kind == 0) {
        update_fps_overlay();
    } else {
        // While a demo plays, the demo's own mouse position is shown; otherwise the real one is
        // asked for.
        int x = m_demo_mouse_x, y = m_demo_mouse_y;
        if (!m_demo_playing) mouse_client_position(x, y);
        update_mouse_overlay(x, y);
    }
    if (m_demo_playing) update_demo_clock();
    if (!m_overlays) m_overlays = std::make_shared<DeveloperOverlays>();
    DeveloperOverlays& o = *m_overlays;
    render_strip(*this, o.overlay_font, o.overlay_image, o.overlay_shown, overlay_text());
    if (m_demo_playing && !m_demo_clock_text.empty())
        render_strip(*this, o.clock_font, o.clock_image, o.clock_shown, m_demo_clock_text);
}

void AppBase::draw_overlays() {
    // Nothing is drawn until prepare_overlays has run at least once with the overlay on, as the
    // strips are made there.
    if (!m_show_overlay || !m_overlays || !m_display) return;
    Image* screen = m_display->screen_image();
    MemoryImage* overlay = m_overlays->overlay_image.get();
    if (!screen || !overlay) return;
    Graphics g(screen);
    g.draw_image(overlay, m_width - overlay->width - 10, m_height - overlay->height - 10);
    MemoryImage* clock = m_overlays->clock_image.get();
    // The clock sits above the overlay with a gap of 5 pixels. With a screen height of 600 and
    // both strips 17 high, the overlay starts at 573 and the clock covers 551 to 567.
    if (m_demo_playing && clock)
        g.draw_image(clock, m_width - clock->width - 10, m_height - overlay->height - clock->height - 15);
}

std::string AppBase::overlay_text() const {
    if (m_overlay_kind == 0) return format("FPS: %d", m_fps_value);
    return format("%d,%d", m_overlay_mouse_x, m_overlay_mouse_y);
}

void AppBase::update_fps_overlay() {
    ++m_fps_frames;
    const std::uint32_t now = platform::GetTickCount();
    // The figure changes about once a second; calls in between only add to the frame count. A
    // pending reset passes at once.
    if (now - m_fps_start_tick < 1000 && !m_overlay_reset) return;
    const std::uint32_t elapsed = now - m_fps_start_tick;
    // A reset shows 0 until a full second has been counted. It also keeps the division below away
    // from an elapsed time of 0, which can occur only here.
    if (m_overlay_reset) {
        m_overlay_reset = false;
        m_fps_value = 0;
    } else {
        // Adding 0.5 before cutting rounds to the nearest whole number: 60 frames in 1016 ms are
        // 59.06 per second and show as 59.
        m_fps_value = static_cast<int>(std::trunc(m_fps_frames * 1000.0 / elapsed + 0.5));
    }
    m_fps_start_tick = now;
    m_fps_frames = 0;
}

void AppBase::update_mouse_overlay(int x, int y) {
    m_overlay_mouse_x = x;
    m_overlay_mouse_y = y;
}

void AppBase::update_demo_clock() {
    const std::uint32_t now = platform::GetTickCount();
    // The clock is renewed once per second of demo time, which at a multiplier of 0.25 is every
    // 4000 real milliseconds. A multiplier of zero or below counts as 1, so the division stays
    // valid.
    const double multiplier = m_update_multiplier > 0 ? m_update_multiplier : 1.0;
    // A tick of 0 means the clock has not been set yet, so the first call fills in the text
    // without waiting.
    if (m_clock_tick != 0 && now - m_clock_tick < 1000.0 / multiplier) return;
    m_clock_tick = now;
    m_demo_clock_text = demo_clock_text(m_demo_length, m_update_count, m_frame_time);
}

bool AppBase::capture_screen(std::vector<std::uint32_t>& pixels, int& width, int& height) {
    return m_display && m_display->read_frame(pixels, width, height);
}

// Returns the path of the picture, or an empty string when no frame could be read, in which case
// no folder is made either.
std::string AppBase::save_screenshot() {
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    if (!capture_screen(pixels, width, height)) return {};
    const std::string folder = data_folder() + "_screenshots";
    make_directories(folder);
    // Counts on from the highest number present and does not fill gaps: with image1 and image7 in
    // the folder the next is image8.
    const std::string file = folder + "/" + format("image%d.png", highest_screenshot_number(folder) + 1);
    ImageLib::Image image;
    image.width = width;
    image.height = height;
    image.pixels = std::make_unique<std::uint32_t[]>(pixels.size());
    std::copy(pixels.begin(), pixels.end(), image.pixels.get());
    ImageLib::write_png_image(file, image);
    restart_frame_timing();
    return file;
}

// Entries come in the order the image set is walked. When pictures is given it gets one element
// per entry at the same index, and dump_image_list relies on that pairing.
std::vector<ImageReportEntry> AppBase::image_report_entries(std::vector<std::vector<std::uint32_t>>* pictures) {
    std::vector<ImageReportEntry> entries;
    if (!m_image_set) return entries;
    m_image_set->for_each_image([&](MemoryImage* image) {
        ImageReportEntry e;
        e.width = image->width;
        e.height = image->height;
        // Widened before multiplying, so a large picture can't overflow. The sizes below are
        // worked out from this pixel count and not asked from the memory system.
        const std::int64_t p = std::int64_t(image->width) * image->height;
        if (image->argb_pixels) e.bits = 4 * p;
        // One byte per pixel for the indices plus 256 palette colors of 4 bytes: 100 x 50 gives
        // 5000 + 1024 = 6024, against 20000 for full color.
        if (image->palette_indices) e.palette = p + 1024;
        // For a palette image the native data is counted as a converted palette, which has a fixed
        // size; otherwise it is 4 bytes for every pixel.
        if (image->native_data) e.native_alpha = image->palette_indices ? 1024 : 4 * p;
        if (image->alpha_run_table) e.run_alpha = p;
        if (image->additive_run_table) e.run_additive = p;
        e.forced = image->alpha_forced;
        e.has_alpha = image->has_translucency;
        e.has_trans = image->has_transparency;
        e.path = image->path;
        if (pictures) {
            // A copy of the picture as it stands (no image is made here: the
            // set is being walked).
            std::vector<std::uint32_t> bits;
            if (p > 0 && image->source_pixels_ready()) {
                bits.resize(image->pixel_count());
                for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = image->source_pixel(i);
            }
            // An empty element is added even when the pixels are not ready, since leaving it out
            // would shift all later pictures against their entries.
            pictures->push_back(std::move(bits));
        }
        entries.push_back(std::move(e));
    });
    return entries;
}

void AppBase::dump_image_list() {
    const std::string folder = data_folder() + "_dump";
    // The previous report is deleted first, so no pictures from a longer earlier list stay behind
    // among the new ones.
    delete_folder_tree(folder);
    // A folder still being removed by the system can refuse to be made for
    // a moment; after a few tries the report is given up.
    bool made = false;
    // Tries up to 20 times with 100 ms between, about two seconds at worst. Success is judged by
    // the folder being there, not by the call that makes it.
    for (int tries = 0; tries < 20 && !made; ++tries) {
        make_directories(folder);
        made = platform::is_directory(folder);
        if (!made) platform::Sleep(100);
    }
    if (!made) return;

    std::vector<std::vector<std::uint32_t>> pictures;
    const std::vector<ImageReportEntry> entries = image_report_entries(&pictures);
    // Report order: by figure, largest first; images without pixels are
    // left out (they have nothing to show and no size to scale by).
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].width > 0 && entries[i].height > 0) kept.push_back(i);
    // Only the indices are sorted, so each still leads to both its entry and its picture. The
    // stable sort keeps images of equal size in the order they were walked.
    std::stable_sort(kept.begin(), kept.end(),
                     [&](std::size_t a, std::size_t b) { return entries[a].figure() > entries[b].figure(); });
    std::vector<ImageReportEntry> ordered;
    for (std::size_t i : kept) ordered.push_back(entries[i]);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char when[64] = {};
    asctime_r(&local, when);
    if (std::FILE* f = platform::open_file(folder + "/imagelist.html", "w")) {
        const std::string html = image_report_html(ordered, when);
        std::fwrite(html.data(), 1, html.size(), f);
        std::fclose(f);
    }
    // Here n is the place in the sorted report, the number image_report_html put in the links,
    // while kept[n] is the place in the unsorted lists.
    for (std::size_t n = 0; n < kept.size(); ++n) {
        const ImageReportEntry& e = entries[kept[n]];
        const std::vector<std::uint32_t>& bits = pictures[kept[n]];
        // An image without ready pixels keeps its row in the page but gets no files. Its number is
        // still used up, so the names after it stay in step.
        if (bits.empty()) continue;
        ImageLib::Image thumb;
        thumb.width = thumb.height = 64;
        thumb.pixels = std::make_unique<std::uint32_t[]>(64 * 64);
        const std::vector<std::uint32_t> small = image_thumbnail(bits.data(), e.width, e.height);
        std::copy(small.begin(), small.end(), thumb.pixels.get());
        ImageLib::write_jpeg_image(folder + "/" + format("thumb%04d.jpg", static_cast<int>(n)), thumb);
        ImageLib::Image whole;
        whole.width = e.width;
        whole.height = e.height;
        whole.pixels = std::make_unique<std::uint32_t[]>(bits.size());
        std::copy(bits.begin(), bits.end(), whole.pixels.get());
        ImageLib::write_png_image(folder + "/" + format("img%04d.png", static_cast<int>(n)), whole);
    }
}

void AppBase::video_stats_fill(VideoStats& stats) {
    // Another kind of display, or none, leaves the stats as they came in, including the texture
    // counts. With have_tester unset the report then reads Unsupported.
    auto* port = dynamic_cast<DDDisplayPort*>(m_display.get());
    if (!port) return;
    DDInterface& display = port->display();
    if (display.tester) {
        stats.have_tester = true;
        stats.failure = display.tester->failure_reason();
        stats.warning = display.tester->warning();
    }
    if (display.dd7) {
        std::uint32_t total = 0, free_bytes = 0;
        // The memory figures are taken over only when the query succeeds, so a failed call leaves
        // the earlier values.
        if (platform::SUCCEEDED(platform::GetAvailableVidMem(display.dd7, platform::DDSCAPS_VIDEOMEMORY, &total, &free_bytes))) {
            stats.video_total = total;
            stats.video_free = free_bytes;
        }
    }
    m_image_set->for_each_image([&](MemoryImage* image) {
        const TextureData* texture = image->texture;
        if (!texture) return;
        int slot = -1;
        // The slots follow the order of the names in video_stats_text. A texture in some other
        // format is left out of both the counts and the bytes.
        switch (texture->format) {
            case TEXTURE_A8R8G8B8: slot = 0; break;
            case TEXTURE_A4R4G4B4: slot = 1; break;
            case TEXTURE_R5G6B5: slot = 2; break;
            case TEXTURE_PALETTE8: slot = 3; break;
            default: return;
        }
        ++stats.format_count[slot];
        stats.format_bytes[slot] += texture->memory_size;
    });
}

void AppBase::show_3d_report() {
    VideoStats stats;
    stats.is_3d = is_3d_enabled();
    stats.images = static_cast<int>(live_image_count());
    // Without a sound manager the sound count keeps its initial value and the report is still
    // shown.
    if (SoundManager* sounds = m_sound.sound_manager()) stats.sounds = sounds->loaded_sound_count();
    video_stats_fill(stats);
    message_box(video_stats_text(stats), "Video Stats", 0);
}

}  // namespace Kiln

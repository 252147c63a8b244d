// The playback controls: the typed keys that steer a played demo and its two
// dialogs, "Jump To Time" and "Marker List". The dialogs themselves are
// drawn by the dialog toolkit (run_demo_jump_dialog, run_marker_list_dialog).
#include "framework/app/demo_dialogs.h"

#include <algorithm>
#include <cstdio>

#include "framework/app/app_base.h"
#include "framework/app/developer_tools.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace Kiln {

namespace {
// Bounds both a single part and the running sum. At 2^40 the products by 10, 60 and 1000 made from
// them still fit easily in 64 bits.
constexpr std::int64_t seconds_cap = std::int64_t(1) << 40;
}

// Works from left to right, multiplying the sum by 60 before adding each part that is not empty:
// "1:02:03" goes 1, 62, 3723. A sign belongs to its own part, so "1:-5" gives 55.
std::int64_t demo_jump_seconds(const std::string& text) {
    std::int64_t seconds = 0;
    std::size_t i = 0;
    while (i <= text.size()) {
        // Without a further colon, find answers npos and the part runs to the end of the text. The
        // next start then lies past the size, which ends the loop.
        const std::size_t end = std::min(text.find(':', i), text.size());
        if (end > i) {
            // As the C runtime reads a number: blanks, a sign, digits.
            std::size_t k = i;
            while (k < end && platform::is_ascii_space(text[k])) ++k;
            bool negative = false;
            if (k < end && (text[k] == '-' || text[k] == '+')) negative = text[k++] == '-';
            std::int64_t part = 0;
            while (k < end && platform::is_ascii_digit(text[k]) && part < seconds_cap) part = part * 10 + (text[k++] - '0');
            seconds = std::clamp(seconds * 60 + (negative ? -part : part), -seconds_cap, seconds_cap);
        }
        i = end + 1;
    }
    return seconds;
}

// With 10000 updates of 10 ms, 90 seconds gives 10000 - 91 * 1000 / 10 = 900. A time longer than
// the demo gives a negative target, and a frame time below 1 counts as 1 to keep the division
// valid.
std::int32_t demo_jump_target(std::int32_t length, std::int64_t seconds, std::int32_t frame_time) {
    const std::int64_t frame = std::max(frame_time, 1);
    const std::int64_t target = std::int64_t(length) - (seconds + 1) * 1000 / frame;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(target, INT32_MIN, INT32_MAX));
}

std::vector<MarkerListItem> marker_list_items(const std::vector<DemoMarker>& markers, std::int32_t update_count,
                                              std::int32_t length, std::int32_t frame_time) {
    std::vector<MarkerListItem> items;
    for (const DemoMarker& marker : markers) {
        if (marker.update <= update_count) continue;
        // Widened before multiplying, since updates times milliseconds can outgrow 32 bits. A
        // marker at 4000 of 10000 updates, at 10 ms each, has 60000 ms left.
        const std::int64_t ms = (std::int64_t(length) - marker.update) * frame_time;
        items.push_back({marker.name + " (" + clock_text(ms / 1000) + ")", marker.update});
    }
    return items;
}

void AppBase::show_demo_jump_dialog() {
    // The last text entered is kept under the application's key, when it
    // has one; the value is only stored where the key already exists.
    using namespace platform;
    std::string path, value_name;
    // Stays null when there is no path or the key does not open; the dialog then starts with an
    // empty text and nothing is stored.
    HKEY key = nullptr;
    if (registry_path("DemoJumpTime", path, value_name) &&
        RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
        key = nullptr;
    std::string text;
    if (key) {
        std::uint8_t stored[1000];
        DWORD type = 0, length = sizeof stored;
        // A value larger than the buffer or of another type fails here and leaves the text empty.
        if (RegQueryValueExA(key, value_name.c_str(), nullptr, &type, stored, &length) == ERROR_SUCCESS &&
            type == REG_SZ) {
            // The registry does not guarantee a terminator in a stored string, so the text is
            // taken by its byte length first and then cut at the first NUL, if there is one.
            text.assign(reinterpret_cast<const char*>(stored), std::min<DWORD>(length, sizeof stored));
            text.resize(std::min(text.find('\0'), text.size()));
        }
    }
    if (run_demo_jump_dialog(text)) {
        // Keeps the text and its terminator well within the 1000 bytes read back next time. The
        // jump below uses the shortened text too.
        if (text.size() > 500) text.resize(500);
        if (key)
            RegSetValueExA(key, value_name.c_str(), 0, REG_SZ, reinterpret_cast<const std::uint8_t*>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1));
        // Set only after Ok; a cancelled dialog leaves an earlier target in place.
        m_demo_target_update = demo_jump_target(m_demo_length, demo_jump_seconds(text), m_frame_time);
    }
    if (key) RegCloseKey(key);
}

void AppBase::show_marker_list_dialog() {
    const std::vector<MarkerListItem> items = marker_list_items(m_demo_markers, m_update_count, m_demo_length,
                                                                m_frame_time);
    std::vector<std::string> texts;
    for (const MarkerListItem& item : items) texts.push_back(item.text);
    const int chosen = run_marker_list_dialog(texts);
    // A cancelled dialog answers -1. Other answers index items directly, because texts was filled
    // in the same order.
    if (chosen >= 0 && chosen < static_cast<int>(items.size()) && items[chosen].update > m_update_count)
        m_demo_target_update = items[chosen].update;
}

void AppBase::demo_playback_char(int c) {
    if (!m_demo_playing) return;
    // The digit keys divide by this to turn milliseconds before the end into updates: at 10 ms,
    // '7' goes to 3000 updates before the end.
    const int frame = std::max(m_frame_time, 1);
    switch (c) {
        case '+': m_update_multiplier *= 1.5; break;
        // The inverse of '+', so one press of each cancels out apart from rounding; '=' restores
        // exactly 1.
        case '-': m_update_multiplier *= 2.0 / 3.0; break;
        case '=': m_update_multiplier = 1.0; break;
        case '0': m_demo_target_update = m_demo_length; break;
        case '4': m_demo_target_update = m_demo_length - 120000 / frame; break;
        case '5': m_demo_target_update = m_demo_length - 90000 / frame; break;
        case '6': m_demo_target_update = m_demo_length - 60000 / frame; break;
        case '7': m_demo_target_update = m_demo_length - 30000 / frame; break;
        case '8': m_demo_target_update = m_demo_length - 10000 / frame; break;
        case '9': m_demo_target_update = m_demo_length - 5000 / frame; break;
        case 'N':
        case 'n':
            // A step is a jump to the very next update, with the flag marking it as a single step.
            m_demo_target_update = m_update_count + 1;
            m_demo_single_step = true;
            break;
        case 'M':
        case 'm': m_demo_run_to_end = true; break;
        case 'P':
        case 'p':
            m_demo_paused = !m_demo_paused;
            // Timing restarts on both pausing and resuming, so that the time spent paused is not
            // caught up.
            restart_frame_timing();
            break;
        case 'J':
        case 'j': show_demo_jump_dialog(); break;
        case 'L':
        case 'l': show_marker_list_dialog(); break;
        case 'S':
        case 's': toggle_demo_sound(); break;
        default: break;
    }
}

}  // namespace Kiln

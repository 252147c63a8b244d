// Demo recording and playback: the record stream written while a run is
// recorded, the playback step that feeds it back before each update, and
// the demo file's loading and saving.
//
// Each record is a 4-bit time stamp (updates since the previous record), a
// form bit (1 short, 0 long), a code (1 or 5 bits) and the code's payload.
#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "framework/app/app_base.h"
#include "framework/app/widget_manager.h"
#include "platform/paths.h"
#include "platform/window_messages.h"

namespace Kiln {

using namespace platform;

namespace {

enum ShortCode { short_mouse_step = 0, short_mouse_button = 1 };
enum LongCode {
    long_mouse_jump = 0,
    long_activate = 1,
    long_size = 2,
    long_key_down = 3,
    long_key_up = 4,
    long_char = 5,
    long_close = 6,
    long_mouse_enter = 7,
    long_mouse_leave = 8,
    long_loading_done = 9,
    long_sync_data = 18,
    long_wheel = 21,
    long_display_state = 23,
    long_filler = 31,
};
// Written by the HTTP transfer, which takes it itself (see the playback step).
constexpr int long_transfer_result = 17;
constexpr int max_gap = 15;
constexpr int wheel_delta = 120;

int low_word(std::uint32_t v) { return static_cast<std::int16_t>(v & 0xFFFF); }
int high_word(std::uint32_t v) { return static_cast<std::int16_t>(v >> 16); }

// The button a mouse message reports (0: none) and whether it is a press.
int mouse_button(std::uint32_t message, bool& down) {
    down = true;
    switch (message) {
        case WM_LBUTTONDOWN: return 1;
        case WM_LBUTTONDBLCLK: return 2;
        case WM_RBUTTONDOWN: return -1;
        case WM_RBUTTONDBLCLK: return -2;
        case WM_MBUTTONDOWN: return 3;
        default: break;
    }
    down = false;
    switch (message) {
        case WM_LBUTTONUP: return 1;
        case WM_RBUTTONUP: return -1;
        case WM_MBUTTONUP: return 3;
        default: return 0;
    }
}

// The message of a recorded button (the reverse of mouse_button); 0 for
// none (a double click has no release).
std::uint32_t mouse_button_message(int button, bool down) {
    switch (button) {
        case 1: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        case 2: return down ? std::uint32_t(WM_LBUTTONDBLCLK) : 0;
        case -1: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        case -2: return down ? std::uint32_t(WM_RBUTTONDBLCLK) : 0;
        case 3: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        default: return 0;
    }
}

std::int64_t bits_left(const Buffer& buffer) {
    return std::int64_t(buffer.bit_length()) - buffer.read_position();
}

// The bits of a record's payload that the playback step reads (at least:
// a character's width and a transfer result's body are read from the
// payload itself, and checked against the stream when read).
int demo_payload_bits(bool short_form, int code) {
    if (short_form) return code == short_mouse_step ? 12 : 4;
    switch (code) {
        case long_mouse_jump: return 24;
        case long_activate: return 1;
        case long_size:
        case long_key_down:
        case long_key_up:
        case long_wheel: return 8;
        case long_char: return 9;
        case long_display_state: return 16;
        case long_transfer_result: return 32 + 8 + 16;
        default: return 0;
    }
}

}  // namespace

// --- Recording ---

void AppBase::demo_begin_record() {
    int gap = m_update_count - m_demo_record_update;
    while (gap > max_gap) {
        m_demo_buffer.write_bits(max_gap, 4);
        m_demo_record_update += max_gap;
        m_demo_buffer.write_bits(0, 1);
        m_demo_buffer.write_bits(long_filler, 5);
        ++m_demo_record_count;
        gap -= max_gap;
    }
    // A clock that went backwards (it never should) is stamped as no gap.
    m_demo_buffer.write_bits(static_cast<std::uint32_t>(std::max(gap, 0)), 4);
    m_demo_record_update = m_update_count;
    ++m_demo_record_count;
}

namespace {
void begin_long(AppBase& app, int code) {
    app.demo_begin_record();
    app.m_demo_buffer.write_bits(0, 1);
    app.m_demo_buffer.write_bits(static_cast<std::uint32_t>(code), 5);
}
void begin_short(AppBase& app, int code) {
    app.demo_begin_record();
    app.m_demo_buffer.write_bits(1, 1);
    app.m_demo_buffer.write_bits(static_cast<std::uint32_t>(code), 1);
}
}  // namespace

void AppBase::demo_record_message(bool app_window, bool main_window, std::uint32_t message, std::uint32_t wparam,
                                  std::uint32_t lparam) {
    if (!m_demo_recording || m_shutdown) return;
    Buffer& b = m_demo_buffer;
    switch (message) {
        case WM_SIZE:
            begin_long(*this, long_size);
            b.write_boolean(wparam == SIZE_MINIMIZED);
            return;
        case WM_CLOSE:
            if (app_window) begin_long(*this, long_close);
            return;
        case WM_ACTIVATEAPP:
            if (!main_window) return;
            begin_long(*this, long_activate);
            b.write_bits(wparam != 0 ? 1 : 0, 1);
            return;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP:
            begin_long(*this, message == WM_KEYDOWN || message == WM_SYSKEYDOWN ? long_key_down : long_key_up);
            b.write_bits(wparam, 8);
            return;
        case WM_CHAR:
            begin_long(*this, long_char);
            b.write_bits(1, 1);
            b.write_bits(wparam, 16);
            return;
        case WM_MOUSEWHEEL:
            begin_long(*this, long_wheel);
            b.write_bits(static_cast<std::uint32_t>(high_word(wparam) / wheel_delta), 8);
            return;
        default: break;
    }
    if (message < WM_MOUSEMOVE || message > WM_MBUTTONUP) return;
    const int x = low_word(lparam), y = high_word(lparam);
    const int dx = x - m_demo_mouse_x, dy = y - m_demo_mouse_y;
    if (std::abs(dx) >= 32 || std::abs(dy) >= 32) {
        begin_long(*this, long_mouse_jump);
        b.write_bits(static_cast<std::uint32_t>(x), 12);
        b.write_bits(static_cast<std::uint32_t>(y), 12);
    } else if (dx != 0 || dy != 0) {
        begin_short(*this, short_mouse_step);
        b.write_bits(static_cast<std::uint32_t>(dx), 6);
        b.write_bits(static_cast<std::uint32_t>(dy), 6);
    }
    bool down = false;
    if (const int button = mouse_button(message, down)) {
        begin_short(*this, short_mouse_button);
        b.write_bits(down ? 1 : 0, 1);
        b.write_bits(static_cast<std::uint32_t>(button), 3);
    }
    m_demo_mouse_x = x;
    m_demo_mouse_y = y;
}

void AppBase::demo_record_mouse_in(bool inside) {
    if (!m_demo_recording || m_shutdown) return;
    begin_long(*this, inside ? long_mouse_enter : long_mouse_leave);
}

void AppBase::demo_record_loading_completed() {
    if (m_demo_recording) begin_long(*this, long_loading_done);
}

void AppBase::record_display_state() {
    if (m_display) m_refresh_rate = m_display->refresh_rate();
    if (!m_demo_recording) return;
    begin_long(*this, long_display_state);
    m_demo_buffer.write_boolean(m_windowed);
    m_demo_buffer.write_bits(static_cast<std::uint32_t>(m_refresh_rate), 8);
}

Buffer* AppBase::demo_registry_record_to_write(int code) {
    if (!m_demo_recording) return nullptr;
    begin_long(*this, code);
    return &m_demo_buffer;
}

void AppBase::write_demo_update_marker() {
    if (m_demo_recording) demo_begin_record();
}

// --- Playback ---

bool AppBase::demo_next_record() {
    if (m_demo_need_header) {
        m_demo_record_start = m_demo_buffer.read_position();
        // The stream is whole bytes: the last few bits may be padding too
        // short for a header. Such a remainder ends the stream.
        if (bits_left(m_demo_buffer) < 5) {
            m_demo_buffer.set_read_position(m_demo_buffer.bit_length());
            return false;
        }
        const int gap = static_cast<int>(m_demo_buffer.read_bits(4, false));
        const bool short_form = m_demo_buffer.read_bits(1, false) == 1;
        if (bits_left(m_demo_buffer) < (short_form ? 1 : 5)) {
            m_demo_buffer.set_read_position(m_demo_buffer.bit_length());
            return false;
        }
        m_demo_record_update += gap;
        m_demo_short_form = short_form;
        m_demo_code = static_cast<int>(m_demo_buffer.read_bits(short_form ? 1 : 5, false));
        ++m_demo_record_count;
        m_demo_need_header = false;
    }
    return m_demo_record_update == m_update_count;
}

int AppBase::due_demo_command() {
    if (!m_demo_playing || m_close_requested) return -1;
    if (!demo_next_record() || m_demo_need_header) return -1;
    return m_demo_short_form ? -1 : m_demo_code;
}

void AppBase::consume_demo_command() { m_demo_need_header = true; }

Buffer* AppBase::demo_registry_record_to_read(int code) {
    if (!m_demo_playing || m_close_requested) return nullptr;
    demo_next_record();
    // A record of another kind is left for its own taker: the stream stays
    // in step and this call fails.
    if (m_demo_need_header || m_demo_short_form || m_demo_code != code) return nullptr;
    m_demo_need_header = true;
    return &m_demo_buffer;
}

void AppBase::refuse_demo(const std::string& error) {
    m_demo_playing = false;
    show_error(error);
    fatal_exit(exit_demo_refused);
}

bool AppBase::demo_stream_ended() const { return m_demo_need_header && m_demo_buffer.at_end(); }

void AppBase::end_demo_playback() {
    m_demo_playing = false;
    m_demo_run_to_end = false;
    m_demo_target_update = 0;
    m_demo_paused = false;
    m_demo_single_step = false;
}

void AppBase::demo_replay_due_records() {
    if (!m_demo_playing) return;
    while (!m_shutdown) {
        if (m_update_count != m_demo_record_update) return;
        // A header already read stays due even when the stream has nothing
        // after it (a close as the very last record).
        if (demo_stream_ended()) break;
        if (!demo_next_record()) break;
        m_demo_need_header = true;
        // A record whose payload the stream does not hold whole was cut
        // off: it is not applied, and the stream ends with it.
        if (bits_left(m_demo_buffer) < demo_payload_bits(m_demo_short_form, m_demo_code)) {
            m_demo_buffer.set_read_position(m_demo_buffer.bit_length());
            break;
        }
        demo_apply_record(m_demo_short_form, m_demo_code);
    }
    // Everything recorded has been replayed (or the rest of the stream is
    // too short for a record: a cut file): the playback is over.
    if (!m_shutdown && demo_stream_ended()) end_demo_playback();
}

void AppBase::demo_apply_record(bool short_form, int code) {
    Buffer& b = m_demo_buffer;
    WidgetManager* tree = widget_tree();
    // The widgets see the replayed position as they saw the live one: mapped
    // into the game area.
    auto mapped = [&](int& x, int& y) {
        x = m_demo_mouse_x;
        y = m_demo_mouse_y;
        if (tree) tree->map_mouse(x, y);
    };
    int x = 0, y = 0;
    // The stream's position as a mouse message's lparam.
    auto stream_at = [&] { return make_lparam(m_demo_mouse_x, m_demo_mouse_y); };
    if (short_form) {
        if (code == short_mouse_step) {
            const int dx = static_cast<std::int32_t>(b.read_bits(6, true));
            const int dy = static_cast<std::int32_t>(b.read_bits(6, true));
            m_demo_mouse_x = m_demo_mouse_x + dx;
            m_demo_mouse_y = m_demo_mouse_y + dy;
            mapped(x, y);
            if (tree) tree->mouse_move(x, y);
            demo_input_replayed(WM_MOUSEMOVE, 0, stream_at());
        } else {
            const bool down = b.read_bits(1, false) == 1;
            const int button = static_cast<std::int32_t>(b.read_bits(3, true));
            mapped(x, y);
            if (tree) {
                if (down) tree->mouse_down(x, y, button);
                else tree->mouse_up(x, y, button);
            }
            if (const std::uint32_t message = mouse_button_message(button, down))
                demo_input_replayed(message, 0, stream_at());
        }
        return;
    }
    switch (code) {
        case long_mouse_jump:
            m_demo_mouse_x = static_cast<int>(b.read_bits(12, false));
            m_demo_mouse_y = static_cast<int>(b.read_bits(12, false));
            mapped(x, y);
            if (tree) tree->mouse_move(x, y);
            demo_input_replayed(WM_MOUSEMOVE, 0, stream_at());
            break;
        case long_activate:
            m_has_focus = b.read_bits(1, false) == 1;
            update_active_state();
            if (m_has_focus && !m_windowed && m_widget_manager) m_widget_manager->mark_all_dirty();
            if (m_url_pending && !m_has_focus) url_opened(m_pending_url);
            break;
        case long_size: {
            const bool minimized = b.read_boolean();
            if (m_shutdown) break;
            if (minimized != m_minimized) {
                m_minimized = minimized;
                if (minimized) {
                    mute(true);
                } else {
                    unmute(true);
                    if (m_widget_manager) m_widget_manager->mark_all_dirty();
                }
            }
            update_active_state();
            break;
        }
        case long_key_down: {
            const int key = static_cast<int>(b.read_bits(8, false));
            if (tree) tree->key_down(key);
            demo_input_replayed(WM_KEYDOWN, static_cast<std::uint32_t>(key), 0);
            break;
        }
        case long_key_up: {
            const int key = static_cast<int>(b.read_bits(8, false));
            if (tree) tree->key_up(key);
            demo_input_replayed(WM_KEYUP, static_cast<std::uint32_t>(key), 0);
            break;
        }
        case long_char: {
            const bool wide = b.read_bits(1, false) == 1;
            const auto c = static_cast<wchar_t>(b.read_bits(wide ? 16 : 8, false));
            if (tree) tree->key_char(c);
            demo_input_replayed(WM_CHAR, static_cast<std::uint32_t>(c), 0);
            break;
        }
        case long_close: shutdown(); break;
        case long_mouse_enter:
            m_mouse_in = true;
            update_cursor();
            break;
        case long_mouse_leave:
            mapped(x, y);
            if (tree) tree->mouse_exit(x, y);
            m_mouse_in = false;
            update_cursor();
            break;
        case long_loading_done: m_demo_loading_done = true; break;
        case long_wheel: {
            const int steps = static_cast<std::int32_t>(b.read_bits(8, true));
            if (tree) tree->mouse_wheel(steps);
            demo_input_replayed(WM_MOUSEWHEEL, make_lparam(0, steps * wheel_delta), stream_at());
            break;
        }
        case long_display_state:
            m_windowed = b.read_boolean();
            m_refresh_rate = b.read_byte();
            break;
        case long_transfer_result: {
            // The HTTP transfer takes its results during the update they were
            // recorded in; one it left (it was not asked again) is passed
            // over whole, so that the records after it are read in step.
            b.read_int32();
            b.read_byte();
            const std::uint32_t n = b.read_bits(16, false);
            if (!(n & 0x8000)) b.set_read_position(b.read_position() + static_cast<int>(n) * 8);
            break;
        }
        default: break;  // the header alone
    }
}

bool AppBase::demo_allows_update() {
    if (!m_demo_playing) return true;
    // A stream with nothing more to replay ends the playback (as the
    // playback step does); the updates go on live.
    if (demo_stream_ended()) {
        end_demo_playback();
        return true;
    }
    // The loading completion happens where the recording had it.
    if (m_demo_loading_done && !m_loaded) {
        if (!m_loading_finished) return false;
        loading_completed();
    }
    if (m_loaded != m_demo_loading_done) return false;
    // The records of this update must be replayed first.
    return m_update_count != m_demo_record_update;
}

void AppBase::demo_read_initial_display_state() {
    if (!m_demo_playing) return;
    demo_next_record();
    m_demo_need_header = true;
    m_windowed = m_demo_buffer.read_boolean();
    m_refresh_rate = m_demo_buffer.read_byte();
}

// --- Data synchronisation ---

void AppBase::demo_sync_data(Buffer& data) {
    if (m_demo_playing) {
        if (m_close_requested) return;
        demo_next_record();
        m_demo_need_header = true;
        const std::uint32_t n = m_demo_buffer.read_bits(32, false);
        if (std::int64_t(n) * 8 > bits_left(m_demo_buffer)) {
            refuse_demo("Invalid demo file.");
            return;
        }
        data.reset_positions();
        for (std::uint32_t i = 0; i < n; ++i) data.write_byte(m_demo_buffer.read_byte());
    } else if (m_demo_recording) {
        begin_long(*this, long_sync_data);
        const int size = data.byte_size();
        m_demo_buffer.write_bits(static_cast<std::uint32_t>(size), 32);
        if (size > 0) m_demo_buffer.write_bytes(data.data(), size);
    }
}

void AppBase::demo_sync_string(std::string& text) {
    // A text longer than the byte string's 16-bit length can carry is
    // carried whole after a 32-bit length instead (the marker length
    // 0xFFFF is never a valid byte-string length).
    Buffer data;
    if (text.size() <= static_cast<std::size_t>(Buffer::max_string_length)) {
        data.write_string(text);
    } else {
        data.write_bits(0xFFFF, 16);
        data.write_int32(static_cast<std::int32_t>(text.size()));
        data.write_bytes(text.data(), static_cast<int>(text.size()));
    }
    demo_sync_data(data);
    data.restart_reading();
    if (data.bit_length() >= 16 && data.data()[0] == 0xFF && data.data()[1] == 0xFF) {
        data.read_bits(16, false);
        const std::int32_t n = data.read_int32();
        const std::int64_t left = (std::int64_t(data.bit_length()) - data.read_position()) / 8;
        text.assign(static_cast<std::size_t>(std::clamp<std::int64_t>(n, 0, left)), '\0');
        if (!text.empty()) data.read_bytes(text.data(), static_cast<int>(text.size()));
        return;
    }
    text = data.read_string();
}

void AppBase::demo_sync_bool(bool& flag) {
    Buffer data;
    data.write_boolean(flag);
    demo_sync_data(data);
    data.restart_reading();
    flag = data.read_boolean();
}

// --- The demo file ---

bool AppBase::load_demo_file(std::string& error) {
    std::FILE* f = platform::open_file(m_demo_file, "rb");
    if (!f) {
        error = "Demo file not found: " + m_demo_file;
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    std::size_t n;
    bool too_long = false;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
        // The stream's positions count bits in 32 bits.
        if (bytes.size() > 0x0FFFFFFF) {
            too_long = true;
            break;
        }
    }
    std::fclose(f);
    if (too_long) {
        error = "Invalid demo file.";
        return false;
    }
    DemoFileContents contents;
    const bool ok = parse_demo_file(bytes, m_product_version, contents, error);
    if (contents.seed_read) {
        m_init_tick = contents.seed;
        seed_framework_random(m_init_tick);
    }
    m_demo_markers = std::move(contents.markers);
    m_demo_length = contents.length;
    if (!ok) return false;
    m_demo_buffer.reset_positions();
    m_demo_buffer.set_data(contents.stream.data(), static_cast<int>(contents.stream.size()));
    m_demo_buffer.restart_reading();
    m_demo_need_header = true;
    m_demo_record_update = 0;
    return true;
}

bool AppBase::save_demo_file() {
    if (!m_demo_recording) return false;
    const std::vector<std::uint8_t> bytes =
        build_demo_file(m_init_tick, m_product_version, m_demo_markers, m_update_count, m_demo_buffer.data(),
                        static_cast<std::size_t>(m_demo_buffer.byte_size()));
    std::string reason;
    const std::size_t split = m_demo_file.find_last_of("\\/");
    if (split != std::string::npos && !make_folder(m_demo_file.substr(0, split + 1), reason)) {
        demo_cannot_be_saved(reason);
        return false;
    }
    std::FILE* f = platform::open_file(m_demo_file, "wb");
    if (!f) {
        demo_cannot_be_saved(std::error_code(errno, std::generic_category()).message());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int error = errno;
    if (std::fclose(f) == 0 && written) return true;
    demo_cannot_be_saved(std::error_code(written ? errno : error, std::generic_category()).message());
    return false;
}

}  // namespace Kiln

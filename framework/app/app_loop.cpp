// The main loop: window messages, updates at a fixed rate of game time,
// redraws when there is time for them, sleeps when there is nothing to do,
// and the two helper threads.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "framework/app/app_base.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/screen_saver.h"
#include "platform/sdl_events.h"

namespace Kiln {

namespace {

// Drives the application by a small state machine in m_step_state: 0 serves messages, 1 makes an
// update if one is due, 2 finishes it, and 3, the end of a cycle, leads back to 0. Elapsed
// milliseconds collect in m_time_debt and updates pay them off; when none is due, the step redraws
// or sleeps. Objects queued for deletion wait until the step that queued them, or one outside it,
// flushes the list. The loading thread reports back through a flag that the main thread acts on,
// and the cursor thread moves the pointer when presents fall behind.
std::uint32_t time_now() { return platform::GetTickCount(); }

// Signed difference of two wrapping millisecond ticks.
std::int32_t ticks_between(std::uint32_t from, std::uint32_t to) { return static_cast<std::int32_t>(to - from); }

void debug_output(const char* text) {
    // Statistics go to the debugger's channel.
    platform::OutputDebugString(text);
}

}  // namespace

void AppBase::run_main_loop() {
    if (m_shutdown) return;
    if (m_start_cursor_thread && !m_cursor_thread_running) {
        // Set before the thread starts: the thread clears the flag as it ends, and a later true
        // here could overwrite that.
        m_cursor_thread_running = true;
        platform::set_current_thread_priority(platform::THREAD_PRIORITY_ABOVE_NORMAL);
        if (!m_cursor_thread.start([this] { cursor_thread_body(); })) m_cursor_thread_running = false;
    }
    if (m_start_loading_thread) start_loading_thread();
    show_main_window();

    const std::uint32_t start = time_now();
    m_running = true;
    m_last_input_tick = start;

    loop_until_shutdown();

    flush_deferred_deletes();
    m_running = false;
    join_loading_thread();

    const std::uint32_t elapsed = time_now() - start;
    char line[96];
    std::snprintf(line, sizeof line, "Seconds       = %g\r\n", elapsed * 0.001);
    debug_output(line);
    std::snprintf(line, sizeof line, "Sleep Count   = %d\r\n", m_sleep_count);
    debug_output(line);
    std::snprintf(line, sizeof line, "Update Count  = %d\r\n", m_update_count);
    debug_output(line);
    std::snprintf(line, sizeof line, "Draw Count    = %d\r\n", int(m_draw_count));
    debug_output(line);
    std::snprintf(line, sizeof line, "Draw Time     = %d\r\n", m_draw_time);
    debug_output(line);
    std::snprintf(line, sizeof line, "Screen Blt    = %d\r\n", m_blit_time);
    debug_output(line);
    if (m_draw_time + m_blit_time > 0) {
        std::snprintf(line, sizeof line, "Avg FPS       = %d\r\n", int(m_draw_count) * 1000 / (m_draw_time + m_blit_time));
        debug_output(line);
    }
    run_finished_hook();
    write_settings();
}

void AppBase::loop_until_shutdown() {
    while (!m_shutdown) {
        // A break ends only the current run_one_update; without this reset the next call would
        // return at once and the loop would spin until shutdown.
        m_break_loop = false;
        run_one_update();
    }
}

// Steps until the update count changes (true) or a break is asked for (false). m_shutdown does not
// end this loop; it is tested between calls.
bool AppBase::run_one_update() {
    for (;;) {
        bool updated = false;
        if (!message_step(&updated)) return false;
        if (updated) return true;
    }
}

bool AppBase::message_step(bool* updated) {
    if (updated) *updated = false;
    if (m_break_loop) return false;
    if (m_step_state == 3) m_step_state = 0;
    // Counts nested steps, as when a message handler runs the loop itself, so that
    // flush_deferred_deletes can spare what an outer step queued.
    ++m_step_depth;

    if (m_step_state == 0) {
        pump_window_messages();
        if (m_notify_listener) {
            std::uint32_t w = 0, l = 0;
            while (!m_shutdown && m_notify_listener->poll(w, l)) on_notify_message(w, l);
        }
        demo_playback_step();
        if (!process_queued_messages()) m_step_state = 1;
    } else if (m_idle_mode == 0) {
        const std::int32_t before = m_update_count;
        step_frame(true);
        if (updated) *updated = m_update_count != before;
    } else if (m_idle_mode == 2) {
        platform::Sleep(static_cast<std::uint32_t>(std::max(m_frame_time, 1)));
        m_step_state = 3;
    } else {
        // Any other non-zero mode gets one last update and redraw, then settles in mode 2, which
        // only serves messages and sleeps. Set first, so that a mode chosen during the update is
        // kept.
        m_idle_mode = 2;
        process_update();
        update_fraction(1.0f);
        redraw();
    }

    --m_step_depth;
    return true;
}

// Runs one state of the cycle. False comes back only where the step would have to sleep and
// allow_sleep forbids it.
bool AppBase::step_frame(bool allow_sleep) {
    if (m_shutdown_requested) shutdown();

    // The presents are asked to wait for the display while the loop counts
    // on them doing so (full screen, vsync not found broken); where they do
    // not, the loop paces them itself (redraw).
    m_vsync_wanted = !m_demo_playing && m_wait_vsync && !m_vsync_broken && !m_is_windowed;
    if (m_display) m_display->set_wait_for_vertical_blank(m_vsync_wanted);
    // When the last redraw presented nothing, no wait for the display took place, so this step is
    // timed by the clock instead.
    const bool vsync = m_vsync_wanted && !m_nothing_drawn;
    const int refresh = m_refresh_rate > 0 ? m_refresh_rate : 60;
    const int frame_time = m_frame_time > 0 ? m_frame_time : 1;
    double F, U;
    if (m_wait_vsync) {
        // F is the time debt one timed update costs, U the number of updates it stands for. At 60
        // Hz with a frame time of 10 ms and a multiplier of 1, F is 16.67 ms and U is 1.67;
        // without m_wait_vsync they are 10 ms and 1.
        F = (1000.0 / refresh) / m_update_multiplier;
        U = 1000.0 / (static_cast<double>(refresh) * frame_time);
    } else {
        F = frame_time / m_update_multiplier;
        U = 1.0;
    }

    // Finishes an update: the extra updates a frame owes, the fractional
    // update and the deferred deletes.
    auto finish_update = [&](bool count_updates) {
        // One update has been made already, hence the minus 1. With U at 1.67 the fraction goes to
        // 0.67, then 1.33 (one extra, 0.33 left), then 1.0 (one extra): three frames give five
        // updates, which fits their 50 ms at 10 ms each. A refused extra stays owed.
        m_update_fraction += U - 1.0;
        flush_deferred_deletes();
        while (m_update_fraction >= 1.0) {
            demo_playback_step();
            if (count_updates) ++m_updates_since_draw;
            if (!process_update()) break;
            flush_deferred_deletes();
            m_update_fraction -= 1.0;
        }
        update_fraction(static_cast<float>(U));
        flush_deferred_deletes();
    };

    // Demo fast-forward: updates as fast as they run, a redraw a second.
    if (m_demo_playing && (m_update_count < m_demo_target_update || m_demo_run_to_end)) {
        if (!m_muted_for_fast_forward && !m_demo_single_step) {
            mute(true);
            m_muted_for_fast_forward = true;
            if (!m_fast_forward_clock_started) {
                m_fast_forward_clock_started = true;
                m_fast_forward_redraw_tick = time_now();
            }
        }
        while (m_update_count < m_demo_target_update || m_demo_run_to_end) {
            // Time spent fast-forwarding is thrown away, or normal play would start with a burst
            // of updates to catch up.
            m_time_debt = 0;
            m_last_time = time_now();
            const std::int32_t before = m_update_count;
            if (process_update()) finish_update(false);
            // Every way out goes back to the window messages (state 3), so
            // that the demo step and the user's input are served in between.
            if (m_update_count == before) {
                m_step_state = 3;
                return true;
            }
            if (ticks_between(m_fast_forward_redraw_tick, time_now()) >= 1000 || m_demo_single_step) {
                m_demo_single_step = false;
                m_fast_forward_redraw_tick = time_now();
                redraw();
                m_step_state = 3;
                return true;
            }
        }
        if (m_muted_for_fast_forward) {
            m_muted_for_fast_forward = false;
            // Sounds started while muted are stopped first, or unmuting would make them heard all
            // at once.
            if (SoundManager* sounds = m_sound.sound_manager()) sounds->stop_all_instances();
            unmute(true);
        }
    }

    // Standing still: the window messages are still served (one frame's
    // sleep per cycle), so that the pause can be lifted.
    if (m_demo_paused || m_update_multiplier <= 0) {
        flush_deferred_deletes();
        m_step_state = 3;
        if (!allow_sleep) return false;
        ++m_sleep_count;
        platform::Sleep(static_cast<std::uint32_t>(frame_time));
        return true;
    }

    const std::uint32_t now = time_now();
    int slept = 0;
    // With vsync the time is added in redraw instead, after the present, so that the debt takes in
    // the wait for the display.
    if (!vsync) accumulate_time();

    auto redraw_or_sleep = [&]() -> bool {
        m_step_state = 3;
        m_updates_since_draw = 0;
        if (m_updated_since_draw) {
            redraw();
        } else {
            // Less than a millisecond short sleeps one: the millisecond
            // clock would otherwise not move and the loop would spin on it.
            const double owed = F - m_time_debt;
            const int ms = owed > 0 && owed < 1 ? 1 : static_cast<int>(owed);
            if (ms > 0) {
                if (!allow_sleep) return false;
                ++m_sleep_count;
                platform::Sleep(static_cast<std::uint32_t>(ms));
                slept = ms;
            }
        }
        return true;
    };

    if (m_step_state == 1 && m_blanked) {
        // Blanked for inactivity: no updates, and a frame's sleep per cycle
        // instead of spinning; the redraw keeps checking for the user's return.
        m_step_state = 3;
        redraw();
        if (!allow_sleep) return false;
        ++m_sleep_count;
        platform::Sleep(static_cast<std::uint32_t>(frame_time));
        slept = frame_time;
    } else if (m_step_state == 1) {
        ++m_updates_since_draw;
        bool update;
        // Once loaded, the count since the last redraw is capped, so that a machine too slow for
        // its updates still shows pictures: at multiplier 1 the tenth count is turned down. With
        // vsync, the first update after a redraw needs no debt, since the present did the waiting;
        // a further one needs three quarters of F in whole milliseconds, 12 for 16.67.
        if (m_updates_since_draw >= static_cast<int>(std::ceil(m_update_multiplier * 10)) && m_loaded)
            update = false;
        else if (vsync)
            update = m_updated_since_draw ? m_time_debt >= std::trunc(F * 0.75) : true;
        else
            update = m_time_debt >= F;

        if (update) {
            if (!m_demo_playing && m_update_multiplier == 1.0) {
                // Finds out whether updates run ahead of real time. At a frame time of 10 ms a run
                // is 100 updates, 1000 ms of game time; a run done within 800 ms is too fast, and
                // m_vsync_late_runs counts such runs in a row. The third marks vsync as broken,
                // after which the loop paces itself by the clock.
                if (++m_vsync_update_run >= (frame_time + 999) / frame_time) {
                    if (ticks_between(m_vsync_check_tick, now) > 800) {
                        m_vsync_late_runs = 0;
                    } else if (++m_vsync_late_runs >= 3) {
                        m_vsync_broken = true;
                    }
                    m_vsync_check_tick = now;
                    m_vsync_update_run = 0;
                }
            }
            // A refused update goes back to the messages: what it waits for
            // (a demo event, the user's return) is served there.
            m_step_state = process_update() ? 2 : 3;
            m_updated_since_draw = true;
        } else if (!redraw_or_sleep()) {
            return false;
        }
    } else if (m_step_state == 2) {
        m_step_state = 3;
        finish_update(true);
        m_time_debt -= F;
        if (vsync) {
            // Takes off a little more than F, so that small excesses shrink instead of adding up
            // to a further update; the debt then stops at 0.
            m_time_debt -= static_cast<double>(0.2f);
            if (m_time_debt < 0) m_time_debt = 0;
        }
    } else if (!redraw_or_sleep()) {
        return false;
    }

    if (m_loading_boost) {
        // Leaves the processor to the loading thread for twice the time worked here: 20 ms of work
        // without sleep gives 40 ms, after a sleep of 30 only 10 more. At most 250 ms, and none
        // when the sleep already covered it.
        const int spent = ticks_between(now, time_now()) - slept;
        const int extra = std::min(spent * 2 - slept, 250);
        if (extra >= 0) {
            if (!allow_sleep) return false;
            platform::Sleep(static_cast<std::uint32_t>(extra));
        }
    }
    flush_deferred_deletes();
    return true;
}

void AppBase::accumulate_time() {
    const std::uint32_t now = time_now();
    // A last time of 0 means there is no earlier reading. The cap keeps a long stall from being
    // repaid in full: after 3 seconds at most 200 ms are owed, 20 updates of 10 ms.
    if (m_last_time != 0) m_time_debt = std::min(m_time_debt + static_cast<double>(now - m_last_time), 200.0);
    m_last_time = now;
}

// False means that no update was made or counted. The loading thread only sets a flag; outside
// playback its completion runs here, on the loop's thread and before update_all, so that the
// update already finds m_loaded set.
bool AppBase::process_update() {
    if (m_blanked) return false;
    if (m_demo_playing) {
        if (m_demo_dialog_open || !demo_allows_update()) return false;
    } else if (m_loading_finished && !m_loaded) {
        loading_completed();
        if (m_demo_recording) demo_record_loading_completed();
    }
    update_all();
    return true;
}

void AppBase::loading_completed() {
    m_loaded = true;
    platform::set_current_thread_priority(platform::THREAD_PRIORITY_NORMAL);
    m_loading_boost = false;
    loading_completed_hook();
}

void AppBase::update_all() {
    // Counted even when minimized: message_step tells from this number that an update took place.
    ++m_update_count;
    if (!m_minimized && m_widget_manager && m_widget_manager->update_all()) ++m_changed_updates;
    m_sound.update();
    purge_shared_images();
}

void AppBase::update_fraction(float fraction) {
    if (m_wait_vsync && !m_minimized && m_widget_manager) m_widget_manager->update_fraction(fraction);
}

// True only when a picture was presented. The other ways out set m_nothing_drawn, so that the next
// step does not count on a wait for the display; all of them clear m_updated_since_draw, so that
// one update is not redrawn over and over.
bool AppBase::redraw() {
    if (m_display_lost) {
        check_display(0);
        m_updated_since_draw = false;
        m_nothing_drawn = true;
        return false;
    }
    const std::uint32_t now = time_now();
    if (ticks_between(m_last_inactivity_check, now) > 1000) check_inactivity(now);
    if (m_blanked) {
        m_nothing_drawn = true;
        m_updated_since_draw = false;
        return false;
    }

    prepare_overlays();
    m_drawing = true;
    const bool drew = m_widget_manager && m_widget_manager->draw_screen();
    if (drew) draw_overlays();
    m_drawing = false;

    if ((drew || ticks_between(m_last_present_tick, now) >= 1000 || m_cursor_changed) &&
        ticks_between(m_next_draw_tick, now) >= 0) {
        m_nothing_drawn = false;
        ++m_draw_count;
        ++m_frame_count;
        const int spent = ticks_between(now, time_now());
        m_draw_time += spent;
        m_frame_time_sum += spent;
        if (m_windowed_vsync && m_is_windowed) {
            const int period = m_display ? m_display->refresh_period_ms() : 1000 / std::max(m_refresh_rate, 1);
            const int since = ticks_between(m_last_present_tick, time_now());
            if (since >= 0 && since < period) platform::Sleep(static_cast<std::uint32_t>(period - since));
        } else if (m_vsync_wanted && m_display && !m_display->present_waits()) {
            pace_present();
        }
        m_last_present_tick = time_now();
        check_display(0);
        accumulate_time();
        m_blit_time = ticks_between(m_last_present_tick, time_now());
        if (m_loading_started && !m_loading_finished) {
            // While loading goes on, the next present is due at least 50 ms (15 + 35) after the
            // last due, later when frames are slow: one of 20 ms gives 55. A due already past is
            // moved up to now.
            const int d = std::max(ticks_between(now, time_now()), 15);
            std::uint32_t next = m_next_draw_tick + static_cast<std::uint32_t>(d + 35);
            if (ticks_between(next, time_now()) > 0) next = time_now();
            m_next_draw_tick = next;
        } else {
            m_next_draw_tick = time_now();
        }
        m_updated_since_draw = false;
        m_cursor_changed = false;
        return true;
    }
    m_nothing_drawn = true;
    m_updated_since_draw = false;
    return false;
}

void AppBase::pace_present() {
    // Presents come at most one a refresh period: each is due a period after
    // the one before was due, or at once when that has passed (the dues are
    // kept to a fraction of a millisecond, so that 60 Hz gives 60 a second).
    const double period = 1000.0 / std::max(m_display->refresh_rate(), 1);
    std::uint32_t now = time_now();
    if (!m_present_due_known) {
        m_present_due_known = true;
        m_present_due_tick = now;
        m_present_due_fraction = 0.0;
    }
    // Rounded up, so that a present does not come before its due: a tick of 16 with a fraction of
    // 0.67 waits until 17.
    const int wait = ticks_between(now, m_present_due_tick) + (m_present_due_fraction > 0.0 ? 1 : 0);
    if (wait > 0) {
        ++m_sleep_count;
        platform::Sleep(static_cast<std::uint32_t>(wait));
        now = time_now();
    }
    // At 60 Hz the dues fall at 0, 16.67, 33.33 and 50: whole milliseconds go into the tick and
    // the rest is carried on.
    m_present_due_fraction += period;
    const double whole = std::floor(m_present_due_fraction);
    m_present_due_tick += static_cast<std::uint32_t>(whole);
    m_present_due_fraction -= whole;
    // Already past the next due: the series starts again from now, so that lost time is not made
    // up by a burst of presents.
    if (ticks_between(m_present_due_tick, now) > 0) {
        m_present_due_tick = now;
        m_present_due_fraction = 0.0;
    }
}

bool AppBase::screen_saver_settings(int& timeout_seconds, bool& active) {
    return platform::screen_saver_settings(timeout_seconds, active);
}

bool AppBase::screen_saver_running() { return platform::screen_saver_running(); }

bool AppBase::last_input_tick(std::uint32_t& tick) { return m_events && m_events->last_input_tick(tick); }

void AppBase::check_inactivity(std::uint32_t now) {
    m_last_inactivity_check = now;
    if (m_screen_saver_mode || !m_is_windowed) return;
    if (m_last_saver_reading == 0 || ticks_between(m_last_saver_reading, now) > 10000) {
        m_last_saver_reading = now;
        int seconds = 0;
        bool active = false;
        // Without the system's settings there is no screen saver to give way to.
        if (!screen_saver_settings(seconds, active)) active = false;
        m_screen_saver_active = active;
        // Two seconds ahead of the system's screen saver: 600 seconds give 598000 ms. Very short
        // timeouts, or none read, become 1000 ms.
        m_screen_saver_timeout_ms = std::max((seconds - 2) * 1000, 1000);
        if (!active) m_blanked = false;
    }
    std::uint32_t last = 0;
    // Input may have come after now was read; it is cut back to now so that the idle time is not
    // negative. Without a reading the old tick stays.
    if (last_input_tick(last)) m_last_input_tick = ticks_between(now, last) > 0 ? now : last;
    if (!m_screen_saver_active) return;
    const std::int32_t idle = ticks_between(m_last_input_tick, now);
    if (m_blanked) {
        // Nothing is drawn while blanked, so on the user's return every widget has to be marked
        // for a repaint.
        if (!screen_saver_running() && idle < m_screen_saver_timeout_ms) {
            m_blanked = false;
            if (m_widget_manager) m_widget_manager->mark_all_dirty();
        }
    } else if (idle > m_screen_saver_timeout_ms) {
        m_blanked = true;
    }
}

// --- Deferred deletes ---

void AppBase::safe_delete(DeferredDelete item) {
    if (item.object && item.destroy) m_deferred_deletes.emplace_back(m_step_depth, item);
}

void AppBase::flush_deferred_deletes() {
    // The due entries leave the list before any is destroyed, so that a
    // destructor may queue further objects.
    std::vector<DeferredDelete> due;
    for (auto it = m_deferred_deletes.begin(); it != m_deferred_deletes.end();) {
        // An object queued at depth 1 survives the flushes of a nested step at depth 2, and goes
        // when the outer step flushes at 1.
        if (it->first >= m_step_depth) {
            due.push_back(it->second);
            it = m_deferred_deletes.erase(it);
        } else {
            ++it;
        }
    }
    for (const DeferredDelete& d : due) d.destroy(d.object);
}

// --- Threads ---

void AppBase::start_loading_thread() {
    if (m_loading_started) return;
    m_loading_boost = true;
    platform::set_current_thread_priority(platform::THREAD_PRIORITY_ABOVE_NORMAL);
    m_loading_started = true;
    const bool started = m_loading_thread.start([this] {
        load_resources_hook();
        char line[64];
        std::snprintf(line, sizeof line, "Resource Loading Time: %d\r\n",
                      static_cast<int>(platform::GetTickCount() - m_start_tick));
        debug_output(line);
        // Set last, because process_update takes it as leave to complete the loading.
        m_loading_finished = true;
    });
    if (!started) m_loading_finished = true;  // nothing to wait for
}

void AppBase::join_loading_thread() { m_loading_thread.join(); }

double AppBase::loading_fraction() const {
    if (m_loaded) return 1.0;
    if (!m_loading_started) return 0.0;
    // Read once, so that the test for 0 and the division use the same number whatever the loading
    // thread does meanwhile. 30 done of 120 gives 0.25.
    const int total = m_loading_total;
    if (total == 0) return 0.0;
    return std::min(static_cast<double>(m_loading_done) / total, 1.0);
}

void AppBase::cursor_thread_body() {
    platform::set_current_thread_priority(platform::THREAD_PRIORITY_ABOVE_NORMAL);
    int last_x = 0, last_y = 0;
    while (!m_shutdown) {
        int x = 0, y = 0;
        bool known = true;
        // The replayed position, except while a playback dialog takes the
        // live mouse.
        if (m_demo_playing && !m_demo_dialog_open) {
            x = m_demo_mouse_x;
            y = m_demo_mouse_y;
        } else {
            known = mouse_client_position(x, y);
        }
        if (m_draw_count != 0 && m_display) m_display->cursor_position(last_x, last_y);
        if (known && m_display && (x != last_x || y != last_y)) {
            const int period = m_display->refresh_period_ms();
            // This thread moves the cursor itself only when m_next_draw_tick is more than a
            // refresh period plus 5 ms in the past, 21 ms for a period of 16. Otherwise the
            // position is left pending with the display, and last_x and last_y stay, so that the
            // next pass compares again.
            if (ticks_between(m_next_draw_tick, time_now()) > period + 5) {
                m_display->move_cursor(x, y);
                last_x = x;
                last_y = y;
            } else {
                m_display->set_pending_cursor(x, y);
            }
        }
        platform::Sleep(10);
    }
    // run_main_loop does not wait for this thread; the flag is the sign that it has left its loop.
    m_cursor_thread_running = false;
}

}  // namespace Kiln

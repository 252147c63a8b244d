// Demo files: the input is a whole demo file. It is loaded as "-demofile"
// loads it, then played back through the application's record reader for as
// many updates as the file says (at most a few thousand), with the game's
// data, text and flag syncs read between updates, so every record kind of
// the stream meets hostile bits. A refused demo ends the run quietly.
#include <algorithm>
#include <string>
#include <vector>

#include "framework/app/demo_file.h"
#include "fuzz/fuzz_support.h"
#include "platform/window_messages.h"
#include "tests/framework/app/window_test_support.h"

namespace {

using namespace platform;

constexpr const char* version_text = "1.0";
constexpr int max_updates = 3000;

class Recorder : public kiln_test::WindowApp {
public:
    Recorder() {
        m_demo_recording = true;
        m_product_version = version_text;
    }
    ~Recorder() override { m_demo_recording = false; }
    void record(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam) {
        demo_record_message(true, true, message, wparam, lparam);
    }
    using AppBase::demo_record_loading_completed;
    using AppBase::record_display_state;
};

class Player : public kiln_test::WindowApp {
public:
    Player() {
        m_demo_playing = true;
        m_product_version = version_text;
    }
    using AppBase::demo_allows_update;

protected:
    void refuse_demo(const std::string&) override { m_demo_playing = false; }
};

std::uint32_t at(int x, int y) { return (std::uint32_t(y) & 0xFFFF) << 16 | (std::uint32_t(x) & 0xFFFF); }

// A recorded run of every record kind, saved as a demo file.
std::string recorded_demo(const std::string& name, int variant) {
    const std::string path = kiln_fuzz::work_dir() + "/" + name;
    {
        Recorder rec;
        rec.m_init_tick = 1234 + variant;
        rec.m_demo_file = path;
        rec.use_display();
        rec.m_windowed = variant % 2 == 0;
        rec.record_display_state();
        int update = 0;
        auto next = [&](int step) { rec.m_update_count = update += step; };
        rec.record(WM_MOUSEMOVE, 0, at(10, 10));
        next(1);
        rec.record(WM_MOUSEMOVE, 0, at(300 + variant, 200));
        rec.record(WM_LBUTTONDOWN, 1, at(300 + variant, 200));
        rec.record(WM_LBUTTONUP, 0, at(-1, 5));
        next(20);
        rec.record(WM_KEYDOWN, 0x41, 0);
        rec.record(WM_CHAR, variant ? 0x436 : 'a', 0);
        rec.record(WM_KEYUP, 0x41, 0);
        rec.record(WM_MOUSEWHEEL, std::uint32_t(-240) << 16, 0);
        rec.record(WM_RBUTTONDBLCLK, 2, at(4000, 3));
        rec.record(WM_SIZE, SIZE_MINIMIZED, 0);
        rec.record(WM_ACTIVATEAPP, 1, 0);
        rec.demo_record_mouse_in(true);
        rec.demo_record_loading_completed();
        Kiln::Buffer data;
        data.write_byte(0xAB);
        rec.demo_sync_data(data);
        std::string text = variant ? std::string(300, 'q') : "clipboard";
        rec.demo_sync_string(text);
        bool flag = true;
        rec.demo_sync_bool(flag);
        next(3);
        rec.m_demo_markers.push_back({"start", 1});
        rec.m_demo_markers.push_back({"middle", 21});
        rec.record(WM_CLOSE, 0, 0);
        rec.save_demo_file();
    }
    return kiln_fuzz::read_whole(path);
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    seeds.add("run.dmo", recorded_demo("run.dmo", 0));
    seeds.add("wide.dmo", recorded_demo("wide.dmo", 1));
    const std::uint8_t stream[] = {0xFF, 0x00, 0x5A};
    const std::vector<std::uint8_t> version1 =
        Kiln::build_demo_file(7, version_text, {}, 2, stream, sizeof stream);
    std::string bytes(version1.begin(), version1.end());
    bytes[4] = 1;  // a version 1 file has no marker block
    bytes.erase(4 + 4 + 4 + 2 + 3, 4 + 4);
    seeds.add("version1.dmo", bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Player player;
    player.m_demo_file = kiln_fuzz::put_file("play.dmo", data, size);
    std::string error;
    if (!player.load_demo_file(error)) return 0;
    const int updates = player.m_demo_length < 0 ? 0 : std::min(player.m_demo_length, max_updates);
    Kiln::Buffer synced;
    std::string text;
    bool flag = false;
    for (int u = 0; u <= updates && player.m_demo_playing && !player.m_shutdown; ++u) {
        player.demo_replay_due_records();
        player.drain();
        player.log.take();
        switch (u % 4) {
        case 1: player.demo_sync_data(synced); break;
        case 2: player.demo_sync_string(text); break;
        case 3: player.demo_sync_bool(flag); break;
        default: break;
        }
        if (!player.demo_allows_update()) break;
        ++player.m_update_count;
    }
    return 0;
}

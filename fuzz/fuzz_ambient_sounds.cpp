// A level's ambient sound list: the input is the list file. It is read by
// LevelSoundsPlayer::init onto a recording sound layer, then updated over a
// long stretch of game time, read a second time (stopping the first list's
// looped sounds) and destroyed. Any bytes must give a list of records or
// none, every looped sound stopped exactly once, never a crash and never a
// play without a path below the ambient folder.
#include <cstdlib>
#include <set>
#include <string>

#include "fuzz/fuzz_support.h"
#include "gui/play_field/level_sounds_player.h"

namespace kiln_fuzz {

void make_seeds(Seeds& seeds) {
    seeds.add("looped_and_timed",
              "<root><sounds><sound0 fname=\"wind\" looped=\"true\" time_interval=\"0;0\"/>"
              "<sound1 fname=\"birds\" looped=\"false\" time_interval=\"8;14\"/></sounds></root>");
    seeds.add("gap", "<root><sounds><sound0 fname=\"a\" looped=\"false\" time_interval=\"5;5\"/>"
                     "<sound2 fname=\"b\" looped=\"true\" time_interval=\"1;2\"/></sounds></root>");
    seeds.add("hostile", "<root><sounds><sound0 fname=\"../../x\" looped=\"yes\" time_interval=\"-1;nan\"/>"
                         "<sound1 fname=\"\" looped=\"0\" time_interval=\"1e30;-1e30\"/></sounds></root>");
    seeds.add("missing_key", "<root><sounds><sound0 fname=\"a\" time_interval=\"1;2\"/></sounds></root>");
    seeds.add("not_xml", "sounds/sound0");
}

}  // namespace kiln_fuzz

namespace {

class Recorder : public tovik::game::gui::SoundLayer {
public:
    int play(const std::string& path, bool looped) override {
        if (path.rfind("data//sound//game//amb//", 0) != 0) std::abort();
        if (!looped) return 0;
        playing.insert(++last);
        return last;
    }
    void stop(int instance) override {
        if (playing.erase(instance) != 1) std::abort();
    }
    std::set<int> playing;
    int last = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = kiln_fuzz::put_file("amb.xml", data, size);
    Recorder recorder;
    {
        float time = 0.0f;
        tovik::game::gui::LevelSoundsPlayer player([&] { return time; }, &recorder);
        player.init(path);
        for (int i = 0; i < 200; ++i) {
            time += 0.5f;
            player.update();
        }
        player.init(path);
        player.update();
    }
    if (!recorder.playing.empty()) std::abort();
    return 0;
}

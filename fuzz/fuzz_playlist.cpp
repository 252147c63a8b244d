// Music playlists: the input is the playlist file. It is loaded, then played
// and updated on the silent music interface (with a sound manager that has
// no device, so the playlist does its whole round of tracks), in both
// orders. Any bytes must give entries that fail to load, never a crash.
#include <memory>
#include <string>

#include "framework/app/sound_front.h"
#include "fuzz/fuzz_support.h"
#include "tovik/kiln/music.h"
#include "tovik/kiln/sound.h"

namespace kiln_fuzz {

void make_seeds(Seeds& seeds) {
    seeds.add("lf", "Data/Music/one.ogg\nData/Music/two.ogg\n");
    seeds.add("crlf", "Data/Music/one.ogg\r\nData/Music/two.ogg\r\n");
    seeds.add("no_newline", "Data/Music/one.ogg");
    seeds.add("empty_lines", "\n\n\r\n\r");
    seeds.add("long_line", std::string(3000, 'a') + "\n");
    seeds.add("binary", std::string("\0\xFF\r\x80\n..\\..\\x", 12));
}

}  // namespace kiln_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Kiln::SoundFront* front = [] {
        auto* made = new Kiln::SoundFront();
        made->set_sound_objects(std::make_unique<Kiln::DSoundManager>(nullptr, false),
                                std::make_unique<Kiln::MusicInterface>());
        tovik::kiln::set_sound_front(made);
        return made;
    }();
    (void)front;

    const std::string path = kiln_fuzz::put_file("playlist.txt", data, size);
    for (int order = 0; order < 3; ++order) {
        tovik::kiln::MusicPlaylist playlist;
        playlist.set_random(order);
        if (!playlist.load(path)) return 0;
        playlist.play();
        for (std::size_t i = 0; i < playlist.tracks().size() + 2; ++i) playlist.update();
        playlist.stop();
        playlist.update();
    }
    return 0;
}

// make_music <music folder>: writes the game's music tracks there.
#include <cstdio>
#include <exception>

#include "tools/game_data/music.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_music <music folder>\n");
        return 2;
    }
    try {
        game_data::write_music_tracks(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_music: %s\n", e.what());
        return 1;
    }
    return 0;
}

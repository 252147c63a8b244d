// make_game_data <source data folder> <game data folder> [<copy folder>]
//
// Builds the game's data folder from the hand-written sources: copies the
// text files and generates the pictures, markings and caches. The same
// sources always give the same bytes. The copy folder, when given, is made
// a copy of the game data folder (the program's own, which it writes into).
#include <clocale>
#include <cstdio>
#include <exception>

#include "tools/make_game_data/game_data.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: make_game_data <source data folder> <game data folder> [<copy folder>]\n");
        return 2;
    }
    std::setlocale(LC_ALL, "C");
    try {
        game_data::generate(argv[1], argv[2]);
        if (argc == 4) game_data::copy_generated(argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_game_data: %s\n", e.what());
        return 1;
    }
    return 0;
}

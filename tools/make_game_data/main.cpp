// make_game_data <source data folder> <game data folder>
//
// Builds the game's data folder from the hand-written sources: copies the
// text files and generates the pictures, markings and caches. The same
// sources always give the same bytes.
#include <clocale>
#include <cstdio>
#include <exception>

#include "tools/make_game_data/game_data.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_game_data <source data folder> <game data folder>\n");
        return 2;
    }
    std::setlocale(LC_ALL, "C");
    try {
        game_data::generate(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_game_data: %s\n", e.what());
        return 1;
    }
    return 0;
}

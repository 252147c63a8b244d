// Packs a folder into an archive for the framework's file layer:
//   make_pak <folder> <archive>
// Names are stored relative to the folder, with "\" between folders, so the
// folder should be the one the program runs from.
#include <cstdio>
#include <string>

#include "framework/foundation/pak_archive.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <folder> <archive>\n", argc > 0 ? argv[0] : "make_pak");
        return 2;
    }
    std::string error;
    if (!write_pak_archive_from_folder(argv[1], argv[2], &error)) {
        std::fprintf(stderr, "make_pak: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// What the mini-games' tests share: a mini-games file written into a
// temporary folder and loaded as the host loads it, and blank pictures of a
// size for a game's image loader.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "framework/graphics/memory_image.h"
#include "tests/support/test_support.h"
#include "tovik/xml_reader.h"

namespace kiln_test {

struct MiniGameFile {
    TempDir dir;
    tovik::kiln::XmlReader reader;

    const tovik::kiln::XmlReader& load(const std::string& text) {
        const std::string path = dir.file("mini_games.xml");
        write_file(path, text);
        if (!reader.load(path)) throw std::runtime_error("test file did not load");
        return reader;
    }
};

inline std::shared_ptr<Kiln::MemoryImage> blank_picture(int w, int h) {
    auto image = std::make_shared<Kiln::MemoryImage>(nullptr);
    image->allocate(w, h);
    return image;
}

}  // namespace kiln_test

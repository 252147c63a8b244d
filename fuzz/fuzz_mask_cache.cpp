// The mask cache: the input is the whole of "data/logic/objects/mask_data.dat",
// read by the objects data reader over a folder of fixture pictures (an 8 x 6
// scene, a 3 x 2 picture and a picture of two cells). Every mask read is then
// cropped, expanded, painted at points in and around its picture, given its
// picture again, cropped back and outlined. A cache the reader refuses raises
// tovik::io::Failure (or another of the library's own errors); anything else
// escaping, or a sanitizer report, is a finding.
#include <unistd.h>

#include <boost/make_shared.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>

#include "Core/mask_data.h"
#include "Core/objs_data_reader.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/resource_host.h"
#include "framework/graphics/resource_loader.h"
#include "fuzz/expect_answer.h"
#include "fuzz/fuzz_support.h"
#include "tovik/config_store.h"
#include "tovik/exception.h"
#include "tovik/kiln/skin.h"

namespace {

using kiln_fuzz::expect_answer;

using tovik::game::core::MaskData;
using tovik::game::core::ObjsDataReader;
using tovik::game::logic::PresentationData;
using V = tovik::math::Vector2<float>;

// Pictures by path, made in memory: alpha and colour vary across each.
std::unique_ptr<Kiln::MemoryImage> fixture_picture(const std::string& path) {
    int w = 0, h = 0, columns = 1;
    if (path == "gui/objects/scene") {
        w = 8;
        h = 6;
    } else if (path == "gui/objects/small") {
        w = 3;
        h = 2;
    } else if (path == "gui/objects/cells") {
        w = 6;
        h = 2;
        columns = 2;
    } else {
        return nullptr;
    }
    auto image = std::make_unique<Kiln::MemoryImage>(nullptr);
    std::unique_ptr<std::uint32_t[]> pixels(new std::uint32_t[std::size_t(w) * std::size_t(h)]);
    for (int i = 0; i < w * h; ++i) pixels[std::size_t(i)] = std::uint32_t(i * 37 % 256) << 24 | std::uint32_t(i * 0x010203);
    image->set_pixels(pixels.get(), w, h, true);
    image->columns = columns;
    image->path = path;
    return image;
}

// The skins and settings every run shares, made once.
struct World {
    Kiln::StandaloneResourceHost host;
    Kiln::ResourceLoader resources{&host};

    World() {
        const std::string& dir = kiln_fuzz::work_dir();
        std::filesystem::create_directories(dir + "data/logic/objects");
        kiln_fuzz::put_file("common_skin.xml", "<menu><game visible_pixel_alpha=\"128\"/></menu>");
        kiln_fuzz::put_file("skin.xml", "<menu/>");
        tovik::kiln::set_skin_image_loader(fixture_picture);
        tovik::kiln::set_common_skin_file(dir + "common_skin.xml");
        tovik::kiln::create_common_skin(resources);
        tovik::kiln::set_language_skin_file(dir + "skin.xml");
        tovik::kiln::set_skin_language("ru");
        tovik::kiln::set_resources_file("");
        tovik::kiln::create_language_skin(resources);
        tovik::kiln::app_config().set<std::string>("data/@objects_images_folder", "gui/objects");
        tovik::kiln::app_config().set<std::string>("debug/@cheating", "0");
        tovik::kiln::app_config().bind_all();
    }
};

World& world() {
    static World instance;
    return instance;
}

// The work folder as the program's folder for one run; the fuzzer's own
// paths are absolute, but the folder is put back anyway.
class InWorkDir {
public:
    InWorkDir() {
        char* previous = ::getcwd(nullptr, 0);
        if (previous) m_previous = previous;
        std::free(previous);
        if (::chdir(kiln_fuzz::work_dir().c_str()) != 0) std::abort();
    }
    ~InWorkDir() {
        if (!m_previous.empty() && ::chdir(m_previous.c_str()) != 0) std::abort();
    }

private:
    std::string m_previous;
};

void work_on(ObjsDataReader& reader, MaskData& mask) {
    mask.crop();
    mask.expand();
    const V at = mask.image_position();
    const bool sane = at.x > -1e6f && at.x < 1e6f && at.y > -1e6f && at.y < 1e6f;
    const int ix = sane ? int(at.x) : 0, iy = sane ? int(at.y) : 0;
    int value = 0;
    for (int dy : {-1, 0, 1, 3, 5, 6})
        for (int dx : {-1, 0, 2, 5, 7, 8}) {
            mask.paint(reader, {ix + dx, iy + dy}, std::uint8_t(value), value % 3);
            value = (value + 97) % 256;
        }
    mask.build_image();
    mask.crop();
    expect_answer([&] { reader.image_representation(mask.name(), PresentationData::representation_contour); });
    expect_answer([&] { reader.frame_size(mask.name()); });
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    world();
    InWorkDir in_work_dir;
    tovik::kiln::app_config().set<std::string>("debug/@cheating", "1");
    tovik::kiln::app_config().bind_all();
    {
        ObjsDataReader reader;
        const char* images[] = {"scene.png", "small.png", "cells.png", "missing.png"};
        for (int i = 0; i < 4; ++i) {
            auto mask = boost::make_shared<MaskData>("mask_" + std::to_string(i), V(float(10 * i), 4), images[i],
                                                     V(float(i), 2));
            mask->init(reader);
            mask->expand();
            for (int k = 0; k < 5; ++k) mask->paint(reader, {i + k, 2 + k / 2}, std::uint8_t(60 * k + 15), 0);
            reader.add_mask(mask);
        }
    }
    tovik::kiln::app_config().set<std::string>("debug/@cheating", "0");
    tovik::kiln::app_config().bind_all();
    const std::string whole = read_whole(ObjsDataReader::mask_cache_path);
    seeds.add("four_masks", whole);
    seeds.add("cut", whole.substr(0, whole.size() / 2));
    seeds.add("header_only", whole.substr(0, 21));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    world();
    InWorkDir in_work_dir;
    kiln_fuzz::put_file(ObjsDataReader::mask_cache_path, data, size);
    ObjsDataReader reader;
    expect_answer([&] { reader.read_mask_cache(); });
    for (const auto& [name, mask] : reader.masks())
        if (mask) work_on(reader, *mask);
    return 0;
}

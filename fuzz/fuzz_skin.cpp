// Skins: the input is three choice bytes, then a skin file, a text file and
// an animation file, split at the separator below (missing parts are
// empty). The skin is built as the game builds it (the language skin over a
// tiny resource manifest, or the common skin through the skin module), then
// every key of its tables is read through every typed reader twice: the
// first read takes the file's text and publishes it as a property, the
// second reads the published property back. The texts are read with and
// without replacements, the animation file as the frames of a sheet, and
// the published properties are written out as a property file and loaded
// again. What the skin raises through the library's own error path is
// expected; anything else is a finding.
//
// Choice bytes: 0: bit 0 common skin, bit 1 read the texts with
// replacements; 1, 2: the columns and rows of the sprite sheet whose
// animation file is the third part.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/resource_host.h"
#include "framework/graphics/resource_loader.h"
#include "fuzz/expect_answer.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/xml_seeds.h"
#include "tests/framework/graphics/fake_host.h"
#include "tests/tovik/property_test_support.h"
#include "platform/text.h"
#include "tovik/exception.h"
#include "tovik/file_stream.h"
#include "tovik/kiln/gui/animation_spot.h"
#include "tovik/kiln/property_kiln.h"
#include "tovik/kiln/skin.h"
#include "tovik/kiln/skin_value.h"

namespace {

using kiln_fuzz::expect_answer;

using tovik::kiln::KilnPropertyManager;
using tovik::kiln::Skin;

constexpr std::string_view separator = "\n--8<--\n";

// Two fresh property managers for one run, registered while it lasts; the
// values a run publishes go with them, so nothing grows from run to run.
class RunManagers {
public:
    RunManagers() {
        tovik::kiln::set_common_property_manager(&common);
        tovik::kiln::set_language_property_manager(&language);
    }
    ~RunManagers() {
        tovik::kiln::set_common_property_manager(nullptr);
        tovik::kiln::set_language_property_manager(nullptr);
    }
    KilnPropertyManager common;
    KilnPropertyManager language;
};

// A manifest with one empty group: the language skin reads it (and its
// missing language variant), and groups named by the input are looked up
// in it.
const std::string& manifest_path() {
    static const std::string path = kiln_fuzz::put_file(
        "resources.xml", "<ResourceManifest>\n<Resources id=\"Main\">\n</Resources>\n</ResourceManifest>\n");
    return path;
}

// Images named by the input are never looked for on the disk: a name
// ending in ".png" gives a small image, any other nothing.
void install_image_loader() {
    static const bool installed = [] {
        tovik::kiln::set_skin_image_loader([](const std::string& path) -> std::unique_ptr<Kiln::MemoryImage> {
            if (path.size() < 4 || !platform::ascii_iequals(std::string_view(path).substr(path.size() - 4), ".png"))
                return nullptr;
            auto image = std::make_unique<Kiln::MemoryImage>();
            image->width = 2;
            image->height = 2;
            image->path = path;
            return image;
        });
        return true;
    }();
    (void)installed;
}

std::string_view take_part(std::string_view& rest) {
    const std::size_t at = rest.find(separator);
    const std::string_view part = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + separator.size());
    return part;
}

// Drops what a reader published for the attribute (from both managers),
// so that the next reader takes the file's text again.
void forget(const std::string& path, const std::string& name) {
    for (bool common : {false, true})
        if (KilnPropertyManager* manager = tovik::kiln::property_manager_for(common))
            if (tovik::properties::Properties* set = manager->find_set(path)) set->remove_property(name);
}

// Every reader takes the file's text once and reads what it published back
// once, as the game's first and later reads of a value do.
template <class Read>
void read_twice(const std::string& path, const std::string& name, Read read) {
    forget(path, name);
    expect_answer(read);
    expect_answer(read);
}

void read_attribute(Skin& skin, const std::string& key) {
    expect_answer([&] { skin.value_exist(key); });
    const std::size_t at = key.rfind("/@");
    if (at == std::string::npos) return;
    const std::string path = key.substr(0, at);
    const std::string name = key.substr(at + 2);
    read_twice(path, name, [&] { skin.value_exist(path, name); });
    std::string text;
    read_twice(path, name, [&] { text = skin.string(path, name); });
    read_twice(path, name, [&] { skin.boolean(path, name); });
    read_twice(path, name, [&] { skin.real(path, name); });
    read_twice(path, name, [&] { skin.real(path, name, 1.5f); });
    read_twice(path, name, [&] { skin.integer(path, name); });
    read_twice(path, name, [&] { skin.integer(path, name, -7); });
    if (skin.common()) {
        read_twice(path, name, [&] { tovik::kiln::read_skin_vector2i(path, name); });
        read_twice(path, name, [&] { tovik::kiln::read_skin_vector2f(path, name); });
    }
    // The value as the id of a resource or group, as controls use their
    // keys.
    expect_answer([&] { skin.find_image(text); });
    expect_answer([&] { skin.find_font(text); });
    expect_answer([&] { skin.image(text); });
    expect_answer([&] { skin.load_resources(text); });
}

void read_node(Skin& skin, const std::string& path) {
    read_twice(path, "position", [&] { skin.position(path); });
    read_twice(path, "dimensions", [&] { skin.dimensions(path); });
    read_twice(path, "offset", [&] { skin.offset(path); });
    read_twice(path, "color", [&] { skin.color(path); });
    read_twice(path, "path", [&] { skin.path_image(path); });
    read_twice(path, "id", [&] { skin.font_at(path); });
}

void read_texts(const Skin& skin, bool replace) {
    Skin::Replacements replacements{{L"%name%", L"\u0410\u043D\u043D\u0430"}, {L"%s", L"%name%"}};
    // Texts of the file itself as markers too, so a marker may match
    // anything, overlap another or be empty.
    int taken = 0;
    for (const auto& [key, text] : skin.texts()) {
        if (taken++ == 3) break;
        replacements.emplace(text.substr(0, 8), platform::cp1251_decode(key));
    }
    for (const auto& [key, text] : skin.texts()) {
        skin.text_exist(key);
        skin.text(key);
        if (replace) skin.text(key, replacements);
    }
    skin.text("texts/missing");
}

void read_everything(Skin& skin) {
    std::set<std::string> paths;
    // A copy of the keys: the readers publish properties, never entries of
    // the table, but the walk must not depend on that.
    const Skin::Table attributes = skin.attributes();
    for (const auto& [key, value] : attributes) {
        read_attribute(skin, key);
        const std::size_t at = key.rfind("/@");
        if (at != std::string::npos) paths.insert(key.substr(0, at));
    }
    for (const std::string& path : paths) read_node(skin, path);
}

// Plays the frames with a spot over the sheet and draws every step into a
// small picture (the sanitizers watch the pixel reads and writes).
void play_animation(Kiln::MemoryImage& sheet, const tovik::kiln::AnimationDataPtr& data,
                    kiln_fuzz::Choices& choices) {
    const std::uint8_t playback = choices.byte();
    const std::uint8_t shape = choices.byte();
    const std::uint8_t place = choices.byte();
    kiln_test::FakeGraphicsHost host;
    host.three_d = (playback & 8) != 0;
    kiln_test::ScopedGraphicsHost installed(&host);

    tovik::kiln::AnimationSpot spot;
    spot.set_animation(&sheet, data);
    spot.set_looped(playback & 1);
    spot.set_direction((playback >> 1) & 1);
    if (playback & 4) spot.set_additive();
    spot.set_hide_when_stopped(!(playback & 16));
    spot.set_duration(float(playback >> 5) * 0.1f);
    if (shape & 7) spot.set_scale(float(shape & 7) * 0.5f);
    spot.set_rotation(float(shape >> 3) * 0.2f);
    spot.set_position(float(int(place & 15) - 8) * 2.5f, float(int(place >> 4) - 8) * 2.5f);

    Kiln::MemoryImage target;
    target.allocate(24, 20);
    target.clear();
    Kiln::Graphics g(&target);
    spot.play();
    if (playback & 2) spot.set_time(spot.duration());
    // More steps than frames, so that a short playback ends (or loops).
    const int steps = std::min(data->frame_count(), 64) + 3;
    for (int step = 0; step < steps; ++step) {
        spot.draw(g);
        spot.update(0.1f);
    }
    spot.draw(g);
    spot.clone()->draw(g);
}

void read_animation(Skin& skin, kiln_fuzz::Choices& choices) {
    Kiln::MemoryImage sheet;
    sheet.allocate(64, 48);
    for (std::size_t i = 0; i < sheet.pixel_count(); ++i)
        sheet.pixels()[i] = 0x80000000u | std::uint32_t(i * 2654435761u >> 8);
    sheet.bits_changed();
    // Grids as a manifest gives them, with the zero and negative counts a
    // hand-made image may carry.
    sheet.columns = int(choices.byte() % 40) - 4;
    sheet.rows = int(choices.byte() % 40) - 4;
    sheet.path = kiln_fuzz::work_dir() + "sheet.png";
    tovik::kiln::AnimationDataPtr data = skin.load_animation(sheet);
    for (int i = -1; i <= data->frame_count(); ++i) data->frame(i);
    data->size();
    play_animation(sheet, data, choices);
}

}  // namespace

// --- Seeds ---------------------------------------------------------------------

namespace {

// The skin file of the seeds, written by the property manager's own writer
// (the property files have the skin files' shape): values of every kind.
std::string seed_skin_file() {
    KilnPropertyManager manager;
    auto put = [&](const std::string& set_name, const std::string& name, const std::string& value) {
        kiln_test::put_property(manager, set_name, name, value);
    };
    put("menu", "caption", "\xCF\xF0\xE8\xE2\xE5\xF2");
    put("menu/game", "width", "800");
    put("menu/game", "speed", "-1.5e3");
    put("menu/game", "tip_buy", "TRUE");
    put("menu/game", "position", "10; 20");
    put("menu/game", "dimensions", "300;200");
    put("menu/game", "offset", "-4 , 5");
    put("menu/game", "color", "255; 128; 0; 200");
    put("menu/label", "id", "sans");
    put("menu/label", "color", "1;2");
    put("menu/bg", "path", "gui/bg.png");
    put("menu/bg", "group", "Main");
    put("menu/item.00001", "position", "99999999999; 1");
    put("menu/hud/bar", "speed", "0.5;1.5");
    put("menu/hud/bar", "shift", "3;-4");
    return manager.file_text();
}

std::string seed_text_body() {
    return "<texts>\r\n"
           "  <hello>\xCF\xF0\xE8\xE2\xE5\xF2, %name%!</hello>\r\n"
           "  <count>%s \xEF\xF0\xE5\xE4\xEC\xE5\xF2\xEE\xE2</count>\r\n"
           "  <plain>Hidden objects</plain>\r\n"
           "</texts>\r\n";
}

// An animation file of two frames, written by the library's own stream.
std::string seed_animation_file() {
    const std::string path = kiln_fuzz::work_dir() + "seed_anim.dat";
    {
        tovik::io::OFStream out(path);
        out.write_byte(std::uint8_t{1});
        out.write_dword(2u);
        for (int frame = 0; frame < 2; ++frame) {
            out.write_byte(std::uint8_t{0});
            out.write_int(frame * 16), out.write_int(0), out.write_int(frame * 16 + 16), out.write_int(24);
            out.write_int(-frame), out.write_int(frame);
        }
        out.close();
    }
    return kiln_fuzz::read_whole(path);
}

std::string input(char flags, char columns, char rows, const std::string& skin, const std::string& texts,
                  const std::string& animation, char playback = 0, char shape = 0, char place = char(0x88)) {
    std::string out{flags, columns, rows, playback, shape, place};
    out.append(skin).append(separator).append(texts).append(separator).append(animation);
    return out;
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    const std::string skin = seed_skin_file();
    const std::string animation = seed_animation_file();
    // The text file in each encoding the reader accepts (bytes are
    // Windows-1251; UTF-8 and UTF-16 carry a mark).
    Seeds texts;
    add_xml_seeds(texts, "texts", seed_text_body());
    for (const auto& [name, bytes] : texts.files)
        seeds.add("language_" + name, input(2, 4, 2, skin, bytes, animation, char(0x40 | 1), 0, char(0x98)));
    // Played backward through 3D, turned, scaled and shown when stopped.
    seeds.add("animation_3d", input(0, 4, 2, skin, "", animation, char(0x20 | 16 | 8 | 4 | 2), char(0x28 | 3), 0x47));
    seeds.add("common", input(1, 6, 1, skin, "", ""));
    seeds.add("common_texts_as_skin", input(3, 0, 0, "<?xml version=\"1.0\"?>" + seed_text_body(), "", animation));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t choice_bytes = 6;
    kiln_fuzz::Choices choices(data, size < choice_bytes ? size : choice_bytes);
    const std::uint8_t flags = choices.byte();
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    rest.remove_prefix(size < choice_bytes ? size : choice_bytes);
    const std::string skin_file = kiln_fuzz::put_file("skin.xml", take_part(rest));
    const std::string text_file = kiln_fuzz::put_file("texts.xml", take_part(rest));
    kiln_fuzz::put_file("sheet_anim.dat", take_part(rest));

    install_image_loader();
    RunManagers managers;
    Kiln::StandaloneResourceHost host;
    Kiln::ResourceLoader resources(&host);
    if (flags & 1) {
        tovik::kiln::set_skin_language("ru");
        tovik::kiln::set_common_skin_file(skin_file);
        tovik::kiln::create_common_skin(resources);
        Skin& skin = tovik::kiln::common_skin();
        skin.load_files("", text_file);
        read_everything(skin);
        read_texts(skin, flags & 2);
        read_animation(skin, choices);
        tovik::kiln::reset_common_skin();
    } else {
        auto skin = Skin::make_language_skin(resources, skin_file, "ru", text_file, manifest_path());
        read_everything(*skin);
        read_texts(*skin, flags & 2);
        read_animation(*skin, choices);
    }
    // The published values as the property files keep them, read back.
    for (const KilnPropertyManager* manager : {&managers.common, &managers.language}) {
        KilnPropertyManager reread;
        reread.load(kiln_fuzz::put_file("properties.xml", manager->file_text()));
    }
    return 0;
}

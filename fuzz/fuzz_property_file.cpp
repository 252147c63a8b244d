// Property files: the first byte picks the form, the rest is the file.
// - even: the GUI layer's XML property file. Every value loaded is read
//   through the typed holders, then the manager's file text is loaded again:
//   a file the manager wrote must give the same text back, or an edited value
//   would be lost on the next run. Values may hold any bytes; names are
//   checked only when they are names the program could have made (XML name
//   characters), as a damaged file can give an attribute a name holding
//   spaces or markup, which no file can carry. One shape has no file form
//   either: the XML reader takes a start tag whose last value ends in "/" for
//   an empty element, and a numbered element with children whose every value
//   ends so can be neither reordered nor split (its halves would get two
//   numbers); the writer writes it whole and it reads back cut.
// - odd: the base manager's binary file; what loads must save and load back
//   to the same sets.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/xml_seeds.h"
#include "tests/tovik/property_test_support.h"
#include "tovik/kiln/property_kiln.h"

namespace {

using tovik::kiln::KilnPropertyHolder;
using tovik::kiln::KilnPropertyManager;
using tovik::properties::Properties;
using tovik::properties::Property;
using tovik::properties::PropertyManager;

constexpr auto put = kiln_test::put_property;

void fill(PropertyManager& manager) {
    put(manager, "menu", "title", "Cyrillic \xC0\xE1\xE2");
    put(manager, "menu/game", "position", "10; -20");
    put(manager, "menu/game", "dimensions", "300; 40");
    put(manager, "menu/game", "color", "255; 128; 0; 200");
    put(manager, "menu/game", "speed", "1.5e2");
    put(manager, "list/item.00001", "v", "ends with a slash/");
    put(manager, "list/item.00002", "v", "\"&<>\r\n\t");
    put(manager, "list/item.00002/sub.00001", "w", "");
}

// Every set and value in order, as one text.
std::string dump(const PropertyManager& manager) {
    std::string out;
    for (const auto& [name, set] : manager.sets()) {
        out += "[" + name + "]\n";
        for (const Property* p : set->property_list()) out += p->name() + "=" + p->value() + "\n";
    }
    return out;
}

bool plain_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        const bool ok = b >= 0x80 || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                        c == '.' || c == '-' || c == '_' || c == ':';
        if (!ok) return false;
    }
    return true;
}

// A numbered set (a dot in its last name) with sets below it and every
// value ending in "/".
bool unwritable_set(const PropertyManager& manager, const std::string& set_name, const Properties& set) {
    const std::size_t last = set_name.rfind('/');
    if (set_name.find('.', last == std::string::npos ? 0 : last + 1) == std::string::npos) return false;
    for (const Property* p : set.property_list())
        if (p->value().empty() || p->value().back() != '/') return false;
    auto below = manager.sets().upper_bound(set_name + "/");
    return below != manager.sets().end() && below->first.compare(0, set_name.size() + 1, set_name + "/") == 0;
}

// Whether every set path is made of plain names, and every property name is
// one, and every set has a file form.
bool plain_names(const PropertyManager& manager) {
    for (const auto& [set_name, set] : manager.sets()) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t slash = set_name.find('/', start);
            if (!plain_name(std::string_view(set_name).substr(start, slash - start))) return false;
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        for (const Property* p : set->property_list())
            if (!plain_name(p->name())) return false;
        if (unwritable_set(manager, set_name, *set)) return false;
    }
    return true;
}

// Reads every loaded value through each typed form of a holder.
void read_typed(KilnPropertyManager& manager) {
    std::vector<std::pair<std::string, std::string>> names;
    for (const auto& [set_name, set] : manager.sets())
        for (const Property* p : set->property_list()) names.emplace_back(set_name, p->name());
    for (const auto& [set_name, name] : names) {
        KilnPropertyHolder holder(set_name, true);
        holder.number_value(name, 1.0f);
        holder.point_value(name, tovik::math::Point2<int>{1, 2});
        holder.point_value(name, tovik::math::Dimensions2<int>{3, 4});
        holder.color_value(name, Kiln::Color(1, 2, 3, 4));
    }
}

void fuzz_xml(const std::string& bytes) {
    const std::string path = kiln_fuzz::put_file("properties.xml", bytes);
    KilnPropertyManager manager;
    tovik::kiln::set_common_property_manager(&manager);
    manager.load(path);
    read_typed(manager);
    tovik::kiln::set_common_property_manager(nullptr);
    const std::string written = manager.file_text();
    manager.set_modified(false);
    if (!plain_names(manager)) return;

    KilnPropertyManager again;
    again.load(kiln_fuzz::put_file("again.xml", written));
    const std::string rewritten = again.file_text();
    again.set_modified(false);
    if (rewritten != written) {  // the saved file does not read back as it was
        std::fprintf(stderr, "written:\n%s\nread back and written again:\n%s\n", written.c_str(), rewritten.c_str());
        std::abort();
    }
}

void fuzz_binary(const std::string& bytes) {
    const std::string path = kiln_fuzz::put_file("properties.bin", bytes);
    PropertyManager manager;
    try {
        manager.load(path);
    } catch (const std::exception&) {
        return;  // a file that cannot even be opened as a stream
    }
    const std::string loaded = dump(manager);
    const std::string saved = kiln_fuzz::work_dir() + "/saved.bin";
    if (!manager.save(saved)) std::abort();
    manager.set_modified(false);
    PropertyManager again;
    again.load(saved);
    again.set_modified(false);
    if (dump(again) != loaded) {  // the saved sets do not read back as they were
        std::fprintf(stderr, "loaded:\n%s\nsaved and loaded again:\n%s\n", loaded.c_str(), dump(again).c_str());
        std::abort();
    }
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    KilnPropertyManager xml;
    fill(xml);
    std::string text = xml.file_text();
    xml.set_modified(false);
    Seeds forms;
    add_xml_seeds(forms, "gui", text);
    for (auto& [name, bytes] : forms.files) seeds.add(name, std::string(1, '\0') + bytes);

    PropertyManager binary;
    fill(binary);
    const std::string path = kiln_fuzz::work_dir() + "/seed.bin";
    binary.save(path);
    binary.set_modified(false);
    seeds.add("binary.bin", "\x01" + kiln_fuzz::read_whole(path));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        fuzz_xml(bytes);
    } else {
        fuzz_binary(bytes);
    }
    return 0;
}

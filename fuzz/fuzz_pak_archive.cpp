// The archive reader: the input is an archive file; every entry it yields is
// opened and read through each of the handle calls.
#include <string>

#include "framework/foundation/pak_archive.h"
#include "framework/foundation/pak_interface.h"
#include "fuzz/fuzz_support.h"

namespace {

// Takes one entry through block, line, wide character and single character reads, with a seek
// before each new round because the one before runs until its read gives out. The handle is closed
// on the single way out after a successful open.
void read_entry(PakInterface& pak, const char* name) {
    ArchiveFileHandle* h = pak.open(name, "rb");
    if (!h) return;
    char buffer[97];
    // Goes on only while the buffer is filled: an entry of 194 bytes gives two full blocks and
    // then a short read that ends the loop.
    while (pak.read(buffer, 1, sizeof buffer, h) == sizeof buffer) {
    }
    pak.seek(h, 0, 0);
    while (pak.get_line(buffer, sizeof buffer, h)) {
    }
    pak.seek(h, -3, 2);
    pak.unget_char('x', h);
    while (pak.get_wide_char(h) != 0xFFFF) {
    }
    pak.seek(h, 1, 0);
    pak.seek(h, 5, 1);
    pak.tell(h);
    while (pak.get_char(h) >= 0) {
    }
    pak.at_end(h);
    // Three items of 7 bytes need 21, well within the buffer.
    pak.read(buffer, 7, 3, h);
    pak.close(h);
}

}  // namespace

// The sets cover an empty archive, an entry without data and two names that differ only in case.
void kiln_fuzz::make_seeds(Seeds& seeds) {
    const std::vector<std::vector<PakArchiveFile>> sets = {
        {},
        {{"a.txt", "line one\r\nline two\n", {}}},
        {{"data\\images\\pic.tga", std::string(40, '\x11'), {0x12345678, 0x01D00000}},
         {"data\\levels\\one.xml", "<level name=\"one\"/>\r\n", {}},
         {"EMPTY", "", {}}},
        {{"same.bin", "first", {}}, {"SAME.BIN", "second", {}}},
    };
    int n = 0;
    for (const auto& files : sets) {
        std::string archive;
        // The number moves on only when an archive was built, so the seed names have no gaps.
        if (build_pak_archive(files, archive)) seeds.add("archive" + std::to_string(n++) + ".pak", archive);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = kiln_fuzz::put_file("archive.pak", data, size);
    PakInterface pak;
    if (!pak.add_archive(path)) return 0;
    platform::WIN32_FIND_DATAA found;
    platform::HANDLE search = pak.find_first("*", &found);
    if (search == platform::INVALID_HANDLE_VALUE) return 0;
    // Archive entries come first, then the disk's; the disk's are few.
    int left = 256;
    // The first search has already filled in found, so it is read before the next is asked for. At
    // most 256 entries are read.
    do {
        read_entry(pak, found.cFileName);
    } while (--left > 0 && pak.find_next(search, &found));
    pak.find_close(search);
    return 0;
}

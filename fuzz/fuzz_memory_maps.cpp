// The process memory-map parser: the input is a mapping table's text. Every
// region is read; the addresses at and next to each region's ends are then
// looked up, and a region found must hold its address and lie in the text.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/memory_maps.h"

void kiln_fuzz::make_seeds(Seeds& seeds) {
    seeds.add("maps.txt",
              "55d0c0a00000-55d0c0a2e000 r--p 00000000 08:01 1311 /usr/bin/game\n"
              "55d0c0a2e000-55d0c0b00000 r-xp 0002e000 08:01 1311 /usr/bin/game\n"
              "7ffd1c000000-7ffd1c021000 rw-p 00000000 00:00 0                          [stack]\n"
              "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0 [vsyscall]\n");
    seeds.add("odd.txt", "0-1 rwxs 0 0:0 0 name with spaces\nzz-1 r 1\n10-5 r--p 00 00:00 0\n1-2");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input, so a read past its end shows.
    const std::vector<char> text(data, data + size);
    const char* begin = text.data();
    std::vector<std::uintptr_t> probes;
    std::size_t pos = 0;
    platform::MemoryRegion region;
    for (int guard = 0; platform::next_memory_region(begin, size, pos, region) && guard < 4096; ++guard) {
        if (region.path_length != 0 && (region.path < begin || region.path + region.path_length > begin + size))
            __builtin_trap();
        probes.insert(probes.end(), {region.start, region.start - 1, region.end, region.end - 1});
    }
    for (const std::uintptr_t address : probes) {
        if (!platform::find_memory_region(begin, size, address, region)) continue;
        if (address < region.start || address >= region.end) __builtin_trap();
    }
    return 0;
}

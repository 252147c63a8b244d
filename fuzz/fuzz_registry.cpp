// The registry settings file: the input is the store's file. Values of a
// key are read, then one is written, which must read back as written (a
// damaged file is set aside and the store starts afresh).
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/registry.h"

using namespace platform;

namespace {

const char key_path[] = "Software\\Amber\\Game";

// This has to be the file that the input is written to as registry.dat, or the store would not see
// the input.
std::string store_path() { return kiln_fuzz::work_dir() + "registry.dat"; }

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    set_registry_file(store_path());
    // Removes a store left by an earlier run, so the seed holds only the values set below.
    std::remove(store_path().c_str());
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, key_path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    const std::uint8_t dword[4] = {1, 0, 0, 0};
    RegSetValueExA(key, "Volume", 0, REG_DWORD, dword, 4);
    // The length counts the closing zero: six letters and one more byte.
    RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const std::uint8_t*>("player\0"), 7);
    RegSetValueExA(key, "Blob", 0, REG_BINARY, reinterpret_cast<const std::uint8_t*>("\x00\xFF\x10"), 3);
    RegCloseKey(key);
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    // An empty name stands for the default value of a key.
    RegSetValueExA(key, "", 0, REG_DWORD, dword, 4);
    RegCloseKey(key);
    seeds.add("registry.dat", read_whole(store_path()));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The comma expression lets a static initialiser make the call, so the path is set once per
    // process.
    static const bool set = (set_registry_file(store_path()), true);
    (void)set;
    std::remove((store_path() + ".bad").c_str());
    kiln_fuzz::put_file("registry.dat", data, size);

    HKEY key = nullptr;
    // Opened without creating it, as the input may not hold this key; the reads are then skipped.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key_path, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        for (const char* name : {"Volume", "Name", "Blob", ""}) {
            DWORD type = 0, length = 0;
            // The first call passes no buffer and only learns the length, which sizes the buffer
            // for the second. A value that is not there is passed over.
            if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &length) != ERROR_SUCCESS) continue;
            std::string buffer(length, '\0');
            DWORD capacity = length;
            RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<std::uint8_t*>(buffer.data()), &capacity);
        }
        RegCloseKey(key);
    }

    // A change on top of whatever the file held.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key_path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return 0;
    const std::uint8_t probe[5] = {'p', 'r', 'o', 'b', 'e'};
    // Written as "Probe" and read as "probe", so the check also needs names to match without
    // regard to case.
    if (RegSetValueExA(key, "Probe", 0, REG_BINARY, probe, sizeof probe) == ERROR_SUCCESS) {
        // Larger than the five bytes written, so a returned length of 5 has to come from the
        // stored value and not from the room offered.
        std::uint8_t back[8] = {};
        DWORD type = 0, length = sizeof back;
        if (RegQueryValueExA(key, "probe", nullptr, &type, back, &length) != ERROR_SUCCESS || type != REG_BINARY ||
            length != sizeof probe || std::memcmp(back, probe, sizeof probe) != 0)
            __builtin_trap();
    }
    RegCloseKey(key);
    return 0;
}

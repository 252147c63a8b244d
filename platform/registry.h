// The registry of the platform layer: a small typed settings store shaped
// like the Windows registry calls the program makes (keys below a root, typed
// DWORD/binary/string values, the same result codes).
//
// The store is one file, $XDG_CONFIG_HOME/kiln/registry.dat by default. Every
// call reads it afresh and every change rewrites it atomically (a temporary
// file in the same folder, flushed and renamed over the old one), so values
// persist between runs and a crash never leaves half a file. Key paths and
// value names compare without regard to ASCII case, as on Windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct RegistryKey;
using HKEY = RegistryKey*;
extern HKEY const HKEY_CURRENT_USER;
extern HKEY const HKEY_LOCAL_MACHINE;

using LONG = std::int32_t;
using DWORD = std::uint32_t;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;

constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD KEY_WRITE = 0x20006;
constexpr DWORD KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key (ERROR_FILE_NOT_FOUND when there is none).
LONG RegOpenKeyExA(HKEY root, const char* path, DWORD options, DWORD access, HKEY* result);
// Opens a key, creating it and every missing parent first.
LONG RegCreateKeyExA(HKEY root, const char* path, DWORD reserved, const char* key_class, DWORD options, DWORD access,
                     void* security, HKEY* result, DWORD* disposition);
LONG RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const std::uint8_t* data, DWORD length);
// On entry *length is the capacity of `data` (which may be null to ask only
// for the type and length); a value larger than the capacity answers
// ERROR_MORE_DATA with the needed length.
LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, std::uint8_t* data, DWORD* length);
LONG RegDeleteValueA(HKEY key, const char* name);
LONG RegCloseKey(HKEY key);

// The store's file (an operating-system path); tests point it into a
// temporary folder. An empty path goes back to the default.
void set_registry_file(std::string os_path);
std::string registry_file();

}  // namespace platform

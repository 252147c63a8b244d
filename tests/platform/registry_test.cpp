/*
 * Checks the registry calls that keep their keys and values in one file. The fixture gives each
 * test its own file in a temporary folder, and its two helpers open a key, move one value and
 * close the key again, so successive calls share nothing but the store. The tests cover typed
 * values and key spelling, creation of parent keys, overwriting and deleting, and recovery from a
 * damaged file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/registry.h"
#include "tests/support/test_support.h"

using namespace platform;

namespace {

// Points the store into a fresh temporary folder for one test.
class RegistryTest : public ::testing::Test {
protected:
    // The file path is a setting of the whole process, so it has to be in place before a test
    // makes its first registry call.
    void SetUp() override { set_registry_file(dir.file("cfg/registry.dat")); }
    void TearDown() override { set_registry_file(""); }

    // Creating a key that exists opens it, so this serves for first writes and overwrites alike.
    // The result is the first code that is not success, and the data goes in at its full size,
    // zero bytes included.
    LONG write(const char* path, const char* name, DWORD type, const std::string& data) {
        HKEY key = nullptr;
        LONG r = RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, "Key", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                 &key, nullptr);
        if (r != ERROR_SUCCESS) return r;
        r = RegSetValueExA(key, name, 0, type, reinterpret_cast<const std::uint8_t*>(data.data()),
                           static_cast<DWORD>(data.size()));
        RegCloseKey(key);
        return r;
    }

    // Reads a value with the given capacity; "" and the result code on failure.
    LONG read(const char* path, const char* name, DWORD capacity, DWORD& type, std::string& data) {
        HKEY key = nullptr;
        LONG r = RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
        if (r != ERROR_SUCCESS) return r;
        std::string buffer(capacity, '\0');
        // Goes in as the room available and comes back as the size of the value.
        DWORD length = capacity;
        r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<std::uint8_t*>(buffer.data()), &length);
        RegCloseKey(key);
        data = r == ERROR_SUCCESS ? buffer.substr(0, length) : std::string();
        // Too little room is the exception to the empty result: the size needed comes back as
        // text, so 16 stored bytes read with room for 4 give "16". If the key does not open, type
        // and data keep what the caller had in them.
        if (r == ERROR_MORE_DATA) data = std::to_string(length);
        return r;
    }

    kiln_test::TempDir dir;
};

}  // namespace

TEST_F(RegistryTest, TypedValuesPersistInTheFileAndKeysMatchWithoutCase) {
    // The explicit length keeps the zero bytes, which would otherwise end the string after 0x55.
    const std::string dword("\x55\x00\x00\x00", 4);
    ASSERT_EQ(write("SOFTWARE\\Kavrosta17\\Product", "MusicVolume", REG_DWORD, dword), ERROR_SUCCESS);
    ASSERT_EQ(write("SOFTWARE\\Kavrosta17\\Product\\Test3D", "DisplayGUID", REG_BINARY, std::string(16, '\x01')),
              ERROR_SUCCESS);
    // Five bytes: four characters and the terminator, which is stored as part of the value.
    ASSERT_EQ(write("SOFTWARE\\Kavrosta17\\Product", "DemoJumpTime", REG_SZ, std::string("1:30\0", 5)), ERROR_SUCCESS);

    // A new run reads the same file: nothing is kept in memory between calls.
    ASSERT_FALSE(kiln_test::read_file(dir.file("cfg/registry.dat")).empty());

    struct Case {
        const char* path;
        const char* name;
        DWORD capacity;
        LONG result;
        DWORD type;
        std::string data;
    };
    // Letter case, slash direction, doubled slashes and a trailing slash make no difference to a
    // key path. A missing key and a missing value give the same code.
    const Case cases[] = {
        {"software\\kavrosta17\\PRODUCT", "musicvolume", 4, ERROR_SUCCESS, REG_DWORD, dword},
        {"SOFTWARE/Kavrosta17//Product\\", "MusicVolume", 4, ERROR_SUCCESS, REG_DWORD, dword},
        {"SOFTWARE\\Kavrosta17\\Product\\Test3D", "DisplayGUID", 16, ERROR_SUCCESS, REG_BINARY, std::string(16, '\x01')},
        {"SOFTWARE\\Kavrosta17\\Product\\Test3D", "DisplayGUID", 4, ERROR_MORE_DATA, REG_BINARY, "16"},
        {"SOFTWARE\\Kavrosta17\\Product", "DemoJumpTime", 1000, ERROR_SUCCESS, REG_SZ, std::string("1:30\0", 5)},
        {"SOFTWARE\\Kavrosta17\\Product", "Missing", 4, ERROR_FILE_NOT_FOUND, 0, ""},
        {"SOFTWARE\\Other", "MusicVolume", 4, ERROR_FILE_NOT_FOUND, 0, ""},
        {"SOFTWARE\\Kavrosta17", "MusicVolume", 4, ERROR_FILE_NOT_FOUND, 0, ""},  // parent exists, value does not
    };
    for (const Case& c : cases) {
        DWORD type = 0;
        std::string data;
        EXPECT_EQ(read(c.path, c.name, c.capacity, type, data), c.result) << c.path << " " << c.name;
        // The other rows fail before there is a value, so their type and data are placeholders.
        if (c.result == ERROR_SUCCESS || c.result == ERROR_MORE_DATA) {
            EXPECT_EQ(type, c.type) << c.name;
            EXPECT_EQ(data, c.data) << c.name;
        }
    }
}

TEST_F(RegistryTest, CreatingAKeyMakesItsParentsAndOpeningAMissingKeyFails) {
    HKEY key = nullptr;
    // Opening creates nothing, even with write access, so the creation below still reports a new
    // key.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\A\\B", 0, KEY_WRITE, &key), ERROR_FILE_NOT_FOUND);
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\A\\B", 0, "Key", 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    // The two parents were never created by name; the last path is the key itself in another case.
    for (const char* path : {"SOFTWARE", "SOFTWARE\\A", "software\\a\\b"}) {
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key), ERROR_SUCCESS) << path;
        RegCloseKey(key);
    }
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\A\\B", 0, "Key", 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
}

TEST_F(RegistryTest, DeleteRemovesOneValueAndOverwriteReplacesTypeAndData) {
    ASSERT_EQ(write("K", "A", REG_DWORD, std::string(4, '\0')), ERROR_SUCCESS);
    ASSERT_EQ(write("K", "B", REG_DWORD, std::string(4, '\0')), ERROR_SUCCESS);
    // Three bytes with no terminator; the read below gets exactly these three back, so none is
    // added for REG_SZ.
    ASSERT_EQ(write("K", "a", REG_SZ, "xyz"), ERROR_SUCCESS);  // same value, other case
    DWORD type = 0;
    std::string data;
    ASSERT_EQ(read("K", "A", 10, type, data), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(data, "xyz");

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, KEY_WRITE, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "A"), ERROR_SUCCESS);
    // The second delete proves the first one took effect; B, checked last, proves it took nothing
    // else.
    EXPECT_EQ(RegDeleteValueA(key, "A"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    EXPECT_EQ(read("K", "A", 10, type, data), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(read("K", "B", 10, type, data), ERROR_SUCCESS);
}

TEST_F(RegistryTest, DamagedFileReadsEmptyAndIsKeptAsideOnTheNextWrite) {
    const std::string valid_start = "KILNREG1";
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The start mark is 8 bytes, followed by a 4-byte little-endian key count and, for a key, a
    // 4-byte name length. The third row claims 2147483647 keys with no data behind them. In the
    // last row the name starts at offset 16 with length 0xFFFFFFF0; added in 32 bits that gives 0,
    // so a bounds check on the sum would pass. The length has to be compared with the bytes left.
    const Case cases[] = {
        {"not ours", "hello"},
        {"truncated count", valid_start + "\x01"},
        {"key count beyond the file", valid_start + std::string("\xFF\xFF\xFF\x7F", 4)},
        {"name length beyond the file", valid_start + std::string("\x01\x00\x00\x00\xF0\xFF\xFF\xFF", 8) + "abc"},
    };
    for (const Case& c : cases) {
        kiln_test::write_file(dir.file("cfg/registry.dat"), c.bytes);
        DWORD type = 0;
        std::string data;
        // A damaged file looks like an empty store to a reader, not like an error of its own.
        EXPECT_EQ(read("K", "A", 4, type, data), ERROR_FILE_NOT_FOUND) << c.what;
        ASSERT_EQ(write("K", "A", REG_DWORD, std::string(4, '\x07')), ERROR_SUCCESS) << c.what;
        // The bytes must match this row, so each new damaged file replaces the copy set aside for
        // the row before.
        EXPECT_EQ(kiln_test::read_file(dir.file("cfg/registry.dat.bad")), c.bytes) << c.what;
        EXPECT_EQ(read("K", "A", 4, type, data), ERROR_SUCCESS) << c.what;
    }
}

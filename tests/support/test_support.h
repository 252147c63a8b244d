// Small helpers for tests: private temporary folders, a scoped working folder
// and scoped environment variables, file writing and reading.
#pragma once

// KILN_TEST_UNDER_ASAN is 1 in a build with AddressSanitizer, by g++
// (__SANITIZE_ADDRESS__) or by clang (__has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define KILN_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KILN_TEST_UNDER_ASAN 1
#endif
#endif
#ifndef KILN_TEST_UNDER_ASAN
#define KILN_TEST_UNDER_ASAN 0
#endif

#include <string>
#include <string_view>
#include <vector>

namespace kiln_test {

// A fresh folder under the system's temporary folder, removed with all its
// contents when the object goes. path() ends in "/".
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(std::string_view relative) const { return m_path + std::string(relative); }

private:
    std::string m_path;
};

// Makes `folder` the working folder for the object's lifetime.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& folder);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    std::string m_previous;
};

// Sets (or, with a null value, unsets) an environment variable for the
// object's lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::string m_old;
    bool m_had;
};

// Writes bytes to a file, creating missing parent folders.
void write_file(const std::string& os_path, std::string_view bytes);
std::string read_file(const std::string& os_path);
std::vector<unsigned char> read_file_bytes(const std::string& os_path);

// The folder of test data checked into the source tree, ending in "/".
std::string test_data_dir();

}  // namespace kiln_test

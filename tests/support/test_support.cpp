/*
 * Guards that change the working folder, the environment or the temporary folder and undo it on
 * destruction, plus whole-file reads and writes. Each guard puts back the state it found, so
 * nested ones must end in reverse order. Working folder and environment belong to the whole
 * process, threads included.
 */
#include "tests/support/test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kiln_test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string templ = (fs::temp_directory_path() / "kiln-test-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so it needs the string's writable buffer.
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    m_path = templ + "/";
}

TempDir::~TempDir() {
    // With an error code, a failed removal doesn't throw out of the destructor, which would
    // terminate the program.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

ScopedCwd::ScopedCwd(const std::string& folder) : m_previous(fs::current_path().string()) {
    fs::current_path(folder);
}

ScopedCwd::~ScopedCwd() {
    std::error_code ec;
    fs::current_path(m_previous, ec);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
    const char* old = std::getenv(name);
    // Tells a variable set to "" from an unset one.
    m_had = old != nullptr;
    if (old) m_old = old;
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (m_had)
        ::setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

void write_file(const std::string& os_path, std::string_view bytes) {
    const fs::path p(os_path);
    // A bare name such as "a.txt" has no parent to create.
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + os_path);
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& os_path) {
    std::ifstream in(os_path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<unsigned char> read_file_bytes(const std::string& os_path) {
    const std::string s = read_file(os_path);
    return std::vector<unsigned char>(s.begin(), s.end());
}

std::string test_data_dir() {
#ifdef KILN_TEST_DATA_DIR
    return std::string(KILN_TEST_DATA_DIR) + "/";
#else
    // Relative, so a ScopedCwd changes where it leads.
    return "tests/data/";
#endif
}

}  // namespace kiln_test

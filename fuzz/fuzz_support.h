// Shared pieces of the fuzz targets: a private working folder the readers'
// files are written into, and the seed corpus each target makes of itself.
//
// Every target defines LLVMFuzzerTestOneInput and kiln_fuzz::make_seeds.
// Started with KILN_FUZZ_SEEDS=<folder> in its environment, a target writes
// its seeds there and exits instead of fuzzing (run_fuzz.sh does this).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiln_fuzz {

// A folder of this process only (under TMPDIR), made on first use and
// removed at exit; it is also the process's home.
const std::string& work_dir();
// Writes the bytes to work_dir() + name (replacing the file) and gives that
// path.
std::string put_file(std::string_view name, const std::uint8_t* data, std::size_t size);
std::string put_file(std::string_view name, std::string_view bytes);
// The whole of a file, empty when it cannot be read.
std::string read_whole(const std::string& path);

struct Seeds {
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    void add(std::string name, std::string bytes) { files.emplace_back(std::move(name), std::move(bytes)); }
};

// Defined by each target.
void make_seeds(Seeds& seeds);

// Little-endian bytes, value by value.
inline std::string le16(std::uint32_t v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
inline std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
// UTF-16LE bytes of a text, with the byte-order mark when asked.
std::string utf16le(std::wstring_view text, bool bom);

// Reads input bytes in order as a source of small decisions; zeros once the
// bytes run out.
class Choices {
public:
    Choices(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(byte()) << (8 * i);
        return v;
    }
    bool empty() const { return m_pos >= m_size; }
    // What is left, consumed.
    std::string rest() {
        std::string out(reinterpret_cast<const char*>(m_data) + m_pos, m_size - m_pos);
        m_pos = m_size;
        return out;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

}  // namespace kiln_fuzz

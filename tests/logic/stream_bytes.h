// Hand-made stream bytes for the logic tests, and reading or writing a
// record through a memory stream.
#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include "tovik/stream.h"
#include "tovik/stream_buf.h"

namespace logic_test {

// Four bytes, least significant first.
inline std::string u32(std::uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

class Bytes {
public:
    Bytes& u8(std::uint8_t v) {
        m_bytes.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    Bytes& f32(float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    Bytes& pair(float a, float b) { return f32(a).f32(b); }
    Bytes& text(std::string_view s) {
        u32(static_cast<std::uint32_t>(s.size()));
        m_bytes.append(s);
        return *this;
    }
    Bytes& raw(std::string_view s) {
        m_bytes.append(s);
        return *this;
    }
    const std::string& str() const { return m_bytes; }

private:
    std::string m_bytes;
};

// The bytes `record.write` produces (no header).
template <class T>
std::string written(const T& record) {
    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    record.write(out);
    return buffer.str();
}

// Reads `record` from the bytes; gives whether every byte was used and the
// stream stayed ok.
template <class T>
bool read_from(const std::string& bytes, T& record) {
    std::stringbuf buffer(bytes);
    tovik::io::IStream in(&buffer);
    record.read(in);
    return in.ok() && buffer.in_avail() <= 0;
}

}  // namespace logic_test

// A growable byte array written and read as a little-endian bit stream,
// least significant bit first. Demos are recorded into it and saved from it,
// so its encoding is a file format: what one build writes, another must read
// back bit for bit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Kiln {

class Buffer {
public:
    // The longest text write_string stores: its 16-bit length field is read
    // back as a signed number, so 32,768 bytes or more would not be read.
    static constexpr int max_string_length = 32767;

    Buffer() = default;
    virtual ~Buffer() = default;

    // Writing always appends at the end of the data.
    void write_byte(std::uint8_t value);
    // The `count` low bits of `value`, least significant first. Counts above
    // 32 take bit i of the value modulo 32; counts of 0 or less write nothing.
    void write_bits(std::uint32_t value, int count);
    void write_boolean(bool flag);
    void write_int32(std::int32_t value);
    void write_bytes(const void* bytes, int count);
    // A 16-bit length and the bytes. A text longer than max_string_length is
    // cut to that length, so that the reader always consumes exactly what was
    // written; answers false when the text had to be cut.
    bool write_string(std::string_view text);

    // Reading past the data never fails: read_byte answers 0 without moving,
    // read_bits stops at the end of the data bytes with the bits it got.
    std::uint8_t read_byte();
    std::uint32_t read_bits(int count, bool sign_extend);
    bool read_boolean();
    std::int32_t read_int32();
    void read_bytes(void* out, int count);
    // Empty for a stored length of 0 or one with its top bit set (nothing
    // further is read then).
    std::string read_string();

    int byte_size() const { return (m_bit_length + 7) / 8; }
    bool at_end() const { return m_read_pos >= m_bit_length; }
    // The first byte, or null while there are none.
    const std::uint8_t* data() const { return m_data.empty() ? nullptr : m_data.data(); }

    // Replaces the data with a copy of `count` bytes; the positions stay.
    void set_data(const void* bytes, int count);
    void restart_reading() { m_read_pos = 0; }
    // Puts the read position back to one read_position() answered before.
    void set_read_position(int bits) { m_read_pos = bits < 0 ? 0 : (bits > m_bit_length ? m_bit_length : bits); }
    // Empties the data (keeping its storage) and zeroes every position.
    void reset_positions();

    int bit_length() const { return m_bit_length; }
    int read_position() const { return m_read_pos; }
    int write_position() const { return m_write_pos; }

private:
    void note_written() {
        if (m_bit_length < m_write_pos) m_bit_length = m_write_pos;
    }

    std::vector<std::uint8_t> m_data;
    std::int32_t m_bit_length = 0;
    std::int32_t m_read_pos = 0;
    std::int32_t m_write_pos = 0;
};

}  // namespace Kiln

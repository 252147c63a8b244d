/*
 * Packs values into a byte vector at any bit offset and unpacks them again. write_byte and
 * write_bits do the packing and the other writers go through write_byte; the readers mirror this.
 * Nothing in the stream marks types or widths, so values must be read in the order and widths in
 * which they were written. Reading and writing keep separate positions.
 */
#include "framework/foundation/bit_buffer.h"

#include <cstring>

namespace Kiln {

void Buffer::write_byte(std::uint8_t value) {
    const int shift = m_write_pos % 8;
    if (shift == 0) {
        m_data.push_back(value);
    } else {
        // The byte is split over two. After 3 bits, writing 0xFF adds 0xF8 to the last byte and
        // appends 0x07. The OR works because bits not yet written are 0.
        m_data.back() = static_cast<std::uint8_t>(m_data.back() | (value << shift));
        m_data.push_back(static_cast<std::uint8_t>(value >> (8 - shift)));
    }
    m_write_pos += 8;
    note_written();
}

void Buffer::write_bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
        // A zero byte is appended at each byte boundary, so only the 1 bits need setting
        // afterwards.
        if (m_write_pos % 8 == 0) m_data.push_back(0);
        if ((value >> (i % 32)) & 1u)
            m_data[m_write_pos / 8] = static_cast<std::uint8_t>(m_data[m_write_pos / 8] | (1u << (m_write_pos % 8)));
        ++m_write_pos;
    }
    note_written();
}

void Buffer::write_boolean(bool flag) { write_byte(flag ? 1 : 0); }

void Buffer::write_int32(std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) write_byte(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Buffer::write_bytes(const void* bytes, int count) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    for (int i = 0; i < count; ++i) write_byte(p[i]);
}

bool Buffer::write_string(std::string_view text) {
    const bool whole = text.size() <= static_cast<std::size_t>(max_string_length);
    if (!whole) text = text.substr(0, max_string_length);
    const auto n = static_cast<std::uint32_t>(text.size());
    write_byte(static_cast<std::uint8_t>(n & 0xFF));
    write_byte(static_cast<std::uint8_t>((n >> 8) & 0xFF));
    write_bytes(text.data(), static_cast<int>(n));
    return whole;
}

std::uint8_t Buffer::read_byte() {
    if (m_read_pos < 0) return 0;
    const std::size_t k = static_cast<std::size_t>(m_read_pos / 8);
    const int d = m_read_pos % 8;
    const std::size_t bytes = m_data.size();
    // An unaligned read needs the next byte too. At bit 3 of a one-byte buffer the answer is 0 and
    // the position stays, although five bits remain.
    if ((d == 0 && k >= bytes) || (d > 0 && k + 1 >= bytes)) return 0;
    std::uint8_t result;
    if (d == 0)
        result = m_data[k];
    else
        result = static_cast<std::uint8_t>((m_data[k] >> d) | (m_data[k + 1] << (8 - d)));
    m_read_pos += 8;
    return result;
}

std::uint32_t Buffer::read_bits(int count, bool sign_extend) {
    std::uint32_t result = 0;
    bool last = false;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        if (m_read_pos < 0 || static_cast<std::size_t>(m_read_pos / 8) >= m_data.size()) break;
        last = (m_data[m_read_pos / 8] >> (m_read_pos % 8)) & 1u;
        any = true;
        ++m_read_pos;
        if (last) result |= 1u << (i % 32);
    }
    // The last bit read acts as the sign: four bits holding 14 end in a 1, so the upper 28 bits
    // are set and the result is -2 as a signed number. The test for count < 32 avoids an undefined
    // shift by the full width.
    if (sign_extend && any && last && count < 32) result |= ~0u << count;
    return result;
}

bool Buffer::read_boolean() { return read_byte() != 0; }

std::int32_t Buffer::read_int32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(read_byte()) << (8 * i);
    return static_cast<std::int32_t>(v);
}

void Buffer::read_bytes(void* out, int count) {
    auto* p = static_cast<std::uint8_t*>(out);
    for (int i = 0; i < count; ++i) p[i] = read_byte();
}

std::string Buffer::read_string() {
    const std::uint8_t lo = read_byte();
    const std::uint8_t hi = read_byte();
    const auto length = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    for (auto& c : text) c = static_cast<char>(read_byte());
    return text;
}

void Buffer::set_data(const void* bytes, int count) {
    // A negative count is treated as 0, which empties the data.
    if (count < 0) count = 0;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    m_data.assign(p, p + count);
    m_bit_length = 8 * count;
}

void Buffer::reset_positions() {
    m_data.clear();
    m_bit_length = 0;
    m_read_pos = 0;
    m_write_pos = 0;
}

}  // namespace Kiln

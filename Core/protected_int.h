// Protected scores: an int kept three times (the value, a copy a little
// below it and one a little above it), each copy scrambled bit by bit through
// a randomly chosen row of the program's own tables. A value changed in
// memory or in a stored file by hand no longer lies between its two bounds;
// reading it then raises the process-wide score-tamper flag, and from then
// on the results manager stores no best results.
//
// Stream form (15 bytes): for the high copy, the value and the low copy in
// this order, the row byte and then the four data bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tovik::io {
class IStream;
class OStream;
}  // namespace tovik::io

namespace tovik::game::core {

// The scrambling tables. Stored results files can only be read back with the
// very same tables: their values never change.
inline constexpr std::size_t k_bit_rows = 256;
// Row r, entry i: the data bit (0 to 31: byte position / 8, bit
// k_bit_masks[position % 8]) that carries bit 31 - i of the value. Each row
// is a permutation of 0 to 31.
extern const std::array<std::uint8_t, k_bit_rows * 32> k_bit_positions;
// Row r, entry i: nonzero when that bit is stored inverted.
extern const std::array<std::uint8_t, k_bit_rows * 32> k_bit_inversions;
// The single-bit masks that select the eight bits of a data byte.
extern const std::array<std::uint32_t, 8> k_bit_masks;

class ProtectedInt {
public:
    static constexpr std::size_t stored_size = 15;
    // The random offsets of the two bounds are below this.
    static constexpr int offset_range = 16;

    explicit ProtectedInt(std::int32_t value = 0) { set(value); }

    // Draws the two offsets and three rows from the runtime's rand.
    void set(std::int32_t value);
    // The value; raises the tamper flag when it is not within its bounds,
    // and returns it all the same.
    std::int32_t get() const;

    void write(io::OStream& out) const;
    // Reads the 15 bytes as they are: a damaged copy shows at the next get.
    void read(io::IStream& in);

    // The stored bytes, as written.
    const std::array<std::uint8_t, stored_size>& bytes() const { return m_bytes; }
    std::array<std::uint8_t, stored_size>& bytes() { return m_bytes; }

    // The value a copy (0 high, 1 value, 2 low) rebuilds to.
    std::int32_t copy_value(int copy) const;

private:
    void scramble(int copy, std::int32_t value);

    std::array<std::uint8_t, stored_size> m_bytes{};
};

// Whether a protected value has failed its check since the program started.
bool score_tampered();
// Lowers the flag again; for tests only (the program never lowers it).
void reset_score_tampered_for_tests();

}  // namespace tovik::game::core

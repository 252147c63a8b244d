/*
 * Stores an int as three scrambled five-byte copies and checks on reading that the middle one lies
 * between the other two. set() picks random bounds around the value and has scramble() write each
 * copy; get() rebuilds all three through copy_value() and raises a process-wide flag when their
 * order is broken. Both directions use the same tables, built at compile time, so scramble() and
 * copy_value() must stay exact mirrors. write() and read() move the raw bytes without decoding
 * them.
 */
#include "Core/protected_int.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "platform/crt_rand.h"
#include "tovik/stream.h"

namespace tovik::game::core {

namespace {

using Table = std::array<std::uint8_t, k_bit_rows * 32>;

// The tables are made at compile time by a fixed generator (a 64-bit
// xorshift from a fixed seed): the same bytes in every build. Neither the
// seed nor the generator may change once results files exist.
struct TableGenerator {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    constexpr std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 32);
    }
};

// Each row starts as 0 to 31 and is shuffled by swaps from the end, so it stays a permutation. One
// generator feeds both tables, with 31 draws for the shuffle and then 32 for the inversions in
// each row, so changing the order or number of draws changes what follows.
constexpr std::array<Table, 2> make_tables() {
    TableGenerator generator;
    Table positions{};
    Table inversions{};
    for (std::size_t row = 0; row < k_bit_rows; ++row) {
        std::uint8_t* entries = positions.data() + row * 32;
        for (std::uint8_t i = 0; i < 32; ++i) entries[i] = i;
        for (std::size_t i = 31; i > 0; --i) {
            const std::size_t j = generator.next() % (i + 1);
            const std::uint8_t kept = entries[i];
            entries[i] = entries[j];
            entries[j] = kept;
        }
        for (std::size_t i = 0; i < 32; ++i)
            inversions[row * 32 + i] = static_cast<std::uint8_t>(generator.next() & 1u);
    }
    return {positions, inversions};
}

constexpr std::array<Table, 2> k_tables = make_tables();

// Thirty-two entries can fill the 32-bit mask only if each position occurs exactly once; a
// repeated one would make two value bits share a data bit.
constexpr bool rows_are_permutations() {
    for (std::size_t row = 0; row < k_bit_rows; ++row) {
        std::uint32_t seen = 0;
        for (std::size_t i = 0; i < 32; ++i) seen |= 1u << k_tables[0][row * 32 + i];
        if (seen != 0xFFFFFFFFu) return false;
    }
    return true;
}
static_assert(rows_are_permutations());

std::atomic<bool> g_score_tampered{false};

constexpr std::size_t copy_size = 5;

}  // namespace

const std::array<std::uint8_t, k_bit_rows * 32> k_bit_positions = k_tables[0];
const std::array<std::uint8_t, k_bit_rows * 32> k_bit_inversions = k_tables[1];
const std::array<std::uint32_t, 8> k_bit_masks = {0x04, 0x80, 0x01, 0x20, 0x10, 0x02, 0x40, 0x08};

void ProtectedInt::scramble(int copy, std::int32_t value) {
    std::uint8_t* stored = m_bytes.data() + copy * copy_size;
    const int row = platform::crt_rand() % static_cast<int>(k_bit_rows);
    stored[0] = static_cast<std::uint8_t>(row);
    std::uint8_t* data = stored + 1;
    std::fill(data, data + 4, std::uint8_t{0});
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 32; ++i) {
        // Bit i uses entry 31 - i because copy_value() rebuilds from the highest bit down. If that
        // entry holds position 10 and no inversion, a 1 sets mask 0x01 in data[1].
        const std::size_t entry = static_cast<std::size_t>(row) * 32 + 31 - i;
        std::uint32_t bit = (bits >> i) & 1u;
        if (k_bit_inversions[entry] != 0) bit ^= 1u;
        if (bit) {
            const std::uint8_t position = k_bit_positions[entry];
            data[position / 8] |= static_cast<std::uint8_t>(k_bit_masks[position % 8] & 0xFFu);
        }
    }
}

std::int32_t ProtectedInt::copy_value(int copy) const {
    const std::uint8_t* stored = m_bytes.data() + copy * copy_size;
    // Any byte is a valid row, since there are 256 of them, so damaged bytes still decode without
    // leaving the tables.
    const std::size_t row = stored[0];
    const std::uint8_t* data = stored + 1;
    std::uint32_t r = 0;
    for (std::size_t i = 0; i < 32; ++i) {
        r <<= 1;
        const std::size_t entry = row * 32 + i;
        const std::uint8_t position = k_bit_positions[entry];
        const bool set = (data[position / 8] & k_bit_masks[position % 8]) != 0;
        if (set == (k_bit_inversions[entry] == 0)) r += 1;
    }
    return static_cast<std::int32_t>(r);
}

void ProtectedInt::set(std::int32_t value) {
    const int below = platform::crt_rand() % offset_range;
    const int above = platform::crt_rand() % offset_range;
    // In 64 bits: near the ends of the int range the bounds stop at them.
    constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
    // With value 100 and draws 3 and 7 the bounds are 97 and 107; a draw of 0 makes a bound equal
    // to the value, so get() must accept equality.
    const std::int64_t low = std::max<std::int64_t>(std::int64_t{value} - below, lowest);
    const std::int64_t high = std::min<std::int64_t>(std::int64_t{value} + above, highest);
    scramble(2, static_cast<std::int32_t>(low));
    scramble(1, value);
    scramble(0, static_cast<std::int32_t>(high));
}

std::int32_t ProtectedInt::get() const {
    const std::int32_t low = copy_value(2);
    const std::int32_t value = copy_value(1);
    const std::int32_t high = copy_value(0);
    if (value < low || value > high) g_score_tampered = true;
    return value;
}

void ProtectedInt::write(io::OStream& out) const { out.write_bytes(m_bytes.data(), m_bytes.size()); }

void ProtectedInt::read(io::IStream& in) {
    std::array<std::uint8_t, stored_size> bytes{};
    // A short read leaves the earlier bytes in place, so the copies never mix old and new data.
    if (in.read_bytes(bytes.data(), bytes.size()) == bytes.size()) m_bytes = bytes;
}

bool score_tampered() { return g_score_tampered; }

void reset_score_tampered_for_tests() { g_score_tampered = false; }

}  // namespace tovik::game::core

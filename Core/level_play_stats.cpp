/*
 * Accumulates the play time of a level and moves its statistics to and from a stream. Time grows
 * by the difference to the last stored time, which set_time can preset and which is 0 after a
 * reset. Entry values travel as raw 32 bits, whether they mean an int or a float.
 */
#include "Core/level_play_stats.h"

#include <cstring>

namespace tovik::game::core {

float LevelPlayStats::Entry::float_value() const {
    float value = 0.0f;
    // Copies the bit pattern; a cast would convert the number instead.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void LevelPlayStats::Entry::set_float_value(float value) { std::memcpy(&bits, &value, sizeof value); }

void LevelPlayStats::set_time_accumulating(float time) {
    m_used = true;
    Entry& accumulated = m_entries[time_entry];
    // With 10 s accumulated and 30 stored, a call with 32.5 gives 12.5.
    accumulated.set_float_value(accumulated.float_value() + (time - m_time));
    m_time = time;
}

void LevelPlayStats::write(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    out.write_bool(m_used);
    for (const Entry& e : m_entries) {
        out.write_byte(std::uint8_t{0});
        out.write_dword(e.bits);
        for (std::int32_t word : e.words) out.write_int(word);
        out.write_string(e.text);
    }
    out.write_int(m_extra);
    out.write_int(m_points);
    out.write_dword(m_time);
}

bool LevelPlayStats::read(io::IStream& in) {
    std::uint8_t version = 0;
    if (!in.read_byte(version) || !in.read_bool(m_used)) return false;
    for (Entry& e : m_entries) {
        if (!in.read_byte(version) || !in.read_dword(e.bits)) return false;
        for (std::int32_t& word : e.words)
            if (!in.read_int32(word)) return false;
        if (!in.read_string(e.text)) return false;
    }
    return in.read_int32(m_extra) && in.read_int32(m_points) && in.read_dword(m_time);
}

}  // namespace tovik::game::core

// The statistics of one level play: a used flag, twelve numbered entries,
// the points and the play time. Entries 0 to 10 hold an int, entry 11 the
// accumulated play time as a float; every entry also keeps three words and
// a text for its owner. The play field resets the record when a game starts
// and keeps the time up to date; the players keep such records in their
// saves.
//
// Stream form: u8 version 0, u8 used, then per entry u8 version 0, the
// 32-bit value (int, or float bits in entry 11), the three words (i32 each)
// and the text; then i32 extra, i32 points and the f32 time. With empty
// texts that is 266 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tovik/stream.h"

namespace tovik::game::core {

class LevelPlayStats {
public:
    static constexpr std::size_t entries_num = 12;
    // The entry that accumulates the play time.
    static constexpr std::size_t time_entry = 11;

    struct Entry {
        // The value's 32 bits as stored; an int or, in the time entry, a float.
        std::uint32_t bits = 0;
        std::array<std::int32_t, 3> words{};
        std::string text;

        std::int32_t int_value() const { return static_cast<std::int32_t>(bits); }
        void set_int_value(std::int32_t value) { bits = static_cast<std::uint32_t>(value); }
        float float_value() const;
        void set_float_value(float value);

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    LevelPlayStats() = default;

    // Every field back to its value after construction.
    void reset() { *this = LevelPlayStats(); }
    void set_points(std::int32_t points) { m_points = points; }
    void set_time(float time) { m_time = time; }
    // Marks the record used and adds the time since the last stored time to
    // the time entry; then stores `time`.
    void set_time_accumulating(float time);

    bool used() const { return m_used; }
    std::int32_t points() const { return m_points; }
    float time() const { return m_time; }
    std::int32_t extra() const { return m_extra; }
    void set_extra(std::int32_t extra) { m_extra = extra; }
    // The accumulated play time (the time entry's value).
    float time_accumulated() const { return m_entries[time_entry].float_value(); }
    Entry& entry(std::size_t index) { return m_entries.at(index); }
    const Entry& entry(std::size_t index) const { return m_entries.at(index); }

    void write(io::OStream& out) const;
    // Reads item after item while the stream is ok; gives whether all came.
    bool read(io::IStream& in);

    friend bool operator==(const LevelPlayStats&, const LevelPlayStats&) = default;

private:
    bool m_used = false;
    std::array<Entry, entries_num> m_entries{};
    std::int32_t m_extra = 0;
    std::int32_t m_points = 0;
    float m_time = 0.0f;
};

}  // namespace tovik::game::core

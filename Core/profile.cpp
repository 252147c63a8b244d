/*
 * Stores a profile's properties and a campaign player's records in streams, and manages the
 * player's id, lessons and carry-over values. Reading follows the write order field by field, with
 * no field names in the stream, so a change to one side must be made to the other. The readers
 * stop at the first failure and keep what was read until then. A campaign player also works with a
 * campaign and a packet sender: bind hands them over, and the progress is attached to them
 * whichever of bind and read comes first.
 */
#include "Core/profile.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

#include "Core/campaign_base.h"
#include "Core/campaign_progress_base.h"
#include "logic/game.h"
#include "tovik/boost_io.h"
#include "tovik/exception.h"

namespace tovik::game::core {

TOVIK_REGISTER_FACTORY(Profile);
TOVIK_REGISTER_FACTORY(CampaignPlayer);

namespace {

// A text is at least its u32 length.
constexpr std::size_t min_text_size = 4;
// A statistics record with empty texts.
constexpr std::size_t min_stats_size = 266;

std::array<std::uint8_t, 16> random_bytes() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t got = 0;
    // getrandom may deliver fewer bytes than asked for, so got counts what has arrived: after 10
    // bytes the next call asks for the remaining 6 behind them. A call interrupted by a signal
    // (EINTR) is repeated.
    while (got < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            // No kernel source: the library's own device.
            std::random_device device;
            // Fills all 16 bytes afresh, including those the kernel had already supplied; the
            // break ends the loop although got may be short of 16.
            for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(device());
            break;
        }
    }
    return bytes;
}

bool read_text(io::IStream& in, std::string& text) { return in.read_string(text); }

bool read_stats_entry(io::IStream& in, std::map<std::string, LevelPlayStats>& map) {
    std::string key;
    LevelPlayStats stats;
    // Key and statistics go into locals first, so a failed entry leaves no half-filled record in
    // the map. A repeated key overwrites the earlier record.
    if (!in.read_string(key) || !stats.read(in)) return false;
    map[std::move(key)] = std::move(stats);
    return true;
}

}  // namespace

// --- Profile ---

void Profile::write(io::OStream& out) const {
    out.write_int(0);
    out.write_string(m_name);
    out.write_count(m_properties.size());
    for (const auto& [key, property] : m_properties) {
        if (!out.good()) break;
        out.write_string(key);
        io::write_shared(out, property);
    }
}

void Profile::read(io::IStream& in) {
    std::int32_t version = 0;
    // Cleared before the first check, so a failed read does not leave the previous profile's
    // properties behind.
    m_properties.clear();
    if (!in.read_int32(version) || !in.read_string(m_name)) return;
    std::uint32_t count = 0;
    // A key and a null object reference at least.
    if (!in.read_count(count, min_text_size + 8)) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string key;
        boost::shared_ptr<ProfileProperty> property;
        if (!in.read_string(key)) return;
        io::read_shared(in, property);
        if (!in.ok()) return;
        m_properties[std::move(key)] = std::move(property);
    }
}

// --- The player's records ---

void CarryOver::apply(logic::Game& game) const {
    game.set_lifes(lives);
    game.set_points(points);
}

void CarryOver::write(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    out.write_int(lives);
    out.write_int(points);
}

bool CarryOver::read(io::IStream& in) {
    std::uint8_t version = 0;
    return in.read_byte(version) && in.read_int32(lives) && in.read_int32(points);
}

// Touches the three numbers and m_flag_a alone; m_flag_b and m_values keep their contents.
void ModeRecord::reset() {
    m_first = 0;
    m_second = 0;
    m_third = 0;
    m_flag_a = false;
}

void ModeRecord::write(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    // m_second goes out before m_first, and read takes them in that order; swapping one side alone
    // would exchange the two values without a read failing.
    out.write_int(m_second);
    out.write_int(m_first);
    out.write_int(m_third);
    out.write_bool(m_flag_a);
    out.write_bool(m_flag_b);
    io::write_container(out, m_values, [](io::OStream& o, std::int32_t v) { o.write_int(v); });
}

bool ModeRecord::read(io::IStream& in) {
    std::uint8_t version = 0;
    return in.read_byte(version) && in.read_int32(m_second) && in.read_int32(m_first) && in.read_int32(m_third) &&
           in.read_bool(m_flag_a) && in.read_bool(m_flag_b) &&
           io::read_container(in, m_values, io::read_int32, 4);
}

// --- CampaignPlayer ---

CampaignPlayer::~CampaignPlayer() = default;

void CampaignPlayer::write(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    out.write_bool(m_spare_flag);
    out.write_string(m_id);
    // Arrays of fixed length are written without a count, so read_fields relies on their size in
    // the class: another size would shift the fields that follow in data already saved.
    for (const LevelPlayStats& stats : m_level_play_stats) stats.write(out);
    out.write_bool(m_has_carry);
    m_carry.write(out);
    m_extra_level_play_stats.write(out);
    out.write_count(m_level_stats.size());
    for (const auto& [key, stats] : m_level_stats) {
        if (!out.good()) break;
        out.write_string(key);
        stats.write(out);
    }
    out.write_int(m_game_mode);
    out.write_bool(m_single_mode_open);
    for (const auto& row : m_table_a)
        for (std::int32_t v : row) out.write_int(v);
    for (const ModeRecord& record : m_mode_records) record.write(out);
    for (std::int32_t v : m_table_b) out.write_int(v);
    out.write_dword(m_value_c);
    for (std::int32_t v : m_triple_d) out.write_int(v);
    io::write_container(out, m_tutor_lessons, [](io::OStream& o, const TutorLessonState& lesson) {
        o.write_bool(lesson.taught);
        o.write_int(lesson.shown);
    });
    io::write_container(out, m_dialog_texts, [](io::OStream& o, const std::string& text) { o.write_string(text); });
    io::write_shared(out, m_progress);
    io::write_container(out, m_trophies, [](io::OStream& o, const std::pair<std::int32_t, std::int32_t>& trophy) {
        o.write_int(trophy.first);
        o.write_int(trophy.second);
    });
}

void CampaignPlayer::read_fields(io::IStream& in) {
    std::uint8_t version = 0;
    if (!in.read_byte(version) || !in.read_bool(m_spare_flag) || !in.read_string(m_id)) return;
    for (LevelPlayStats& stats : m_level_play_stats)
        if (!stats.read(in)) return;
    if (!in.read_bool(m_has_carry) || !m_carry.read(in) || !m_extra_level_play_stats.read(in)) return;
    m_level_stats.clear();
    std::uint32_t count = 0;
    // The least size of an entry is 4 + 266 = 270 bytes: the length of an empty key and a record
    // with empty texts.
    if (!in.read_count(count, min_text_size + min_stats_size)) return;
    for (std::uint32_t i = 0; i < count; ++i)
        if (!read_stats_entry(in, m_level_stats)) return;
    if (!in.read_int32(m_game_mode) || !in.read_bool(m_single_mode_open)) return;
    for (auto& row : m_table_a)
        for (std::int32_t& v : row)
            if (!in.read_int32(v)) return;
    for (ModeRecord& record : m_mode_records)
        if (!record.read(in)) return;
    for (std::int32_t& v : m_table_b)
        if (!in.read_int32(v)) return;
    if (!in.read_dword(m_value_c)) return;
    for (std::int32_t& v : m_triple_d)
        if (!in.read_int32(v)) return;
    auto read_lesson = [](io::IStream& i, TutorLessonState& lesson) {
        return i.read_bool(lesson.taught) && i.read_int32(lesson.shown);
    };
    if (!io::read_container(in, m_tutor_lessons, read_lesson, 5)) return;
    if (!io::read_container(in, m_dialog_texts, read_text, min_text_size)) return;
    io::read_shared(in, m_progress);
    if (!in.ok()) return;
    auto read_trophy = [](io::IStream& i, std::pair<std::int32_t, std::int32_t>& trophy) {
        return i.read_int32(trophy.first) && i.read_int32(trophy.second);
    };
    io::read_container(in, m_trophies, read_trophy, 8);
}

void CampaignPlayer::read(io::IStream& in) {
    // read_fields has many early returns; keeping it separate lets the attach below run after
    // whichever is taken. If campaign or sender is not set yet, attaching is left to bind.
    read_fields(in);
    if (m_campaign && m_packets_sender && m_progress) m_progress->attach(m_campaign, m_packets_sender);
}

void CampaignPlayer::bind(const CampaignBase* campaign, logic::GamePacketSender* packets_sender) {
    m_campaign = campaign;
    m_packets_sender = packets_sender;
    if (m_progress) m_progress->attach(campaign, packets_sender);
}

// Starts a campaign with new progress and without dialog texts or trophies; level statistics, mode
// records and lessons are not touched. The campaign must not be null, as it is used at once, and
// the packet sender has to come from an earlier bind.
void CampaignPlayer::set_campaign(const CampaignBase* campaign) {
    m_campaign = campaign;
    TOVIK_EXPECT(m_packets_sender);
    m_progress = boost::shared_ptr<CampaignProgressBase>(campaign->create_progress().release());
    m_progress->attach(campaign, m_packets_sender);
    m_progress->bind(campaign);
    m_dialog_texts.clear();
    m_progress->add_key(0, "torch");
    m_trophies.clear();
}

bool CampaignPlayer::valid_id(const std::string& id) {
    if (id.size() != id_length) return false;
    for (char c : id)
        if (std::string_view(id_alphabet).find(c) == std::string_view::npos) return false;
    return true;
}

// Gives 4 x 8 = 32 characters. The bytes 12 34 56 78 (hex) form the word 0x78563412, whose nibbles
// from the lowest up are 2, 1, 4, 3, 6, 5, 8, 7, so a byte shows its low half first. The indices
// run from 0 to 15, so id_alphabet needs 16 characters.
std::string CampaignPlayer::format_id(const std::array<std::uint8_t, 16>& bytes) {
    std::string id;
    id.reserve(id_length);
    for (std::size_t word = 0; word < 4; ++word) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{bytes[word * 4 + i]} << (8 * i);
        for (int nibble = 0; nibble < 8; ++nibble) {
            id += id_alphabet[value & 0xF];
            value >>= 4;
        }
    }
    return id;
}

std::string CampaignPlayer::id() {
    // A stored id names a folder the session may delete whole: only an id
    // of the program's own making is kept.
    if (!m_id.empty() && !TOVIK_EXPECT(valid_id(m_id))) m_id.clear();
    if (m_id.empty()) m_id = format_id(random_bytes());
    // The S is added to the returned text only: m_id stays in the form valid_id checks, and one
    // player has different ids in campaign mode and outside it.
    return m_game_mode != campaign_mode ? m_id + "S" : m_id;
}

// A kind beyond the end of the list counts as not taught, so asking does not enlarge the list.
bool CampaignPlayer::lesson_taught(std::size_t kind) const {
    return kind < m_tutor_lessons.size() && m_tutor_lessons[kind].taught;
}

std::int32_t CampaignPlayer::lesson_shown_count(std::size_t kind) const {
    return kind < m_tutor_lessons.size() ? m_tutor_lessons[kind].shown : 0;
}

void CampaignPlayer::mark_lesson_taught(std::size_t kind) {
    // Grows the list to hold the index and never shrinks it: kind 3 on an empty list gives four
    // entries, of which just the last is marked.
    if (m_tutor_lessons.size() <= kind) m_tutor_lessons.resize(kind + 1);
    m_tutor_lessons[kind].taught = true;
}

void CampaignPlayer::count_lesson_shown(std::size_t kind) {
    if (m_tutor_lessons.size() <= kind) m_tutor_lessons.resize(kind + 1);
    ++m_tutor_lessons[kind].shown;
}

// Outside campaign mode this and set_carry do nothing, so the campaign's carry-over stays as it
// was. Flag and values are set independently: set_carry does not make the carry valid.
void CampaignPlayer::set_carry_valid(bool valid) {
    if (m_game_mode == campaign_mode) m_has_carry = valid;
}

void CampaignPlayer::set_carry(const CarryOver& carry) {
    if (m_game_mode == campaign_mode) m_carry = carry;
}

}  // namespace tovik::game::core

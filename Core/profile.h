// Player profiles: a profile is a name and a bag of properties keyed by the
// stored class name of each property's class. The one property the game
// stores is the CampaignPlayer, the player's whole campaign record: the
// progress, the game mode, the level play statistics, the tutor lessons
// already taught, the texts handed back by story dialogs, the bought
// trophies and the lives and points carried from one won campaign level to
// the next.
//
// Profile stream form: i32 version 0, the name, then the property count and
// per property (in key order) the key and the property as a shared object.
//
// CampaignPlayer stream form, in this order: u8 version 0; u8 spare flag;
// the id; the two current level play statistics (campaign mode, then single
// mode); u8 has-carry; the carry-over (u8 version 0, i32 lives, i32 points);
// the extra statistics; the statistics by level (count, then key and record
// each); i32 game mode; u8 single mode open; table A (24 rows of three i32);
// the two mode records (each u8 version 0, i32 second, i32 first, i32 third,
// u8 flag A, u8 flag B, count and i32 values); table B (24 i32); u32 value C;
// three i32; the tutor lessons (count, then u8 taught and i32 shown each);
// the dialog texts (count and texts); the progress as a shared object; the
// trophies (count, then i32 slot and i32 item each).
#pragma once

#include <array>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Core/level_play_stats.h"
#include "tovik/factory.h"
#include "tovik/stream.h"

namespace tovik::game::logic {
class Game;
class GamePacketSender;
}  // namespace tovik::game::logic

namespace tovik::game::core {

class CampaignBase;
class CampaignProgressBase;

class ProfileProperty : public io::Object {};

class Profile : public io::Object {
public:
    using Properties = std::map<std::string, boost::shared_ptr<ProfileProperty>>;

    Profile() = default;
    explicit Profile(std::string name) : m_name(std::move(name)) {}

    const std::string& name() const { return m_name; }
    const Properties& properties() const { return m_properties; }

    // The property stored under T's class name; empty when there is none or
    // when the stored one is of another class.
    template <class T>
    boost::shared_ptr<T> find_property() const {
        auto it = m_properties.find(StoredClassName<T>::value);
        return it == m_properties.end() ? boost::shared_ptr<T>() : boost::dynamic_pointer_cast<T>(it->second);
    }
    template <class T>
    bool has_property() const {
        return static_cast<bool>(find_property<T>());
    }
    // Stores the property under T's class name, replacing an earlier one.
    template <class T>
    void set_property(const boost::shared_ptr<T>& property) {
        m_properties[StoredClassName<T>::value] = property;
    }

    void write(io::OStream& out) const override;
    // Empties the properties first; stops at the first failure, keeping the
    // properties read before it.
    void read(io::IStream& in) override;

private:
    Properties m_properties;
    std::string m_name;
};

struct TutorLessonState {
    bool taught = false;
    std::int32_t shown = 0;

    friend bool operator==(const TutorLessonState&, const TutorLessonState&) = default;
};

struct CarryOver {
    CarryOver() = default;
    CarryOver(std::int32_t lives_value, std::int32_t points_value) : lives(lives_value), points(points_value) {}

    // Gives the game these lives and points.
    void apply(logic::Game& game) const;
    void write(io::OStream& out) const;
    bool read(io::IStream& in);

    std::int32_t lives = 0;
    std::int32_t points = 0;

    friend bool operator==(const CarryOver&, const CarryOver&) = default;
};

// Kept per game mode and stored; the play field resets the current mode's
// record when a level is lost.
struct ModeRecord {
    // The three ints and flag A; flag B and the values stay.
    void reset();
    // The second int is stored before the first.
    void write(io::OStream& out) const;
    bool read(io::IStream& in);

    std::int32_t m_first = 0;
    std::int32_t m_second = 0;
    std::int32_t m_third = 0;
    bool m_flag_a = true;
    bool m_flag_b = true;
    std::vector<std::int32_t> m_values;

    friend bool operator==(const ModeRecord&, const ModeRecord&) = default;
};

class CampaignPlayer : public ProfileProperty {
public:
    static constexpr std::int32_t campaign_mode = 0;
    static constexpr std::int32_t single_mode = 1;
    // The characters of a player id, nibble 0 to 15.
    static constexpr const char* id_alphabet = "1234567890ABCDEF";
    static constexpr std::size_t id_length = 32;

    using TableA = std::array<std::array<std::int32_t, 3>, 24>;
    using TableB = std::array<std::int32_t, 24>;
    using Trophies = std::set<std::pair<std::int32_t, std::int32_t>>;

    CampaignPlayer() = default;
    // Copies every field; the progress is shared, not copied.
    CampaignPlayer(const CampaignPlayer&) = default;
    CampaignPlayer& operator=(const CampaignPlayer&) = default;
    ~CampaignPlayer() override;

    void write(io::OStream& out) const override;
    // Reads every field in turn, stopping at the first failure; a progress
    // read is attached to the campaign and sender when both are set.
    void read(io::IStream& in) override;

    // Sets the campaign and the sender and attaches the progress to them.
    void bind(const CampaignBase* campaign, logic::GamePacketSender* packets_sender);
    // Starts the campaign afresh: a new progress of the campaign, attached
    // and bound, holding the key "torch"; no dialog texts, no trophies.
    // Statistics, lessons, game mode, carry-over and tables stay.
    void set_campaign(const CampaignBase* campaign);

    // The player's 32-character id (made from 16 random bytes on first use,
    // and again, after a soft check, when the stored one is not made of 32
    // characters of the id alphabet), followed by "S" in single mode. The
    // session names the player's save folders after it.
    std::string id();
    // Whether the text is a stored id the player may keep.
    static bool valid_id(const std::string& id);
    // Formats 16 bytes as an id: four little-endian words, each as eight
    // characters of the alphabet, the lowest nibble first.
    static std::string format_id(const std::array<std::uint8_t, 16>& bytes);

    // Tutor lessons by kind; the readers do not grow the list.
    bool lesson_taught(std::size_t kind) const;
    std::int32_t lesson_shown_count(std::size_t kind) const;
    void mark_lesson_taught(std::size_t kind);
    void count_lesson_shown(std::size_t kind);
    const std::vector<TutorLessonState>& tutor_lessons() const { return m_tutor_lessons; }

    void add_dialog_text(const std::string& text) { m_dialog_texts.insert(text); }
    const std::set<std::string>& dialog_texts() const { return m_dialog_texts; }
    void add_trophy(std::int32_t slot_index, std::int32_t item_index) { m_trophies.insert({slot_index, item_index}); }
    const Trophies& trophies() const { return m_trophies; }

    // The carry-over counts in campaign mode only: in single mode it is
    // never valid and the setters change nothing.
    bool carry_valid() const { return m_game_mode == campaign_mode && m_has_carry; }
    void set_carry_valid(bool valid);
    void set_carry(const CarryOver& carry);
    const CarryOver& carry() const { return m_carry; }

    std::int32_t game_mode() const { return m_game_mode; }
    void set_game_mode(std::int32_t mode) { m_game_mode = mode; }
    bool single_mode_open() const { return m_single_mode_open; }
    void set_single_mode_open(bool open) { m_single_mode_open = open; }

    // The current mode's statistics and record (any mode but the campaign
    // mode counts as the single mode).
    LevelPlayStats& level_play_stats() { return m_level_play_stats[mode_index()]; }
    LevelPlayStats& level_play_stats(std::int32_t mode) { return m_level_play_stats[index_of_mode(mode)]; }
    ModeRecord& mode_record() { return m_mode_records[mode_index()]; }
    ModeRecord& mode_record(std::int32_t mode) { return m_mode_records[index_of_mode(mode)]; }

    const boost::shared_ptr<CampaignProgressBase>& progress() const { return m_progress; }
    const CampaignBase* campaign() const { return m_campaign; }
    logic::GamePacketSender* packets_sender() const { return m_packets_sender; }

    // Kept and stored for their owners.
    std::map<std::string, LevelPlayStats>& level_stats() { return m_level_stats; }
    TableA& table_a() { return m_table_a; }
    TableB& table_b() { return m_table_b; }
    std::uint32_t& value_c() { return m_value_c; }

private:
    static std::size_t index_of_mode(std::int32_t mode) { return mode == campaign_mode ? 0 : 1; }
    std::size_t mode_index() const { return index_of_mode(m_game_mode); }
    void read_fields(io::IStream& in);

    const CampaignBase* m_campaign = nullptr;
    logic::GamePacketSender* m_packets_sender = nullptr;
    bool m_spare_flag = true;
    std::string m_id;
    bool m_has_carry = false;
    CarryOver m_carry;
    std::array<LevelPlayStats, 2> m_level_play_stats{};
    LevelPlayStats m_extra_level_play_stats;
    std::map<std::string, LevelPlayStats> m_level_stats;
    std::int32_t m_game_mode = campaign_mode;
    bool m_single_mode_open = false;
    TableA m_table_a{};
    std::array<ModeRecord, 2> m_mode_records{};
    TableB m_table_b{};
    std::uint32_t m_value_c = 0;
    std::array<std::int32_t, 3> m_triple_d{};
    std::vector<TutorLessonState> m_tutor_lessons;
    std::set<std::string> m_dialog_texts;
    boost::shared_ptr<CampaignProgressBase> m_progress;
    Trophies m_trophies;
};

}  // namespace tovik::game::core

TOVIK_CLASS_NAME(tovik::game::core::Profile, tovik::class_names::profile)
TOVIK_CLASS_NAME(tovik::game::core::CampaignPlayer, tovik::class_names::campaign_player)

/*
 * Holds what a player has gathered in a campaign, such as money, keys, fouls, time and finished
 * actions, and moves level records forward. bind starts a progress afresh, while attach connects
 * one to a campaign and a packet sender without touching its values. set_level_curr names the
 * level being played: score changes and add_time apply to its record, and action_done and
 * leave_level expect to be given that same level. The records themselves and the current chapter
 * come from the derived class.
 */
#include "Core/campaign_progress_base.h"

#include <algorithm>
#include <limits>

#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "tovik/config_value.h"
#include "tovik/exception.h"
#include "tovik/kiln/skin.h"
#include "tovik/log.h"

namespace tovik::game::core {

namespace {

// When set, new level records and the money given by bind start at score_infinity.
kiln::ConfigValueReadOnly<bool> g_score_initial_infinity("debug/@score_initial_infinity", false);

// Scores are summed in 64 bits and held at the ends of int.
std::int32_t saturated(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// The 64-bit amount makes the sum 64-bit as well, so it cannot overflow before it is clamped:
// 2147483647 plus 1 stays 2147483647.
void add_to(std::int32_t& score, std::int64_t amount) { score = saturated(score + amount); }

bool read_done_action(io::IStream& in, CampaignProgressBase::DoneAction& done) {
    return io::read_string_id(in, done.first) && in.read_int32(done.second);
}

}  // namespace

// --- LevelRecord ---

LevelRecord::LevelRecord()
    : score(CampaignProgressBase::score_initial_infinity() ? CampaignProgressBase::score_infinity : 0) {}

void LevelRecord::action_done(std::int32_t action_index, std::int32_t actions_num) {
    // Actions finish strictly in order. An index other than the pending one changes nothing, so
    // reporting the same action twice does not advance the record twice. With two actions and a
    // record at 0, index 0 moves it to 1, then index 1 moves it to 2 and completes the level.
    if (!TOVIK_EXPECT(action_index == action_index_)) return;
    ++action_index_;
    if (action_index_ == actions_num) completed = true;
}

void LevelRecord::write(io::OStream& out) const {
    // The fields after this version byte follow the order in which read takes them, and
    // level_record_size counts their bytes.
    out.write_byte(std::uint8_t{0});
    out.write_bool(completed);
    out.write_int(score);
    out.write_dword(time);
    out.write_int(action_index_);
}

// The chain stops at the first field that fails, so after a false result the fields before it hold
// new values and the rest their old ones.
bool LevelRecord::read(io::IStream& in) {
    std::uint8_t version = 0;
    return in.read_byte(version) && in.read_bool(completed) && in.read_int32(score) && in.read_dword(time) &&
           in.read_int32(action_index_);
}

// --- CampaignProgressBase ---

bool CampaignProgressBase::score_initial_infinity() { return g_score_initial_infinity.value(); }

CampaignProgressBase::CampaignProgressBase() = default;
CampaignProgressBase::CampaignProgressBase(const CampaignProgressBase& other) = default;
CampaignProgressBase::~CampaignProgressBase() = default;

void CampaignProgressBase::write(io::OStream& out) const {
    // Version 1 is the form that ends with the done actions; read also accepts version 0, which
    // lacks them.
    out.write_byte(std::uint8_t{1});
    out.write_string(m_level_id_curr.view());
    out.write_dword(m_time_total);
    io::write_container(out, m_key_records, logic::write_key_record);
    out.write_int(m_counter_a);
    out.write_int(m_fouls_left);
    out.write_int(m_money);
    out.write_int(m_campaign_score);
    io::write_container(out, m_done_actions, [](io::OStream& o, const DoneAction& done) {
        o.write_string(done.first.view());
        o.write_int(done.second);
    });
}

void CampaignProgressBase::read(io::IStream& in) {
    std::uint8_t version = 0;
    if (!in.read_byte(version) || !io::read_string_id(in, m_level_id_curr) || !in.read_dword(m_time_total)) return;
    // A key record is at least its version byte, a count and a number.
    if (!io::read_container(in, m_key_records, logic::read_key_record, 9)) return;
    // A key held 0 times or fewer is no key: dropped, with a line in the log.
    const auto no_key = [](const logic::KeyRecord& r) {
        if (r.count > 0) return false;
        begin_log_message(unnamed_error_channel(), "A key record of the progress with the count ")
            << r.count << " is dropped: " << r.key << std::endl;
        return true;
    };
    // remove_key depends on this: it erases a record when its count reaches exactly 0, which a
    // count starting at 0 or below would not do by counting down.
    m_key_records.erase(std::remove_if(m_key_records.begin(), m_key_records.end(), no_key), m_key_records.end());
    if (!in.read_int32(m_counter_a) || !in.read_int32(m_fouls_left) || !in.read_int32(m_money) ||
        !in.read_int32(m_campaign_score))
        return;
    // Cleared before the version is tested, so a version 0 stream does not keep the done actions
    // of an earlier progress.
    m_done_actions.clear();
    if (version >= 1) io::read_container(in, m_done_actions, read_done_action, 8);
}

void CampaignProgressBase::bind(const CampaignBase* campaign) {
    m_campaign = campaign;
    m_level_id_curr = LevelId();
    m_time_total = 0.0f;
    m_key_records.clear();
    m_counter_a = 0;
    // campaign() reads m_campaign, which is why that is set at the top; a null campaign ends in
    // its logic error. The explicit this is needed because the parameter hides the method.
    m_fouls_left = static_cast<std::int32_t>(this->campaign().num_fouls_for_level());
    m_money = kiln::common_skin().integer("menu/game", "score_initial");
    m_campaign_score = 0;
    m_done_actions.clear();
    // Comes after the skin's initial score so that the debug setting wins.
    if (score_initial_infinity()) m_money = score_infinity;
}

void CampaignProgressBase::set_level_curr(const LevelId& level_id) { m_level_id_curr = level_id; }

void CampaignProgressBase::send(int action_id) {
    // Without an attached sender the action is dropped after the check.
    if (!TOVIK_EXPECT(m_packets_sender)) return;
    logic::GameAction action(action_id);
    m_packets_sender->send(action);
}

void CampaignProgressBase::leave_level(const LevelId& level_id) {
    // Sent before the current level is cleared, so m_level_id_curr still names the level being
    // left during the call.
    send(logic::action_id::level_left);
    // A mismatch does not stop the call; the current level is cleared either way.
    expect(level_id_curr() == level_id, "level_id_curr() == level_id");
    m_level_id_curr = LevelId();
}

// Starting or failing an action leaves the progress unchanged here; records advance in
// action_done.
void CampaignProgressBase::on_action_start(const LevelId&, std::int32_t) {}
void CampaignProgressBase::on_action_failed(const LevelId&, std::int32_t) {}

void CampaignProgressBase::action_done(const LevelId& level_id, std::int32_t action_index) {
    const LevelId& level_id_base = level_id;
    expect(level_id_curr() == level_id_base, "level_id_curr() == level_id_base");
    expect(level_action_index(level_id_base) == action_index, "level_action_index(level_id_base) == action_index");
    // An id outside the campaign gets the empty descriptor and so 0 actions. A record that goes
    // from 0 to 1 does not match that count and is not marked completed.
    const auto actions_num = static_cast<std::int32_t>(campaign().level(level_id).actions.size());
    level_record(level_id).action_done(action_index, actions_num);
    m_done_actions.emplace_back(level_id, action_index);
    // Has to follow the record update, because current_chapter looks at the completed flags: after
    // the last action of the last incomplete level it returns null.
    if (!current_chapter()) send(logic::action_id::campaign_complete);
}

// Changes only the two pointers, so values read from a save survive. Neither object is owned, and
// both must stay alive while the progress uses them.
void CampaignProgressBase::attach(const CampaignBase* campaign, logic::GamePacketSender* packets_sender) {
    m_campaign = campaign;
    m_packets_sender = packets_sender;
}

const CampaignBase& CampaignProgressBase::campaign() const {
    // Every caller needs a campaign; the owner attaches one first.
    if (!TOVIK_EXPECT(m_campaign)) throw_logic_error(TOVIK_HERE, "no campaign attached");
    return *m_campaign;
}

void CampaignProgressBase::add_time(float seconds) {
    m_time_total += seconds;
    // Time spent with no current level counts towards the total alone.
    if (!m_level_id_curr.empty()) level_record(m_level_id_curr).time += seconds;
}

// The pointer leads into the derived class's record lists, so fetch it again after looking up
// another level instead of keeping it.
LevelRecord* CampaignProgressBase::current_record() {
    if (!TOVIK_EXPECT(!m_level_id_curr.empty())) return nullptr;
    return &level_record(m_level_id_curr);
}

const LevelRecord* CampaignProgressBase::current_record() const {
    // The lookup can create the record and is therefore not const. Const callers such as score go
    // through this cast, so they too can add a record.
    return const_cast<CampaignProgressBase*>(this)->current_record();
}

// The unnamed number is ignored here and in the key, counter and foul methods below: a progress
// has a single set of each.
const std::vector<logic::KeyRecord>& CampaignProgressBase::key_records(std::int32_t) const { return m_key_records; }

void CampaignProgressBase::add_key(std::int32_t, const std::string& key) {
    // Each key text has one record, so adding the same key twice gives a count of 2 and not a
    // second entry.
    auto found = std::find_if(m_key_records.begin(), m_key_records.end(),
                              [&](const logic::KeyRecord& record) { return record.key == key; });
    if (found != m_key_records.end())
        add_to(found->count, 1);
    else
        m_key_records.push_back({key, 1});
}

bool CampaignProgressBase::remove_key(std::int32_t, const std::string& key) {
    auto found = std::find_if(m_key_records.begin(), m_key_records.end(),
                              [&](const logic::KeyRecord& record) { return record.key == key; });
    if (found == m_key_records.end()) return false;
    // A count of 2 becomes 1 and the record stays; the next removal brings it to 0 and erases it,
    // so a key no longer held is not listed.
    if (--found->count == 0) m_key_records.erase(found);
    return true;
}

std::int32_t CampaignProgressBase::counter_a(std::int32_t) const { return m_counter_a; }
void CampaignProgressBase::add_counter_a(std::int32_t, std::int32_t n) { add_to(m_counter_a, n); }
// Widening before the negation matters for the smallest int: -(-2147483648) is 2147483648, which
// fits only in 64 bits and is then clamped by add_to.
void CampaignProgressBase::reduce_counter_a(std::int32_t, std::int32_t n) { add_to(m_counter_a, -std::int64_t{n}); }
std::int32_t CampaignProgressBase::fouls_left(std::int32_t) const { return m_fouls_left; }
void CampaignProgressBase::add_fouls_left(std::int32_t, std::int32_t n) { add_to(m_fouls_left, n); }
void CampaignProgressBase::reduce_fouls_left(std::int32_t, std::int32_t n) { add_to(m_fouls_left, -std::int64_t{n}); }

std::int32_t CampaignProgressBase::score(std::int32_t kind) const {
    // Kind 0 is the current level's score, 1 the money and 2 the campaign score. Without a current
    // level, kind 0 gives 0.
    switch (kind) {
    case 0: {
        const LevelRecord* record = current_record();
        return record ? record->score : 0;
    }
    case 1: return m_money;
    case 2: return m_campaign_score;
    default: return 0;
    }
}

void CampaignProgressBase::inc_score(std::int32_t amount, std::int32_t event) {
    // Events outside the range are ignored without a message. The tests rely on the enum's order:
    // gains come before score_foul, costs run from there to score_trophy_bought.
    if (event < score_level_prize || event > score_trophy_bought) return;
    if (event >= score_foul) {
        expect(false, "inc_score for dec_score event");
        return;
    }
    add_to(m_money, amount);
    add_to(m_campaign_score, amount);
    // Money and campaign score rise even when there is no current level; only the level's share is
    // then left out.
    if (LevelRecord* record = current_record()) add_to(record->score, amount);
}

void CampaignProgressBase::dec_score(std::int32_t amount, std::int32_t event) {
    if (event < score_level_prize || event > score_trophy_bought) return;
    if (event < score_foul) {
        expect(false, "dec_score for inc_score event");
        return;
    }
    // Widened before the negation for the same reason as in reduce_counter_a.
    const std::int64_t minus = -std::int64_t{amount};
    // A trophy is paid from the money alone. With money and campaign score both at 500, a trophy
    // for 200 leaves 300 and 500, while a foul of 200 leaves 300 and 300 and also lowers the
    // level's score.
    if (event != score_trophy_bought) {
        if (LevelRecord* record = current_record()) add_to(record->score, minus);
        add_to(m_campaign_score, minus);
    }
    add_to(m_money, minus);
}

}  // namespace tovik::game::core

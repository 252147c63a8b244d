// One player's state inside the campaign: the level being played, how far
// each level's actions have got, the keys, a counter, the fouls left, three
// scores (the current level's, the money, the campaign score), the game time
// and the list of finished actions. The rules of a level see it through
// logic::CampaignProgressData. The two kinds (Core/campaign_progress.h)
// keep the per-level records and decide which levels are open.
//
// Stream form (after the kind's own version byte): u8 version 1, the current
// level id, the total time (f32 bits), the key records, counter, fouls,
// money and campaign score (i32 each), then the done actions (count, then
// level id and i32 index each). Version 0 has no done actions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/campaign_base.h"
#include "logic/campaign_progress_data.h"
#include "tovik/stream.h"

namespace tovik::game::logic {
class GamePacketSender;
}

namespace tovik::game::core {

// Score events of inc_score (0 to 4) and dec_score (5 to 7).
enum ScoreEvent : std::int32_t {
    score_level_prize = 0,
    score_good_clicks_bonus = 1,
    score_no_tips_bonus = 2,
    score_bonus_task = 3,
    score_coins = 4,
    score_foul = 5,
    score_tip_bought = 6,
    score_trophy_bought = 7,
};

// The progress of one level.
struct LevelRecord {
    // Not started; the score is 1,000,000,000 while
    // "debug/@score_initial_infinity" is on.
    LevelRecord();

    // Counts the action `action_index` as done when it is the next one
    // (else a soft check and no change); completed once all are done.
    void action_done(std::int32_t action_index, std::int32_t actions_num);

    // u8 version 0, u8 completed, i32 score, f32 time, i32 action index.
    void write(io::OStream& out) const;
    bool read(io::IStream& in);

    bool completed = false;
    std::int32_t action_index_ = 0;
    std::int32_t score = 0;
    float time = 0.0f;
};

class CampaignProgressBase : public io::Object, public logic::CampaignProgressData {
public:
    using DoneAction = std::pair<LevelId, std::int32_t>;

    CampaignProgressBase();
    CampaignProgressBase(const CampaignProgressBase& other);
    CampaignProgressBase& operator=(const CampaignProgressBase&) = delete;
    ~CampaignProgressBase() override;

    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;

    // Resets the progress for the campaign: no level, no time, no keys,
    // counter 0, the campaign's fouls, the common skin's
    // "menu/game"@score_initial as money (1,000,000,000 while
    // "debug/@score_initial_infinity" is on), campaign score 0, no done
    // actions. The sender is kept.
    virtual void bind(const CampaignBase* campaign);
    virtual void set_level_curr(const LevelId& level_id);
    // Sends "level left" (37) while the level is still current, then
    // clears it.
    virtual void leave_level(const LevelId& level_id);
    virtual void on_action_start(const LevelId& level_id, std::int32_t action_index);
    // Counts the action in the level's record and the done list; sends
    // "campaign complete" (26) when no incomplete level is left.
    virtual void action_done(const LevelId& level_id, std::int32_t action_index);
    virtual void on_action_failed(const LevelId& level_id, std::int32_t action_index);
    // The chapter the player is in; null when every level is completed.
    virtual const ChapterDescriptor* current_chapter() = 0;
    // The levels the player may start now.
    virtual std::vector<LevelId> open_levels() = 0;
    virtual std::int32_t level_action_index(const LevelId& level_id) = 0;
    // The level's record, created (with those before it) when missing.
    virtual LevelRecord& level_record(const LevelId& level_id) = 0;

    // The pointers are not stored: the owner attaches them again after
    // reading.
    void attach(const CampaignBase* campaign, logic::GamePacketSender* packets_sender);
    const CampaignBase& campaign() const;
    bool has_campaign() const { return m_campaign != nullptr; }
    const LevelId& level_id_curr() const { return m_level_id_curr; }
    float time_total() const { return m_time_total; }
    // Adds to the total and to the current level's time.
    void add_time(float seconds);
    const std::vector<DoneAction>& done_actions() const { return m_done_actions; }

    // logic::CampaignProgressData; the kind arguments are not looked at.
    const std::vector<logic::KeyRecord>& key_records(std::int32_t kind) const override;
    void add_key(std::int32_t kind, const std::string& key) override;
    bool remove_key(std::int32_t kind, const std::string& key) override;
    std::int32_t counter_a(std::int32_t kind) const override;
    void add_counter_a(std::int32_t kind, std::int32_t n) override;
    void reduce_counter_a(std::int32_t kind, std::int32_t n) override;
    std::int32_t fouls_left(std::int32_t kind) const override;
    void add_fouls_left(std::int32_t kind, std::int32_t n) override;
    void reduce_fouls_left(std::int32_t kind, std::int32_t n) override;
    std::int32_t score(std::int32_t kind) const override;
    // Sums are taken in 64 bits and held at the ends of int.
    void inc_score(std::int32_t amount, std::int32_t event) override;
    void dec_score(std::int32_t amount, std::int32_t event) override;

    // The initial score of a new level record and of the money while the
    // developer switch is on.
    static constexpr std::int32_t score_infinity = 1000000000;
    static bool score_initial_infinity();

protected:
    // The current level's record, or null after the soft check
    // "!m_level_id_curr.empty()".
    LevelRecord* current_record();
    const LevelRecord* current_record() const;

private:
    void send(int action_id);

    const CampaignBase* m_campaign = nullptr;
    logic::GamePacketSender* m_packets_sender = nullptr;
    LevelId m_level_id_curr;
    float m_time_total = 0.0f;
    std::vector<logic::KeyRecord> m_key_records;
    std::int32_t m_counter_a = 0;
    std::int32_t m_fouls_left = 0;
    std::int32_t m_money = 0;
    std::int32_t m_campaign_score = 0;
    std::vector<DoneAction> m_done_actions;
};

}  // namespace tovik::game::core

// A game creator whose actions travel through a real packet sender, where a
// recorder hears them, and a campaign data that keeps keys and fouls in
// memory.
#pragma once

#include <algorithm>
#include <vector>

#include "logic/campaign_progress_data.h"
#include "logic/game_packet_sender.h"
#include "logic/obj.h"
#include "logic/shape.h"
#include "tests/logic/test_creator.h"

namespace logic_test {

class MemoryCampaignData : public tovik::game::logic::CampaignProgressData {
public:
    using KeyRecord = tovik::game::logic::KeyRecord;

    const std::vector<KeyRecord>& key_records(std::int32_t) const override { return keys; }
    void add_key(std::int32_t, const std::string& key) override {
        auto it = std::find_if(keys.begin(), keys.end(), [&](const KeyRecord& r) { return r.key == key; });
        if (it != keys.end()) ++it->count;
        else keys.push_back({key, 1});
    }
    bool remove_key(std::int32_t, const std::string& key) override {
        auto it = std::find_if(keys.begin(), keys.end(), [&](const KeyRecord& r) { return r.key == key; });
        if (it == keys.end()) return false;
        if (--it->count == 0) keys.erase(it);
        return true;
    }
    std::int32_t counter_a(std::int32_t) const override { return counter; }
    void add_counter_a(std::int32_t, std::int32_t n) override { counter += n; }
    void reduce_counter_a(std::int32_t, std::int32_t n) override { counter -= n; }
    std::int32_t fouls_left(std::int32_t) const override { return fouls; }
    void add_fouls_left(std::int32_t, std::int32_t n) override { fouls += n; }
    void reduce_fouls_left(std::int32_t, std::int32_t n) override { fouls -= n; }
    std::int32_t score(std::int32_t) const override { return points; }
    void inc_score(std::int32_t amount, std::int32_t) override { points += amount; }
    void dec_score(std::int32_t amount, std::int32_t) override { points -= amount; }

    std::vector<KeyRecord> keys;
    std::int32_t counter = 0;
    std::int32_t fouls = 3;
    std::int32_t points = 0;
};

// A square of half-width `half` around the object's current point, and a
// count of resets. Asked only while the object lives.
class BoxShape : public tovik::game::logic::Shape {
public:
    BoxShape(const tovik::game::logic::MaterialObj* obj, float half) : obj(obj), half(half) {}
    Box bounding_box() const override {
        const tovik::game::logic::PointF c = obj->position().m_point;
        return {{c.x - half, c.y - half}, {c.x + half, c.y + half}};
    }
    Box visible_box() const override { return bounding_box(); }
    bool contains(const tovik::game::logic::PointF& p) const override {
        const Box b = bounding_box();
        return p.x >= b.min.x && p.x <= b.max.x && p.y >= b.min.y && p.y <= b.max.y;
    }
    void reset() override { ++resets; }

    const tovik::game::logic::MaterialObj* obj;
    float half;
    int resets = 0;
};

// Sends every posted action through `sender`, which answers "which sender"
// with itself as the play field does; a client of it records the ids of
// every action.
class ActionCreator : public TestCreator {
public:
    ActionCreator() {
        client.attach(&sender);
        answer.attach(&sender);
        answer.connect(tovik::game::logic::action_id::which_sender, [this](tovik::game::logic::GameAction& action) {
            action.data<tovik::game::logic::GameActionData_GamePacketSender>()->game_packet_sender = &sender;
        });
        for (int id = 0; id < tovik::game::logic::game_action_count - 1; ++id) {
            client.connect(id, [this](tovik::game::logic::GameAction& action) { ids.push_back(action.id()); });
        }
    }
    ActionFunc action_func() override {
        return [this](boost::shared_ptr<tovik::game::logic::GameAction> action) { sender.send(*action); };
    }
    tovik::game::logic::CampaignProgressData* campaign_data() override { return with_campaign ? &campaign : nullptr; }

    tovik::game::logic::GamePacketSender sender;
    tovik::game::logic::GamePacketClient answer;
    tovik::game::logic::GamePacketClient client;
    std::vector<int> ids;
    MemoryCampaignData campaign;
    bool with_campaign = true;
};

}  // namespace logic_test

// Game actions: an id from 0 to 43 and an optional shared payload, the way
// the rules of a level and the screen side talk to each other. A query is an
// action too: the sender builds a payload holding a default answer, sends it
// and reads the payload back when the send returns.
#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <string>

#include "logic/position.h"

namespace tovik::game::logic {

class CompoundObj;
class DynamicObj;
class GamePacketSender;
class MaterialObj;

// The ids of the game actions.
namespace action_id {
inline constexpr int play_time_to_stats = 0;
inline constexpr int show_lost_life_again = 1;
inline constexpr int not_implemented = 2;
inline constexpr int animation = 3;
inline constexpr int light_source_change = 4;
inline constexpr int objs_created = 5;
inline constexpr int foul = 6;
inline constexpr int run_mini_game = 7;
inline constexpr int before_take_obj = 8;
inline constexpr int take_obj = 9;
inline constexpr int take_obj_score_prize = 10;
inline constexpr int dyn_obj_unlock = 11;
inline constexpr int dyn_obj_next_state = 12;
inline constexpr int ghost = 13;
inline constexpr int dyn_obj_necessary_action = 14;
inline constexpr int compound_obj_changed = 15;
inline constexpr int tip_used = 16;
inline constexpr int mission_complete = 17;
inline constexpr int mini_game_complete = 18;
inline constexpr int gears_event = 19;
inline constexpr int puzzle_event = 20;
inline constexpr int pipe_event = 21;
inline constexpr int shifter_event = 22;
inline constexpr int bad_click = 23;
inline constexpr int on_click = 24;
inline constexpr int fairy_appeared = 25;
inline constexpr int campaign_complete = 26;
inline constexpr int effects_finished = 27;
inline constexpr int bonus_task_complete = 28;
inline constexpr int bonus_task_failed = 29;
inline constexpr int confirm_take_obj = 30;
inline constexpr int confirm_take_obj_answer = 31;
inline constexpr int which_sender = 32;
inline constexpr int erase_from_task = 33;
inline constexpr int bonus_good_clicks = 34;
inline constexpr int bonus_without_tips = 35;
inline constexpr int leaving = 36;
inline constexpr int level_left = 37;
inline constexpr int trophy_shown = 38;
inline constexpr int trophy_query = 39;
inline constexpr int profile_entered = 40;
inline constexpr int profile_left = 41;
inline constexpr int app_exit = 42;
inline constexpr int sender_destroyed = 43;
}  // namespace action_id

inline constexpr int game_action_count = 44;

// The payload base. A bare one is the payload of "the level's objects were
// created or restored".
class GameActionData {
public:
    GameActionData() = default;
    GameActionData(const GameActionData&) = default;
    GameActionData& operator=(const GameActionData&) = default;
    virtual ~GameActionData();
};

class GameAction {
public:
    GameAction(int id, boost::shared_ptr<GameActionData> data = {}) : m_data(std::move(data)), m_id(id) {}

    int id() const { return m_id; }
    const boost::shared_ptr<GameActionData>& payload() const { return m_data; }

    // The payload as the kind T; empty when the action carries none or a
    // payload of another kind.
    template <class T>
    boost::shared_ptr<T> data() const {
        return boost::dynamic_pointer_cast<T>(m_data);
    }

private:
    boost::shared_ptr<GameActionData> m_data;
    int m_id;
};

using GameActionHandler = boost::function<void(GameAction&)>;

// Payload kinds. Raw object pointers are valid only during the send.

class GameActionAnimation : public GameActionData {
public:
    GameActionAnimation(std::string animation, const Position& position, float animation_time)
        : animation(std::move(animation)), position(position), animation_time(animation_time) {}
    std::string animation;  // the animation of the object's current state
    Position position;
    float animation_time;
};

class GameActionLightSourceChange : public GameActionData {
public:
    explicit GameActionLightSourceChange(boost::weak_ptr<MaterialObj> obj) : obj(std::move(obj)) {}
    boost::weak_ptr<MaterialObj> obj;
};

class GameActionRunMiniGame : public GameActionData {
public:
    GameActionRunMiniGame(std::string type, std::string id, boost::function<void(bool)> on_complete)
        : mini_game_type(std::move(type)), mini_game_id(std::move(id)), on_complete(std::move(on_complete)) {}
    std::string mini_game_type;
    std::string mini_game_id;
    // Called once the mini-game's screen ends: true when it was solved,
    // false when it was closed otherwise.
    boost::function<void(bool)> on_complete;
};

class GameActionBeforeTakeObj : public GameActionData {
public:
    GameActionBeforeTakeObj(boost::shared_ptr<MaterialObj> obj, int task_index)
        : obj(std::move(obj)), task_index(task_index) {}
    boost::shared_ptr<MaterialObj> obj;
    int task_index;
    bool allow = true;
};

class GameActionTakeObj : public GameActionData {
public:
    GameActionTakeObj(MaterialObj* obj, bool item) : obj(obj), item(item) {}
    MaterialObj* obj;
    bool item;
};

class GameActionData_TakeObjScorePrize : public GameActionData {
public:
    explicit GameActionData_TakeObjScorePrize(int prize) : prize(prize) {}
    bool unclaimed = true;
    int prize;
};

class GameActionDynObjUnlock : public GameActionData {
public:
    GameActionDynObjUnlock(DynamicObj* obj, boost::function<bool()> on_opened)
        : obj(obj), on_opened(std::move(on_opened)) {}
    DynamicObj* obj;
    boost::function<bool()> on_opened;
    bool handled = false;
};

class GameActionData_DynObj : public GameActionData {
public:
    explicit GameActionData_DynObj(boost::weak_ptr<DynamicObj> obj) : obj(std::move(obj)) {}
    boost::weak_ptr<DynamicObj> obj;
};

class GameActionCompoundObjChanged : public GameActionData {
public:
    explicit GameActionCompoundObjChanged(CompoundObj* obj) : obj(obj) {}
    CompoundObj* obj;
};

class GameActionData_BadClick : public GameActionData {
public:
    bool counts = true;
    bool reset_on_foul = true;
};

class GameActionData_OnClick : public GameActionData {
public:
    bool pass_to_game = true;
};

class GameActionData_Bool : public GameActionData {
public:
    explicit GameActionData_Bool(bool value) : value(value) {}
    bool value;
};

class GameActionData_BonusTaskComplete : public GameActionData {
public:
    explicit GameActionData_BonusTaskComplete(int score_prize) : score_prize(score_prize) {}
    int score_prize;
};

class GameActionData_GamePacketSender : public GameActionData {
public:
    GamePacketSender* game_packet_sender = nullptr;
};

class GameActionData_EraseFromTask : public GameActionData {
public:
    GameActionData_EraseFromTask(int output_group, int index) : output_group(output_group), index(index) {}
    int output_group;
    int index;
};

class GameActionData_BonusGoodClicks : public GameActionData {
public:
    int score_prize = 0;
};

class GameActionData_BonusWithoutTips : public GameActionData {
public:
    int score_prize = 0;
};

}  // namespace tovik::game::logic

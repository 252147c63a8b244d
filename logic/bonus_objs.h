// The bonuses a play may offer on top of the ordinary score, each a level
// object of its own that hears the game actions it needs through a client
// of the game-action sender:
// - BonusWithoutTips: a prize when the level is won without a tip;
// - BonusGoodClicks: a prize by how few bad clicks were made;
// - BonusGroup: now and then a group of task entries is set apart; taking
//   them all, in their order, before anything else pays a prize.
// A bonus whose parameters are absent removes itself when it is initialised.
// Only the counters are saved; a restored bonus subscribes again.
#pragma once

#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <map>

#include "logic/game_packet_sender.h"
#include "logic/obj.h"

namespace tovik::game::logic {

class GameAction;
class MaterialObj;

// The common part: the client and its subscription.
class BonusObj : public Obj {
public:
    BonusObj() = default;
    // Copies the game pointer; the copy's client starts detached.
    BonusObj(const BonusObj& other) : Obj(other) {}
    BonusObj& operator=(const BonusObj& other) {
        Obj::operator=(other);
        return *this;
    }

    // Subscribes again after a restore.
    void on_loaded() override { connect_actions(); }

    // Asks the game for the game-action sender (action 32) and connects the
    // bonus's handlers. A bonus already subscribed stays as it is, so a
    // restored bonus (on_loaded, then init) hears every action once.
    void connect_actions();

    const GamePacketClient& client() const { return m_client; }

protected:
    // The ids and handlers of this kind, in connection order.
    virtual void connect_handlers() = 0;

    GamePacketClient m_client;
};

class BonusWithoutTips : public BonusObj {
public:
    // Obj part, version byte 0, the tips used.
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;
    // Subscribes when the play offers the bonus, else leaves the level.
    void init() override;

    // Action 16: one more tip.
    void on_tip_used(GameAction& action);
    // Action 35: the prize when no tip was used.
    void on_query(GameAction& action);

    std::int32_t tips() const { return m_tips; }

private:
    void connect_handlers() override;

    std::int32_t m_tips = 0;
};

class BonusGoodClicks : public BonusObj {
public:
    // Obj part, version byte 0, the bad clicks.
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;
    void init() override;

    // Action 23: one more bad click (also one the meter does not count).
    void on_bad_click(GameAction& action);
    // Action 34: the prize of the first entry whose bad_clicks_max is not
    // below the count; 0 when every entry is.
    void on_query(GameAction& action);

    std::int32_t bad_click_count() const { return m_bad_click_count; }

private:
    void connect_handlers() override;

    std::int32_t m_bad_click_count = 0;
};

class BonusGroup : public BonusObj {
public:
    // Obj part, version byte 0, the groups drawn, the entries erased.
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;
    // Subscribes when the game has a tasks list and the play offers the
    // bonus, else leaves the level.
    void init() override;
    // Draws the next group once enough entries are gone.
    void on_update(float dt) override;

    // Action 8: while a group runs, a take other than the group's next entry
    // is held back and the player is asked (action 30, once for all takes
    // held until the answer).
    void on_before_take_obj(GameAction& action);
    // Action 31: yes takes the held objects, no forgets them.
    void on_confirm(GameAction& action);
    // Action 33: counts the entry and completes (28) or fails (29) the
    // running group.
    void on_erase_from_task(GameAction& action);

    std::int32_t groups_drawn() const { return m_groups_drawn; }
    std::int32_t erased() const { return m_erased; }
    std::size_t held_count() const { return m_held.size(); }

    // Forgets that the shortage warning was logged in this run (tests).
    static void reset_shortage_warning();

private:
    void connect_handlers() override;
    void on_group_complete();
    void on_group_failed();

    std::int32_t m_groups_drawn = 0;
    std::int32_t m_erased = 0;
    std::map<const MaterialObj*, boost::weak_ptr<MaterialObj>> m_held;
};

}  // namespace tovik::game::logic

TOVIK_CLASS_NAME(tovik::game::logic::BonusWithoutTips, tovik::class_names::bonus_without_tips)
TOVIK_CLASS_NAME(tovik::game::logic::BonusGoodClicks, tovik::class_names::bonus_good_clicks)
TOVIK_CLASS_NAME(tovik::game::logic::BonusGroup, tovik::class_names::bonus_group)

// What the player of a hidden-object level must find. Every play mode has
// its own kind of list; the base keeps the entries as numbers 0 .. size()-1:
// which are shown (output group 0), which are set apart for the bonus group
// (output group 1), which are taken, and the level's necessary action.
//
// An entry is in the task while it is in output group 0 or in what is left
// of output group 1; entries that are neither taken nor in the task wait in
// the pool. The list hears of every taken object through the game-action
// channel, crosses the completed entry out and posts which entry went.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "logic/game_packet_sender.h"
#include "logic/play_params.h"
#include "tovik/factory.h"
#include "tovik/stream.h"

namespace tovik::game::logic {

class DynamicObj;
class Game;
class GameAction;
class MaterialObj;
class Obj;
class ObjsDataManager;
struct LevelFilling;

class TasksList : public io::Object {
public:
    using IndexSet = std::set<std::uint32_t>;
    // The game's level objects, in the game's order.
    using LevelObjs = std::vector<boost::shared_ptr<Obj>>;
    using HintObjs = std::vector<MaterialObj*>;

    TasksList() = default;
    // Copies every stored field; the copy is not subscribed to any channel.
    TasksList(const TasksList& other);
    TasksList& operator=(const TasksList& other);
    ~TasksList() override;

    // The base part of the stream form. Every kind writes its own version
    // byte, then the base part, then its own fields.
    void write(io::OStream& out) const override;
    // Reads the base part; the sets are emptied first and the version byte is
    // not looked at.
    void read(io::IStream& in) override;

    // The object answers an entry that is in the task now.
    virtual bool is_task_obj(const MaterialObj& obj) const = 0;
    // Objects of the level to point at for a tip (one, two for a pair, or
    // none).
    virtual HintObjs hint_objs(const LevelObjs& objs) const = 0;
    // An object description of that name would answer an entry; asked while
    // a level is being filled.
    virtual bool has_obj_name(const std::string& name, const LevelFilling& filling,
                              const ObjsDataManager& objs_data) const = 0;
    // The first untaken entry that the object answers, -1 when none (for the
    // task index of "before an object is taken").
    virtual int index_of(const MaterialObj& obj) const = 0;
    // The number of entries.
    virtual unsigned size() const = 0;
    // The entry that taking this object completes now, -1 when the take
    // completes none. Only asked for task objects.
    virtual int index_to_take(const MaterialObj& obj) = 0;

    // How many entries are shown at once.
    void set_output_group(int n) { m_output_group = n; }
    int output_group() const { return m_output_group; }

    void set_necessary_action(const NecessaryAction& action) { m_necessary_action = action; }
    const NecessaryAction& necessary_action() const { return m_necessary_action; }
    const std::string& caption_key() const { return m_caption_key; }

    // Entries not taken yet.
    unsigned num_left() const { return size() - static_cast<unsigned>(m_taken.size()); }
    bool is_taken(std::uint32_t i) const { return m_taken.count(i) != 0; }
    bool in_task(std::uint32_t i) const { return m_output_group_0_cur.count(i) != 0 || m_output_group_1_cur.count(i) != 0; }

    // Output group 0 is topped up from the pool at its next look.
    void request_refill() { m_refill = true; }
    bool refill_requested() const { return m_refill; }
    // Output group 0, topped up first when a refill was requested: up to
    // output_group() entries, the new ones drawn at random from the pool.
    // Shown entries are never replaced while shown.
    const IndexSet& output_group_0_cur();
    // The entry goes back to the pool from either output group.
    void put_back(std::uint32_t i);

    // Chooses n pool entries for output group 1 (after a refill of output
    // group 0). False, with output group 1 empty, when the pool has fewer.
    bool choose_output_group_1(unsigned n);
    // What is left of output group 1, and the group as it was chosen.
    const IndexSet& output_group_1_cur() const { return m_output_group_1_cur; }
    const IndexSet& output_group_1() const { return m_output_group_1; }
    void clear_output_group_1();

    // The necessary action is done when the object opened is the action's
    // dynamic object.
    void on_dyn_obj_opened(const DynamicObj& obj);
    // The same by the opened object's id.
    void on_dyn_obj_opened(const std::string& dyn_obj_id);

    // Asks the game's interface for the game-action sender (action 32) and
    // listens to "an object was taken" (9) through it. Without an answer the
    // list logs the soft checks and hears nothing.
    void connect_actions(Game& game);
    // The handler of action 9: crosses out the entry the take completes and
    // posts action 33 with the output group it left.
    void on_take_obj(GameAction& action);
    const GamePacketClient& client() const { return m_client; }

protected:
    // After a kind read its own fields: fails the stream when an index set
    // names an entry at or beyond size(), when an entry is in more than one
    // of output group 0, what is left of output group 1 and the taken
    // entries, or when what is left of output group 1 is not part of it.
    void check_restored(io::IStream& in) const;

    GamePacketClient m_client;
    std::int32_t m_output_group = 0;
    IndexSet m_output_group_0_cur;
    IndexSet m_taken;
    bool m_refill = true;
    NecessaryAction m_necessary_action;
    std::string m_caption_key;
    IndexSet m_output_group_1_cur;
    IndexSet m_output_group_1;
};

// a + b in 32 bits, wrapping around (counts read from a save may sit at the
// ends of the range).
inline std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// A u32 count, then each index as a u32 in ascending order, stopping as soon
// as the stream is no longer ok.
void write_index_set(io::OStream& out, const TasksList::IndexSet& set);
// Empties the set and reads what write_index_set wrote (a count of
// 0xFFFFFFFE is followed by the real count).
bool read_index_set(io::IStream& in, TasksList::IndexSet& set);

}  // namespace tovik::game::logic

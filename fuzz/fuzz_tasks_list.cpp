// Tasks lists from a level save: the first byte picks the kind (titles,
// images, differences, pairs, groups), the second how many entries the bonus
// group asks for, the rest is the list's stream form. A list that reads is
// queried over the objects of level 1 (the game's own objects, placed by
// hand, with the level's chest), takes some of them through its action
// handler, and must then write a form that reads back to the same bytes.
#include <boost/make_shared.hpp>
#include <sstream>

#include "fuzz/fuzz_support.h"
#include "logic/tasks_list_groups.h"
#include "logic/tasks_list_pairs.h"
#include "logic/tasks_list_titles.h"
#include "logic/static_obj.h"
#include "tests/logic/tasks_level.h"
#include "tovik/stream.h"

namespace {

using namespace tovik::game::logic;

// "cup_tea" stands twice, so the level holds equal names on the same list as well as the twin the
// fixture adds.
const char* const kNames[] = {"cup_tea",     "cup_green",   "cup_tea",      "anchor_iron", "anchor_brass",
                              "star_gold",   "star_silver", "scissors_gold", "scales_brass", "umbrella_red",
                              "gear_brass",  "note_quaver", "note_beamed",  "note_pair"};

struct Fixture {
    Fixture() : level(boost::make_shared<TasksListTitles>(), std::vector<std::string>(std::begin(kNames), std::end(kNames))) {
        // A twin on the second picture and an object without a description.
        for (const auto& [name, window] : {std::pair<const char*, int>{"cup_tea", 1}, {"no_such_object", 0}}) {
            auto obj = boost::make_shared<StaticObj>();
            obj->set_name(name);
            obj->set_position(Position(window, 0, {100.0f, 50.0f}, 0, true));
            level.game.add_obj(obj);
        }
    }
    logic_test::TasksLevel level;
};

// Built on the first input and kept for later ones, so a run pays for the level once and has to
// clear what it leaves there.
Fixture& fixture() {
    static Fixture f;
    return f;
}

boost::shared_ptr<TasksList> make_list(unsigned kind) {
    // The remainder lets any byte pick a list: 7 gives 2, the differences, just as 2 itself does.
    switch (kind % 5) {
    case 0: return boost::make_shared<TasksListTitles>();
    case 1: return boost::make_shared<TasksListImages>();
    case 2: return boost::make_shared<TasksListDifferences>();
    case 3: return boost::make_shared<TasksListPairs>();
    default: return boost::make_shared<TasksListGroups>();
    }
}

std::string bytes_of(const TasksList& list) {
    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    list.write(out);
    return buffer.str();
}

// False means the input was refused, either by a Failure or by a stream left in a bad state. Other
// exceptions pass through and end the run as a finding.
bool read_into(TasksList& list, const std::string& bytes) {
    std::stringbuf buffer(bytes);
    tovik::io::IStream in(&buffer);
    try {
        list.read(in);
    } catch (const tovik::io::Failure&) {
        return false;
    }
    return in.ok();
}

// Compares two written forms, not the input with a written form, so input that reads to the same
// list from different bytes is accepted. The second list is new and of the same kind, so what it
// writes can come only from the bytes or its defaults.
void check_round_trip(unsigned kind, const TasksList& list) {
    const std::string bytes = bytes_of(list);
    const auto again = make_list(kind);
    if (!read_into(*again, bytes) || bytes_of(*again) != bytes) __builtin_trap();
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    std::vector<boost::shared_ptr<TasksList>> lists;
    auto titles = boost::make_shared<TasksListTitles>();
    for (const char* title : {"title_cup", "title_cup", "title_star", "title_note"}) titles->add_title(title);
    auto images = boost::make_shared<TasksListImages>();
    images->add_image({"cup_tea.png", 0.0f, false, false});
    images->add_image({"anchor_iron.png", 90.0f, true, true});
    // Both pair modes are seeded as kind 3, because make_list has one case for pairs and builds it
    // without a mode.
    auto pairs = boost::make_shared<TasksListPairs>(TasksListPairs::mode_titles);
    for (const char* title : {"title_cup", "title_anchor", "title_star"}) pairs->add_title(title);
    auto pairs_num = boost::make_shared<TasksListPairs>(TasksListPairs::mode_num);
    for (int i = 0; i < 3; ++i) pairs_num->add_title("title_note");
    auto groups = boost::make_shared<TasksListGroups>();
    KeysHolder metal;
    metal.add("metal");
    KeysHolder heavy;
    heavy.add("heavy");
    // The same keys go into "metal" twice, so the seed has a group added to repeatedly beside one
    // added to once.
    groups->add_to_group("metal", metal);
    groups->add_to_group("metal", metal);
    groups->add_to_group("heavy", heavy);
    const std::pair<unsigned, boost::shared_ptr<TasksList>> kinds[] = {
        {0, titles}, {1, images}, {2, boost::make_shared<TasksListDifferences>(3)}, {3, pairs}, {3, pairs_num}, {4, groups}};
    int n = 0;
    for (const auto& [kind, list] : kinds) {
        list->set_output_group(2);
        list->set_necessary_action({"task_open_chest", "chest"});
        // Asks for the same count as the second byte of the seed, so the replay in the target
        // repeats this choice.
        list->choose_output_group_1(1);
        // The number in the name counts seeds and is not the kind: "kind4" is the second pairs
        // list with first byte 3, and "kind5" is the groups list with first byte 4.
        seeds.add("kind" + std::to_string(n++), std::string(1, char(kind)) + char(1) + bytes_of(*list));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fixture& f = fixture();
    kiln_fuzz::Choices choices(data, size);
    const unsigned kind = choices.byte();
    // Keeps the count within 0 to 7; a byte of 10 asks for 2.
    const unsigned bonus = choices.byte() % 8;
    const auto list = make_list(kind);
    // Takes all bytes after the first two. A refused list ends the run here, before it touches the
    // shared level.
    if (!read_into(*list, choices.rest())) return 0;
    check_round_trip(kind, *list);

    Game& game = f.level.game;
    // Must come before the actions are sent below, or the list would not hear them.
    list->connect_actions(game);
    const TasksList::LevelObjs& objs = game.objs();
    for (const auto& obj : objs) {
        auto* material = dynamic_cast<MaterialObj*>(obj.get());
        if (!material) continue;
        const int index = list->index_of(*material);
        // A negative index passes, as for an object the list doesn't hold. With 4 entries, 3
        // passes and 4 traps.
        if (index >= static_cast<int>(list->size())) __builtin_trap();
        list->is_task_obj(*material);
    }
    // The answers of these queries are dropped; they are called for what they may do to the list
    // or to memory. Hints are asked for again after the bonus choice and after the takes, so each
    // state is walked.
    list->hint_objs(objs);
    list->request_refill();
    list->output_group_0_cur();
    list->choose_output_group_1(bonus);
    list->hint_objs(objs);
    // Every other object is taken: the list hears it as action 9.
    for (std::size_t i = 0; i < objs.size(); i += 2) {
        // Objects of other types are skipped without shifting the step, so the positions tried
        // stay 0, 2, 4 and so on.
        auto* material = dynamic_cast<MaterialObj*>(objs[i].get());
        if (!material) continue;
        GameAction action(action_id::take_obj, boost::make_shared<GameActionTakeObj>(material, false));
        f.level.creator.sender.send(action);
    }
    // The level outlives this run, so what the takes left here must not reach the next input.
    f.level.erased.clear();
    list->put_back(0);
    list->request_refill();
    list->output_group_0_cur();
    list->hint_objs(objs);
    // The first check saw the list as it was read; this one covers the state left by the takes,
    // the put back and the refills.
    check_round_trip(kind, *list);
    return 0;
}

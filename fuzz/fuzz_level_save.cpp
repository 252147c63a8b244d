// A saved level in progress from bytes: read by Game::load onto the bundled
// first level (a reset game whose creator and marking are in place, as init
// with the stream has them), then played by a script
// of updates, clicks, tips, pauses, confirmations and saves. A damaged save
// must end in the stream's failure with the game not started.
//
// Input: u32 length of the save bytes, the save bytes, the script.
#include <boost/make_shared.hpp>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "fuzz/expect_answer.h"
#include "fuzz/fuzz_support.h"
#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/mission.h"
#include "logic/shape.h"
#include "tests/logic/bundled_objects.h"
#include "tests/logic/game_test_support.h"
#include "tovik/stream.h"

namespace {

using namespace tovik::game::logic;

class SaveCreator : public logic_test::ActionCreator {
public:
    SaveCreator() {
        sender.connect(action_id::which_sender, [this](GameAction& action) {
            action.data<GameActionData_GamePacketSender>()->game_packet_sender = &sender;
        });
    }
    boost::shared_ptr<Mission> create_mission() override { return boost::make_shared<Mission>(); }
    ShapeFunc shape_func() override {
        return [](const MaterialObj* obj) {
            return boost::shared_ptr<Shape>(boost::make_shared<logic_test::BoxShape>(obj, 15.0f));
        };
    }
    CursorFunc cursor_func() override {
        return [this] { return cursor; };
    }

    PointF cursor;
};

struct Fixture {
    Fixture() {
        const std::string data = std::string(KILN_TEST_DATA_DIR) + "/../../data/";
        creator.objs = logic_test::bundled_static_objects(data);
        logic_test::add_level1_chest(creator.objs);
        creator.level = data + "logic/levels/level1";
        // The level file and its (automatic) marking are read once; every run
        // starts from a copy, as Game::init would read them.
        Game reader;
        reader.take_creator(creator);
        marking.open(reader, creator.level, true);
    }

    // Game::init with a saved state, over the marking read once.
    void restore(Game& game, tovik::io::IStream& in) {
        game.take_creator(creator);
        game.level_marking() = marking;
        game.load(in);
        game.set_started(true);
    }

    SaveCreator creator;
    LevelMarking marking;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

std::string saved(Game& game) {
    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    game.save(out);
    return buffer.str();
}

void play(Game& game, SaveCreator& creator, kiln_fuzz::Choices& script) {
    for (int step = 0; step < 64 && !script.empty(); ++step) {
        const std::uint8_t op = script.byte();
        switch (op % 7) {
        case 0:
            game.update(static_cast<float>(script.byte()) / 64.0f);
            break;
        case 1:
            creator.cursor = {static_cast<float>(script.byte()) * 5.0f, static_cast<float>(script.byte()) * 3.0f};
            game.on_click();
            break;
        case 2:
            game.use_tip();
            game.add_tip_charge(static_cast<float>(script.byte()) / 128.0f);
            break;
        case 3:
            if (script.byte() & 1) game.pause();
            else game.resume();
            break;
        case 4: {
            GameAction answer(action_id::confirm_take_obj_answer,
                              boost::make_shared<GameActionData_Bool>((script.byte() & 1) != 0));
            creator.sender.send(answer);
            break;
        }
        case 5: {
            // Queries of the won level.
            GameAction clicks(action_id::bonus_good_clicks, boost::make_shared<GameActionData_BonusGoodClicks>());
            creator.sender.send(clicks);
            GameAction tips(action_id::bonus_without_tips, boost::make_shared<GameActionData_BonusWithoutTips>());
            creator.sender.send(tips);
            break;
        }
        default:
            game.scroll(static_cast<float>(static_cast<std::int8_t>(script.byte())) * 8.0f);
            break;
        }
    }
}

// The game restored from the bytes, played by the script, saved again.
void run(const std::string& save, kiln_fuzz::Choices& script) {
    Fixture& f = fixture();
    Game game;
    game.reset();
    std::stringbuf buffer(save);
    tovik::io::IStream in(&buffer);
    try {
        f.restore(game, in);
    } catch (const tovik::io::Failure&) {
        if (game.started() || !game.objs().empty()) {
            std::fprintf(stderr, "a failed restore left the game started or with objects\n");
            std::abort();
        }
        return;
    }
    kiln_fuzz::expect_answer([&] {
        play(game, f.creator, script);
        saved(game);
    });
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    Fixture& f = fixture();
    Game game;
    game.init(f.creator);
    const std::string script("\x00\x10\x01\x30\x40\x02\x80\x01\x50\x60\x04\x01\x05\x00\x20\x03\x00", 17);
    const std::string start = saved(game);
    seeds.add("start", le32(static_cast<std::uint32_t>(start.size())) + start + script);
    kiln_fuzz::Choices choices(reinterpret_cast<const std::uint8_t*>(script.data()), script.size());
    play(game, f.creator, choices);
    const std::string later = saved(game);
    seeds.add("played", le32(static_cast<std::uint32_t>(later.size())) + later + script);
    // A start in each of the level's plays: the save holds the play's kind
    // of necessary objects.
    for (std::size_t i = 0; i < f.marking.play_params().size(); ++i) {
        Game other;
        other.init(f.creator);
        other.set_play_params(f.marking.play_params()[i]);
        other.create_level_objs();
        const std::string play = saved(other);
        seeds.add("play" + std::to_string(i), le32(static_cast<std::uint32_t>(play.size())) + play + script);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fixture& f = fixture();
    f.creator.campaign.keys.clear();
    f.creator.campaign.fouls = 3;
    f.creator.ids.clear();
    kiln_fuzz::Choices choices(data, size);
    const std::uint32_t save_size = choices.u32();
    const std::string rest = choices.rest();
    const std::size_t cut = save_size < rest.size() ? save_size : rest.size();
    const std::string save = rest.substr(0, cut);
    const std::string script = rest.substr(cut);
    kiln_fuzz::Choices steps(reinterpret_cast<const std::uint8_t*>(script.data()), script.size());
    run(save, steps);
    return 0;
}

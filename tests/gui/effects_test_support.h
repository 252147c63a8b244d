// What the tests of the effect renderers share: a play field of their own
// (the effects host) with a real image cache and game-action dispatcher, a
// recording sound player and a player's score in memory; and the skins and
// pictures the effects read.
#pragma once

#include <boost/make_shared.hpp>
#include <limits>
#include <string>
#include <vector>

#include "gui/renderers/effects_host.h"
#include "gui/base/image_cache.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "platform/crt_rand.h"
#include "tests/gui/gui_test_support.h"
#include "tests/logic/game_test_support.h"
#include "logic/contour.h"

namespace effects_test {

using namespace tovik::game;
using namespace tovik::game::gui;

// Gives effect renderers a play field made of plain members: what a renderer asks is answered from
// fields a test can set, and what it reports lands in fields a test can read. Renderers enter the
// list through add_renderer, step moves the clock and walks that list, and actions pass through
// the same sender that packet_sender hands out. The fixture below writes the pictures and the font
// first and then the skins that name them, so its SetUp has to run before a renderer reads the
// skin. Its TearDown empties the list while the skins still stand.
class FakeHost : public EffectsHost {
public:
    void add_renderer(const RendererPtr& renderer) override { renderers.push_back(renderer); }
    ImageCache& image_cache() override { return images; }
    logic::GamePacketSender* packet_sender() override { return &sender; }
    void on_game_action(logic::GameAction& action) override {
        // The id is noted before the action goes out, so actions that a receiver sets off in turn
        // are listed after the one that caused them.
        actions.push_back(action.id());
        sender.send(action);
    }
    PointF mouse_position_f() const override { return mouse; }
    tovik::math::Point2<int> mouse_position() const override { return {int(mouse.x), int(mouse.y)}; }
    Rect visible_field_rect() const override { return field; }
    PointF position_on_field(const logic::Position& position) const override {
        return {position.m_point.x + plane_shift.x, position.m_point.y + plane_shift.y};
    }
    float step_seconds() const override { return 0.01f; }
    float game_time() const override { return time; }
    float tip_charge() const override { return tip; }
    // Only the upper end is held: from the starting 0.5 a charge of 0.7 gives 1, while a negative
    // charge can take the value below 0.
    void add_tip_charge(float charge) override { tip = std::min(1.0f, tip + charge); }
    bool search_pairs_mode() const override { return pairs; }
    boost::shared_ptr<logic::PresentationData> presentation(const std::string&) const override { return presented; }
    logic::CampaignProgressData* campaign_progress() override { return &progress; }
    void add_play_time(float seconds) override { play_time += seconds; }
    bool credits_blocked() const override { return blocked; }
    Area coins_area() const override { return make_area({900, 20}, {960, 20}, {960, 60}, {900, 60}); }
    Rect tip_button_rect() const override { return {40, 680, 120, 740}; }
    void set_no_ghosts(bool none) override { no_ghosts = none; }
    void note_ghost_kick(float at) override { kicks.push_back(at); }
    void play_sound(const std::string& path) override {
        if (record_sounds) sounds.push_back(path);
        else EffectsHost::play_sound(path);
    }

    // The play field's walk over its list, as its drawing does it.
    void step(float dt) {
        // The clock moves first, so a renderer that asks game_time during this walk gets the time
        // at the end of the step.
        time += dt;
        update_renderer_list(renderers, dt);
    }
    // Picks the renderers that are a T or derive from it, in list order. The result shares
    // ownership, so the objects found outlive their removal from the list.
    template <class T>
    std::vector<boost::shared_ptr<T>> all() const {
        std::vector<boost::shared_ptr<T>> found;
        for (const RendererPtr& r : renderers)
            if (auto t = boost::dynamic_pointer_cast<T>(r)) found.push_back(t);
        return found;
    }
    // Whether action 27 finds every effect finished.
    bool effects_finished() {
        // The answer starts as true and travels in the action's data, so it stays true unless a
        // receiver writes false into it; with no receivers the effects count as finished. Going
        // straight to sender keeps the query out of actions.
        auto data = boost::make_shared<logic::GameActionData_Bool>(true);
        logic::GameAction action(logic::action_id::effects_finished, data);
        sender.send(action);
        return data->value;
    }

    ImageCache images;
    boost::shared_ptr<logic::PresentationData> presented;
    logic::GamePacketSender sender;
    RendererList renderers;
    std::vector<int> actions;
    std::vector<std::string> sounds;
    bool record_sounds = true;
    PointF mouse{400, 300};
    PointF plane_shift{0, 0};
    Rect field{0, 0, 1024, 700};
    float time = 0.0f;
    float tip = 0.5f;
    bool pairs = false;
    logic_test::MemoryCampaignData progress;
    float play_time = 0.0f;
    bool blocked = false;
    bool no_ghosts = true;
    std::vector<float> kicks;
};

// The common skin's values of the effects.
inline std::string common_skin_body(const std::string& extra = "") {
    // extra goes in as the last children of the game element; make_effect_skins adds the menu
    // element round the result.
    return "<game visible_pixel_alpha=\"100\">"
           "<PurseRenderer coins_all=\"5\" unfilling_speed=\"0.5\" image_from_cursor_shift=\"10;-40\""
           " purse_num_rows=\"4\"/>"
           "<CoinRenderer speed=\"500\" acceleration=\"300\" animation_time=\"0.5\" coin_num_rows=\"2\">"
           "<stars stars_per_sec=\"20\" speed_abs=\"30\" accel=\"-10\" play_time=\"0.4\""
           " fname=\"data/gui/images/star\" num_rows=\"1\"/>"
           "<explosion star_fname=\"data/gui/images/star\" num_rows=\"1\" play_time=\"0.5\" stars_num=\"12\""
           " star_speed_interval=\"50;100\" star_accel_interval=\"-20;-10\" scaling_speed=\"1\""
           " scaling_accel=\"-4\"/>"
           "</CoinRenderer>"
           "<fairy speed_average=\"200\" num_points=\"4\" animation_time=\"0.5\" animation_num_rows=\"2\""
           " speed_after_click=\"600\"/>"
           "<text_colors><pop_up_score color=\"255;220;60\"/></text_colors>" +
           extra + "</game>";
}

class EffectsFixture : public gui_test::GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        tovik::kiln::app_config().bind_all();
        // A fixed seed gives each test the same run of random numbers, whatever ran before it.
        platform::crt_srand(7);
        for (const char* star : {"take", "moving", "inside", "tip"})
            write_picture(std::string("data/stars/") + star + ".png", 4, 4, 0xFFFFFFFFu);
        write_picture("data/gui/images/star.png", 4, 4, 0xFFFFFF80u);
        write_picture("data/gui/images/coin.png", 8, 16, 0xFFFFD700u);
        write_picture("data/gui/images/purse.png", 16, 64, 0xFF805020u);
        write_picture("data/gui/images/fairy_hint.png", 10, 20, 0xFFA0FFA0u);
        write_picture("data/gui/images/fairy_hint_light.png", 20, 20, 0x80FFFFFFu);
        gui_test::write_block_font(dir.file("fonts/pop.txt"), "1 1 1 1");
        // Passes the member, so a derived fixture that wants no star entries has to set it to
        // false before this SetUp runs. The star PNG files are written either way.
        make_effect_skins(common_skin_body(), star_pictures);
    }
    void TearDown() override {
        host.renderers.clear();
        GuiFixture::TearDown();
    }

    // The parameter hides the member of the same name: a later call with one argument brings the
    // star entries in even when the member is false.
    void make_effect_skins(const std::string& common_body, bool star_pictures = true) {
        make_skins("<game><interface><fouls><ghost_big speed_average=\"100\" num_points=\"4\"/></fouls></interface>"
                   "</game>",
                   "",
                   (star_pictures ? "<Image id=\"effect_take_obj\" path=\"" + dir.file("data/stars/take.png") +
                       "\"/><Image id=\"effect_open_obj__star_moving\" path=\"" + dir.file("data/stars/moving.png") +
                       "\"/><Image id=\"effect_open_obj__star_inside\" path=\"" + dir.file("data/stars/inside.png") +
                       "\"/><Image id=\"effect_tip_star\" path=\"" + dir.file("data/stars/tip.png") + "\"/>"
                                  : std::string()) +
                       "<Font id=\"pop_up_score\" path=\"" + dir.file("fonts/pop.txt") + "\"/>");
        tovik::kiln::skin().load_resources("Init");
        // make_skins has just registered this same path with an empty common skin, so overwriting
        // the file and creating the common skin again is enough to put common_body in force.
        kiln_test::write_file(dir.file("common_skin.xml"), skin_test::xml_file("<menu>" + common_body + "</menu>"));
        tovik::kiln::create_common_skin(resources_loader());
        tovik::game::logic::reset_visible_pixel_threshold();
    }

    // A picture in memory of w x h pixels, opaque inside the box
    // (x0, y0)-(x1, y1), transparent elsewhere.
    static std::shared_ptr<Kiln::MemoryImage> boxed(int w, int h, int x0, int y0, int x1, int y1) {
        auto image = std::make_shared<Kiln::MemoryImage>(nullptr);
        std::vector<std::uint32_t> pixels(std::size_t(w) * std::size_t(h), 0u);
        // x1 and y1 are exclusive: boxed(10, 10, 2, 3, 5, 7) makes 3 x 4 = 12 opaque pixels. The
        // box has to lie inside the picture, since the indices are not clipped.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] = 0xFFFFFFFFu;
        image->set_pixels(pixels.data(), w, h, false);
        return image;
    }

    FakeHost host;
    // Whether the language skin has the star pictures.
    bool star_pictures = true;
};

}  // namespace effects_test

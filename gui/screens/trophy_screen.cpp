/*
 * Runs the trophy room in two modes: the hub, where trophies are bought and the next level is
 * started, and the view, which shows the trophies with a way back. on_enabled builds the renderers
 * from the trophies and on_disabled releases them; in between, on_calculate advances them and the
 * draw handler paints them in depth order. Hovering and buying both use the cursor position stored
 * by on_mouse_move. Bought and free trophies alike go through add_trophy, which charges the
 * player, saves and adds a renderer. Screen changes are queued, so code after such a call still
 * runs in this screen.
 */
#include "gui/screens/trophy_screen.h"

#include <algorithm>

#include <boost/make_shared.hpp>

#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/session.h"
#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/base/campaign_manager_interface.h"
#include "gui/base/effect_action_data.h"
#include "gui/base/game_app_services.h"
#include "gui/base/image_cache.h"
#include "gui/base/tutor_interface.h"
#include "gui/renderers/star_effects.h"
#include "gui/screens/accessors.h"
#include "gui/screens/break_menu.h"
#include "gui/screens/buy_interface.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/records_screens.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "tovik/common_config.h"
#include "tovik/config_value.h"
#include "tovik/exception.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/skin.h"
#include "tovik/kiln/sound.h"
#include "tovik/profiler.h"

namespace tovik::game::gui {

namespace {

kiln::ConfigValueReadOnly<bool> g_room_show_all_trophies("debug/@show_all_trophys", false);
kiln::ConfigValueReadOnly<bool> g_room_buttons_for_all_levels("debug/@buttons_for_all_levels", false);

constexpr const char* room_pictures = "data/gui/trophy/";
constexpr const char* sound_by_cursor = "data/sound/game/TrophyScreen/trophy_by_cursor";
constexpr const char* sound_appear_effect = "data/sound/game/TrophyScreen/trophy_appear_effect";
// A chapter whose background has this name makes on_calculate swap the play button for the done
// button.
constexpr const char* show_button_done = "show_button_done";

std::string room_key(const char* key) { return std::string(TrophyScreen::skin_path) + key; }

// The file name part of a path (after the last slash or backslash).
std::string file_name_part(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The pointer is borrowed: the local reference to the player ends at the return. Callers fetch it
// anew for each use and check it for null, which means there is no player or no progress.
core::CampaignProgressBase* progress_of(ScreenSystem& system) {
    const boost::shared_ptr<core::CampaignPlayer> campaign_player = player(system);
    return campaign_player ? campaign_player->progress().get() : nullptr;
}

}  // namespace

// Gives the index of the first entry deeper than the given depth, or the size if there is none.
// For depths 10, 20, 20, 30 a depth of 20 gives 3 and a depth of 40 gives 4, so the hovered
// picture comes after entries of its own depth.
std::size_t hovered_insert_position(const std::vector<RendererOrderEntry>& sorted, int depth) {
    for (std::size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i].depth > depth) return i;
    return sorted.size();
}

// One flag for the whole program run, shared by all rooms, and returned by reference so that
// on_activated can set it.
bool& TrophyScreen::developer_start_done() {
    static bool done = false;
    return done;
}

// The shop is handed *m_toggle, so m_toggle has to be declared before m_shop in the class: members
// are built in the order of declaration, whatever the order of this list.
TrophyScreen::TrophyScreen(ScreenSystem& system, int mode, bool continue_now)
    : BasicScreen(system, skin_path),
      m_mode(mode),
      m_play(std::make_unique<kiln::ImageTextPushButton>(control(), room_key("/play"))),
      m_done(std::make_unique<kiln::ImageTextPushButton>(control(), room_key("/done"))),
      m_menu(std::make_unique<kiln::ImageTextPushButton>(control(), room_key("/menu"))),
      m_back(std::make_unique<kiln::ImageTextPushButton>(control(), room_key("/back"))),
      m_toggle(std::make_unique<kiln::ImageTextPushButton>(control(), room_key("/show_buy_interface"))),
      m_images(std::make_unique<ImageCache>()),
      m_shop(std::make_unique<BuyInterface>(system, player(system), *m_toggle)),
      m_continue_now(continue_now),
      m_play_sound([](const std::string& path) { kiln::play_sound(path, false); }) {
    m_play->set_on_click([this] { play(); });
    m_done->set_on_click([this] { play(); });
    m_menu->set_on_click([this] { show_menu(); });
    m_back->set_on_click([this] { on_back(); });
    m_toggle->set_on_click([this] { toggle_shop(); });
    SessionControllerBase* controller = session_controller();
    GameAppServices* app = game_app();
    // Without a controller or the app services neither object is made. The tutor then falls back
    // to a plain TutorInterface, so on_calculate can call it without a check. The campaign manager
    // has no such fallback and its absence throws, since the level starts use it unchecked.
    if (controller && app) {
        m_tutor = app->create_tutor(*controller, TutorOwner{nullptr, nullptr, this});
        m_campaign_manager = app->create_campaign_manager(*controller);
    }
    if (!m_tutor) m_tutor = std::make_unique<TutorInterface>();
    if (!m_campaign_manager)
        throw_runtime_error(SourceLocation{"gui/TrophyScreen", __LINE__, "TrophyScreen"},
                            "The trophy room needs the game's campaign manager");
    // Hidden in both modes at first; on_calculate brings it up in the hub.
    m_done->hide();
    const bool is_hub = m_mode == hub;
    m_play->set_visible(is_hub);
    m_menu->set_visible(is_hub);
    m_toggle->set_visible(is_hub);
    m_back->set_visible(!is_hub);
    if (g_room_buttons_for_all_levels.value()) make_level_buttons();
}

TrophyScreen::~TrophyScreen() {
    // The renderers hear the session's actions: they go before the tutor
    // and the panel.
    release_renderers(m_renderers);
    m_level_buttons.clear();
}

// Makes one start button per level that has a game action, labelled with the file name part of the
// game's path. Without a campaign no button is made.
void TrophyScreen::make_level_buttons() {
    const core::CampaignBase* the_campaign = campaign();
    if (!the_campaign) return;
    const math::Dimensions2<int> size = m_play->dimensions();
    // A play button without height (or taller than the screen) still has
    // one row.
    const int rows = size.height > 0 ? std::max(1, 768 / size.height) : 1;
    int n = 0;
    for (const core::LevelId& level_id : the_campaign->level_list()) {
        const core::LevelDescriptor& level = the_campaign->level(level_id);
        const int index = level.game_action_index();
        // A level without a game action is skipped before n grows, so it leaves no hole in the
        // grid.
        if (index < 0) continue;
        const auto* game = level.actions[std::size_t(index)].data_as<core::LevelActionData_Game>();
        auto button = std::make_shared<kiln::ImageTextPushButton>(control(), room_key("/play"));
        std::wstring text;
        const std::string name = game ? file_name_part(game->fname) : std::string();
        // Widens the name char by char without decoding it, which suits plain ASCII names.
        text.assign(name.begin(), name.end());
        button->set_text(text);
        // level_id is captured by value, so the handler does not depend on the loop's reference.
        button->set_on_click([this, level_id] { m_campaign_manager->start_level(level_id); });
        // Fills the grid column by column. A button height of 60 gives 768 / 60 = 12 rows, so
        // button 13 lands in column 1, row 1, at x = width + 200 and y = 60.
        button->set_position({(n / rows) * size.width + 200, (n % rows) * size.height});
        m_level_buttons.push_back(std::move(button));
        ++n;
    }
}

int TrophyScreen::money() const {
    const core::CampaignProgressBase* progress = progress_of(screen_system());
    return progress ? progress->score(1) : 0;
}

void TrophyScreen::on_enabled() {
    ProfileScope scope("TrophyScreen::on_enabled()");
    BasicScreen::on_enabled();
    // The callback goes through the same price check and save as a purchase, and it must run
    // before the owned trophies are read below, or new free ones would be missing from the list.
    m_shop->give_free_trophies([this](const core::Trophy& trophy) { add_trophy(trophy, false); });
    // The free ones are among the player's trophies below: shown once.
    release_renderers(m_renderers);
    const std::vector<core::Trophy> trophies =
        g_room_show_all_trophies.value() ? m_shop->all_trophies() : m_shop->owned_trophies();
    core::Session* current = session_controller() ? session_controller()->session() : nullptr;
    // Without a session the sender is null, and the renderers are still made with it.
    logic::GamePacketSender* sender = current ? &current->action_dispatcher() : nullptr;
    for (const core::Trophy& trophy : trophies) {
        const std::string name = room_pictures + trophy.fname;
        const ImageCache::ImagePtr picture = m_images->image(name, true);
        if (!expect(picture != nullptr, "image")) continue;
        m_renderers.push_back(boost::make_shared<TrophyAppearRenderer>(sender, trophy, TimedRenderers::Entries{},
                                                                      picture, trophy.pos, trophy.depth, 255.0f));
        // The renderer has been handed the picture by now, so the cache entry is dropped at once
        // instead of gathering one for each trophy.
        m_images->forget_image(name);
    }
}

// Releases what on_enabled builds up, pictures and renderers alike; the next on_enabled makes the
// renderers again from the player's trophies.
void TrophyScreen::on_disabled() {
    BasicScreen::on_disabled();
    m_images->clear();
    m_shop->clear_images();
    release_renderers(m_renderers);
}

void TrophyScreen::on_activated() {
    ProfileScope scope("TrophyScreen::on_activated()");
    BasicScreen::on_activated();
    // Puts the cursor outside the room until the next mouse move, so a position from before does
    // not count as hovering or as the place of a purchase.
    m_cursor = {-1, -1};
    if (kiln::debug_cheating.value() && !kiln::debug_start_level_id.value().empty() && !developer_start_done()) {
        // Set before the level starts, so coming back to the room does not start it again.
        developer_start_done() = true;
        m_campaign_manager->start_level(StrDup(kiln::debug_start_level_id.value()));
    }
}

void TrophyScreen::on_mouse_move(int x, int y) { m_cursor = {x, y}; }

// Buying works in the hub alone. The shop looks up the trophy at the last cursor position and
// hands it to add_trophy, here with the appearing effect.
void TrophyScreen::on_select() {
    if (m_mode == hub)
        m_shop->buy_at(m_cursor, [this](const core::Trophy& trophy) { add_trophy(trophy, true); });
}

void TrophyScreen::on_back() { screen_system().queue_pop_screen(); }

// Does nothing without progress or when the score is below the price; a score equal to the price
// is enough. The charge, the trophy and the save come before the picture is looked up, so a
// missing picture costs the display but not the trophy.
void TrophyScreen::add_trophy(const core::Trophy& trophy, bool with_effect) {
    const boost::shared_ptr<core::CampaignPlayer> campaign_player = player(screen_system());
    core::CampaignProgressBase* progress = campaign_player ? campaign_player->progress().get() : nullptr;
    if (!progress || progress->score(1) < trophy.price) return;
    progress->dec_score(trophy.price, core::score_trophy_bought);
    campaign_player->add_trophy(trophy.slot_index, trophy.item_index);
    // The price and the trophy are in one file, written at once.
    save_profiles_of(screen_system());
    const std::string name = room_pictures + trophy.fname;
    const ImageCache::ImagePtr picture = m_images->image(name, true);
    core::Session* current = session_controller() ? session_controller()->session() : nullptr;
    logic::GamePacketSender* sender = current ? &current->action_dispatcher() : nullptr;
    if (expect(picture != nullptr, "image_m")) {
        // A purchase appears with effect and sound; a free trophy gets the same plain renderer
        // that on_enabled makes.
        if (with_effect) {
            m_renderers.push_back(create_trophy_appear_effect(sender, trophy, picture, trophy.pos, trophy.depth));
            m_play_sound(sound_appear_effect);
        } else {
            m_renderers.push_back(boost::make_shared<TrophyAppearRenderer>(
                sender, trophy, TimedRenderers::Entries{}, picture, trophy.pos, trophy.depth, 255.0f));
        }
    }
    m_images->forget_image(name);
    m_shop->forget_icon(trophy);
}

// Starts the first of the open levels. With no progress the list is empty too, so both cases fail
// the expectation and start nothing.
void TrophyScreen::play() {
    core::CampaignProgressBase* progress = progress_of(screen_system());
    const std::vector<core::LevelId> levels = progress ? progress->open_levels() : std::vector<core::LevelId>{};
    if (expect(!levels.empty(), "!levels.empty()")) m_campaign_manager->start_level(levels.front());
}

void TrophyScreen::show_menu() { push_break_menu(*this); }

void TrophyScreen::on_menu_answer(int answer) { on_break_menu_answer(*this, answer); }

// A click while the panel is still appearing hides it again; in the remaining states it shows the
// panel.
void TrophyScreen::toggle_shop() {
    const int state = m_shop->state();
    if (state == BuyInterface::appearing || state == BuyInterface::shown)
        m_shop->hide();
    else
        m_shop->show();
}

void TrophyScreen::on_calculate() {
    ProfileScope scope("TrophyScreen::on_calculate()");
    BasicScreen::on_calculate();
    const float dt = static_cast<float>(screen_system().frame_time()) * 0.001f;
    core::CampaignProgressBase* progress = progress_of(screen_system());
    // A single attempt: the flag is cleared before the conditions are tested, so a missing save is
    // not looked for again at later steps. The level starts only if the player has a current level
    // and the session holds a save of it.
    if (m_continue_now) {
        m_continue_now = false;
        core::Session* current = session_controller() ? session_controller()->session() : nullptr;
        if (progress && current && !progress->level_id_curr().empty() &&
            current->level_save_exists(progress->level_id_curr()))
            m_campaign_manager->start_level(progress->level_id_curr());
    }
    update_renderer_list(m_renderers, dt);
    if (m_mode == hub) m_tutor->update();
    m_shop->update(dt);
    // No open level is left, so the room makes way for the best results. It waits until it is the
    // top screen, so a dialog above it is finished first. m_leaving keeps a further step from
    // queueing the change twice while the pop is still pending.
    if (m_mode == hub && progress && progress->open_levels().empty() && is_top() && !m_leaving) {
        m_leaving = true;
        screen_system().queue_pop_screen();
        if (SessionControllerBase* controller = session_controller())
            screen_system().queue_push_modal_screen(controller->create_best_results_screen());
    }
    if (m_mode == hub && progress) {
        const core::ChapterDescriptor* chapter = progress->current_chapter();
        // Tested at every step, as the current chapter can change while the room exists. The swap
        // is one way: nothing in this function brings the play button back.
        if (chapter && chapter->background == show_button_done) {
            m_play->hide();
            m_done->set_visible(true);
        }
    }
    // The room draws its trophies and panel itself: every step anew.
    control().mark_dirty();
}

// Finds the hovered trophy at draw time, then paints the trophies, the shop panel over them and
// the money last. In view mode there is no hovering, no panel and no money.
void TrophyScreen::on_screen_control_draw(Kiln::Graphics* g) {
    if (!g) return;
    std::optional<core::Trophy> hovered;
    ImageCache::ImagePtr hovered_picture;
    if (m_mode == hub) {
        hovered = m_shop->trophy_at(m_cursor);
        if (hovered) {
            hovered_picture = m_images->image(room_pictures + hovered->fname, true);
            if (core::Session* current = session_controller() ? session_controller()->session() : nullptr) {
                // Sent at every draw while a trophy is under the cursor, unlike the sound below.
                logic::GameAction action(trophy_shown_action, boost::make_shared<GameActionData_Trophy>(*hovered));
                current->action_dispatcher().send(action);
            }
            // m_hover limits the sound to the moment of entering. Moving straight from one trophy
            // to another, with no draw in between that finds none, plays no second sound.
            if (!m_hover) {
                m_hover = true;
                m_play_sound(sound_by_cursor);
            }
        } else {
            m_hover = false;
        }
    }
    draw_renderers(*g, hovered, hovered_picture);
    if (m_mode == hub) {
        m_shop->draw(*g);
        draw_money(*g);
    }
}

// Paints the renderers in sorted order, in groups of equal level and depth. Within a group all
// draw_under calls come before the first draw, so no under part covers a neighbour of the same
// depth.
void TrophyScreen::draw_renderers(Kiln::Graphics& g, const std::optional<core::Trophy>& hovered,
                                  const std::shared_ptr<Kiln::MemoryImage>& hovered_picture) {
    std::vector<RendererOrderEntry> entries;
    for (const RendererPtr& renderer : m_renderers)
        entries.push_back({renderer->level(), renderer->depth(), renderer.get()});
    std::stable_sort(entries.begin(), entries.end(), renderer_order_less);
    // The size plus one stands for nothing to insert: it lies in no group and differs from the
    // size, which means after the last entry.
    const std::size_t insert_at =
        hovered && hovered_picture ? hovered_insert_position(entries, hovered->depth) : entries.size() + 1;
    auto draw_hovered = [&] { g.draw_image(hovered_picture.get(), hovered->pos.x, hovered->pos.y); };
    std::size_t i = 0;
    while (i < entries.size()) {
        std::size_t end = i + 1;
        while (end < entries.size() && entries[end].level == entries[i].level && entries[end].depth == entries[i].depth)
            ++end;
        // The hovered picture goes before the whole group that holds its index. For depths 10, 20,
        // 20, 30 and a hovered depth of 20 the index is 3, so it is painted over both 20s and
        // under the 30.
        if (insert_at >= i && insert_at < end) draw_hovered();
        for (std::size_t k = i; k < end; ++k) entries[k].renderer->draw_under(g);
        for (std::size_t k = i; k < end; ++k) entries[k].renderer->draw(g);
        i = end;
    }
    // Covers a hovered trophy with nothing deeper than it, and also an empty list, where the loop
    // does not run.
    if (insert_at == entries.size()) draw_hovered();
}

void TrophyScreen::draw_money(Kiln::Graphics& g) {
    kiln::Skin& language = kiln::skin();
    const std::string key = room_key("/money");
    Kiln::Font* font = language.font_at(key);
    if (!font) return;
    const math::Point2<int> at = language.position(key);
    // The state is saved and restored so that the font and colour set here do not reach later
    // drawing.
    g.save_state();
    g.set_font(font);
    g.set_color(language.color(key));
    // The skin's position is the top of the text line; adding the ascent moves it to the baseline.
    // At y 20 with an ascent of 15 the string is drawn at 35.
    g.draw_string(language.text(key, {{L"%value%", std::to_wstring(money())}}), at.x, at.y + font->ascent());
    g.restore_state();
}

// In view mode select buys nothing and the back button takes the place of play, menu and the shop
// toggle.
std::shared_ptr<TrophyScreen> create_trophy_view_screen(ScreenSystem& system, bool continue_now) {
    return std::make_shared<TrophyScreen>(system, TrophyScreen::view, continue_now);
}

std::shared_ptr<TrophyScreen> create_trophy_hub_screen(ScreenSystem& system, bool continue_now) {
    return std::make_shared<TrophyScreen>(system, TrophyScreen::hub, continue_now);
}

}  // namespace tovik::game::gui

/*
 * Shows the start-up logos, then runs the main menu between sessions of play. The logo screen is
 * kept in one process-wide slot and hands control on through its completion callback. Each
 * activation of the menu settles who the current player is; each step updates the painter, the
 * strings and the hover state, and drawing layers everything in a fixed order. Pressing play leads
 * through a chain of dialogs whose answers come back as callbacks, each popping its dialog before
 * it goes on, and ends at the campaign map or the trophy hub. Pushes and pops are queued with the
 * screen system, and the session controller supplies the session, the player's data and most
 * dialogs.
 */
#include "gui/screens/menu_screens.h"

#include <boost/make_shared.hpp>

#include "Core/campaign_base.h"
#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/session.h"
#include "framework/app/app_base.h"
#include "framework/app/widget_manager.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/base/image_cache.h"
#include "gui/screens/accessors.h"
#include "gui/screens/brush_effect_editor.h"
#include "gui/screens/developer_exports.h"
#include "gui/screens/campaign_screen.h"
#include "gui/screens/comics_screen.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/gallery_screen.h"
#include "gui/screens/painter.h"
#include "gui/screens/input_controls.h"
#include "gui/screens/string_spot_set.h"
#include "gui/screens/trophy_screen.h"
#include "gui/screens/player_dialogs.h"
#include "gui/screens/records_screens.h"
#include "gui/base/campaign_manager_interface.h"
#include "gui/base/game_app_services.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "tovik/common_config.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/config_value.h"
#include "tovik/exception.h"
#include "tovik/kiln/gui/spot.h"
#include "tovik/kiln/gui/string_spot.h"
#include "tovik/kiln/skin.h"
#include "tovik/xml_reader.h"
#include "tovik/path.h"
#include "tovik/profiler.h"

namespace tovik::game::gui {

// --- Logos ----------------------------------------------------------------------

namespace {

kiln::ConfigValueReadOnly<bool> g_skip_logo("debug/@skip_logo", false);

// The order here is the showing order. The LogoScreen constructor indexes this table up to the
// size of m_logos, which is 3, so the table and the array have to change length together.
constexpr const char* logo_paths[] = {"data//logo//publisher", "data//logo//publisher2", "data//logo//developer"};

// The static local is made on first use and owns the screen until it is reset or the process ends.
// Callers get a reference to the pointer itself, so they can replace or clear it.
std::unique_ptr<LogoScreen>& kept_logo_screen() {
    static std::unique_ptr<LogoScreen> screen;
    return screen;
}

}  // namespace

LogoScreen::LogoScreen(ScreenSystem& system, std::function<void()> on_done)
    : kiln::LogoFaderScreen(system), m_system(system), m_on_done(std::move(on_done)) {
    // The frame time is in milliseconds and the fader takes seconds: a frame time of 10 gives
    // steps of 0.01.
    set_step_seconds(static_cast<float>(system.frame_time()) * 0.001f);
    // Has to be registered before skip() below, which fires it at once. If it came later, a
    // skipped logo screen would never set m_done and so never complete.
    set_finished_callback([this] { m_done = true; });
    kiln::Skin& language = kiln::skin();
    for (std::size_t i = 0; i < m_logos.size(); ++i) {
        // A picture that fails to load leaves a null at its own index and is not added to the
        // fader, so the others keep their places and are shown without a gap.
        m_logos[i] = language.load_image(logo_paths[i], true);
        if (m_logos[i]) add_logo(m_logos[i]);
    }
    // Skipped: the queue empties at once (so that no logo starts fading
    // in) and the finished callback sets m_done.
    if (g_skip_logo.value()) skip();
    system.hide_system_cursor();
}

LogoScreen::~LogoScreen() = default;

// The base step runs first because it may fire the finished callback, so the completion can follow
// in the same step. While another screen is on top the completion waits, and it is tried again at
// each later step.
void LogoScreen::on_calculate() {
    kiln::LogoFaderScreen::on_calculate();
    if (!m_done || m_completed || m_system.top_screen() != this) return;
    // The screen stays until delete_logo_screen: the completion runs once.
    m_completed = true;
    // The pop is queued ahead of the callback so that screens the callback queues come after it;
    // the other way round the pop could hit a new screen instead of this one.
    m_system.queue_pop_screen();
    // A local copy is called because the callback may delete this screen, which would destroy
    // m_on_done while it is still running. For the same reason no member may be used after this
    // call.
    if (const std::function<void()> on_done = m_on_done) on_done();
}

// An earlier logo screen is deleted before the new one is made, so at most one is kept. The screen
// system gets a bare pointer; ownership stays in the kept slot.
void show_logos(ScreenSystem& system, std::function<void()> done) {
    delete_logo_screen();
    kept_logo_screen() = std::make_unique<LogoScreen>(system, std::move(done));
    system.queue_push_screen(kept_logo_screen().get());
}

void delete_logo_screen() { kept_logo_screen().reset(); }

LogoScreen* logo_screen() { return kept_logo_screen().get(); }

// --- Main menu ------------------------------------------------------------------

namespace {

kiln::ConfigValueReadOnly<bool> g_menu_open_single_mode("debug/@open_single_mode", false);

constexpr const char* menu_title_path = "data\\Gui\\Backgrounds\\menu-title";
constexpr const char* menu_bracket_left = "data\\Gui\\Buttons\\main-menu-bracket-left";
constexpr const char* menu_bracket_right = "data\\Gui\\Buttons\\main-menu-bracket-right";
constexpr const char* intro_comics_folder = "data/Gui/Comics/start";
constexpr const char* intro_comics_skin_path = "menu/comics/start";

// The program's version from the product file (empty when it has none).
const std::wstring& menu_product_version() {
    // Read once, at the first call, and kept for the life of the process. A file that does not
    // load, or one without the attribute, leaves the string empty, and that empty result is kept
    // too.
    static const std::wstring version = [] {
        kiln::XmlReader reader;
        std::wstring wide;
        if (reader.load("data/properties.xml") && reader.exists("app/@ProductVersion")) {
            const std::string narrow = reader.get_string("app/@ProductVersion");
            to_wide(narrow.data(), narrow.size(), wide);
        }
        return wide;
    }();
    return version;
}

// Without an image the spot gets size 0 by 0 but still takes its position and scale. A skin entry
// without "scale" means 1.0, the picture's own size.
void place_logo(kiln::ImageSpot& spot, const std::string& key) {
    kiln::Skin& language = kiln::skin();
    Kiln::MemoryImage* image = language.image(key);
    spot.set_image(image);
    spot.set_position(language.position(key));
    spot.set_size({image ? image->width : 0, image ? image->height : 0});
    spot.set_scale(language.real(key, "scale", 1.0f));
}

// Whether the player has completed a level of the campaign.
bool has_won_level(core::CampaignPlayer& campaign_player) {
    // Missing progress, or progress with no campaign set, counts as nothing won. The has_campaign
    // test has to come before campaign() is used, and the search stops at the first completed
    // level.
    core::CampaignProgressBase* progress = campaign_player.progress().get();
    if (!progress || !progress->has_campaign()) return false;
    for (const core::LevelId& level : progress->campaign().level_list())
        if (progress->level_record(level).completed) return true;
    return false;
}

}  // namespace

bool campaign_map_enabled() {
    // A skin without the setting counts as switched off, which sends open_campaign_map to the
    // trophy hub.
    kiln::Skin& common = kiln::common_skin();
    return common.value_exist("menu/campaign", "enable") && common.boolean("menu/campaign", "enable");
}

// Returned by reference so that on_calculate can set it. Being static, it also holds for a menu
// that is made anew, which therefore does not repeat the developer start.
bool& MainMenuScreen::developer_start_done() {
    static bool done = false;
    return done;
}

// The buttons and the painter are built on control(), which the BasicScreen base provides, so the
// base has to be initialised first. The click and key handlers capture this and sit in objects the
// menu owns.
MainMenuScreen::MainMenuScreen(ScreenSystem& system)
    : BasicScreen(system, skin_path),
      m_play(std::make_unique<kiln::ImageTextPushButton>(control(), std::string(skin_path) + "/play")),
      m_options(std::make_unique<kiln::ImageTextPushButton>(control(), std::string(skin_path) + "/options")),
      m_results(std::make_unique<kiln::ImageTextPushButton>(control(), std::string(skin_path) + "/results")),
      m_exit(std::make_unique<kiln::ImageTextPushButton>(control(), std::string(skin_path) + "/exit")),
      m_logoff(std::make_unique<kiln::ImageTextPushButton>(control(), std::string(skin_path) + "/logoff")),
      m_trophy_room(std::make_unique<kiln::ImageTextPushButton>(control(), std::string(skin_path) + "/trophy_room")),
      m_gallery(std::make_unique<kiln::ImageTextPushButton>(control(), std::string(skin_path) + "/gallery")),
      m_welcome(std::make_unique<kiln::OrientedString>()),
      m_publisher(std::make_unique<kiln::ImageSpot>()),
      m_developer(std::make_unique<kiln::ImageSpot>()),
      m_input(std::make_unique<InputControl>()),
      m_images(std::make_unique<ImageCache>()),
      m_painter(std::make_unique<Painter>(control(), Painter::skin_path)),
      m_strings(std::make_unique<StringSpotSet>()) {
    const std::string path = skin_path;
    m_strings->load(path + "/strings");
    m_play->set_on_click([this] { on_play(); });
    m_options->set_on_click([this] { on_options(); });
    m_results->set_on_click([this] { on_results(); });
    m_exit->set_on_click([this] { on_exit(); });
    m_logoff->set_on_click([this] { on_logoff(); });
    m_trophy_room->set_on_click([this] { on_trophy_room(); });
    m_gallery->set_on_click([this] { on_gallery(); });
    kiln::Skin& language = kiln::skin();
    // The font is found in two steps: the skin's "/welcome/font" entry gives an id, and that id is
    // then looked up as a font in the same skin.
    m_welcome->set_font(language.font(language.string(path + "/welcome/font", "id")));
    m_welcome->set_color(language.color(path + "/welcome"));
    m_welcome->set_angle(0.0f);
    place_logo(*m_publisher, path + "/publisher");
    place_logo(*m_developer, path + "/developer");
    m_input->attach_to(control());
    m_input->set_on_key_press([this](int key) { on_key(key); });
    m_painter->init(*this, Painter::skin_path);
}

MainMenuScreen::~MainMenuScreen() = default;

std::unique_ptr<MainMenuScreen> MainMenuScreen::allocate(ScreenSystem& system) {
    return std::make_unique<MainMenuScreen>(system);
}

void MainMenuScreen::on_enabled() {
    ProfileScope scope("MainMenuScreen::on_enabled()");
    BasicScreen::on_enabled();
}

void MainMenuScreen::on_deactivated() {
    BasicScreen::on_deactivated();
    m_painter->on_owner_deactivated();
}

void MainMenuScreen::on_activated() {
    ProfileScope scope("MainMenuScreen::on_activated()");
    BasicScreen::on_activated();
    // Runs before the login test because it may make the last logged player current right away.
    // When it only queues a dialog there is still no profile, so the welcome line is left for a
    // later activation.
    ensure_player();
    core::Session* current = session_controller() ? session_controller()->session() : nullptr;
    const bool logged_in = current && current->has_current_profile();
    // The gallery is asked about its contents only when a profile is current; without one the
    // button is simply disabled.
    m_gallery->set_enabled(logged_in && !gallery_empty());
    if (!logged_in) return;
    update_welcome();
    if (g_menu_open_single_mode.value()) {
        if (const boost::shared_ptr<core::CampaignPlayer> p = player(screen_system())) p->set_single_mode_open(true);
        throw_runtime_error(SourceLocation{"gui/MainMenuScreen", __LINE__, "MainMenuScreen::on_activated"},
                            "NOT IMPLEMENTED");
    }
}

// Needs a session with a current profile, since neither is checked here; on_activated calls it
// only after making sure of both.
void MainMenuScreen::update_welcome() {
    core::Session* current = session_controller()->session();
    std::wstring name;
    const std::string& narrow = current->current_profile()->name();
    to_wide(narrow.data(), narrow.size(), name);
    const std::string key = std::string(skin_path) + "/welcome";
    kiln::Skin& language = kiln::skin();
    m_welcome->set_text(language.text(key, {{L"%name%", name}}));
    // The size has to be taken after the text is set, as it depends on the player's name. The skin
    // point is the middle of the line: with x 400 and a width of 120 the spot starts at 340 and
    // ends at 460.
    const math::Dimensions2<int> size = m_welcome->size();
    m_welcome->BasicSpot::set_size(size);
    const math::Point2<int> anchor = language.position(key);
    m_welcome->set_position({anchor.x - size.width / 2, anchor.y});
}

// Does nothing when a profile is already current, so it can be called repeatedly. Only the
// last-logged case takes effect at once; the two dialog cases just queue a modal screen, and the
// caller has to carry on without a profile.
void MainMenuScreen::ensure_player() {
    SessionControllerBase* controller = session_controller();
    core::Session* current = controller ? controller->session() : nullptr;
    // expect is tested first, so a null session returns before current is dereferenced.
    if (!expect(current != nullptr, "session") || current->has_current_profile()) return;
    core::ProfileList& profiles = current->profiles();
    if (profiles.size() == 0) {
        NewPlayerScreen* dialog = controller->create_new_player_screen(false);
        dialog->set_on_name([this](const std::string& name) { on_new_player_name(name); });
        screen_system().queue_push_modal_screen(dialog);
        return;
    }
    const std::string last = current->last_logged_name();
    // The remembered name may belong to a profile that is no longer in the list; then the player
    // chooses from the players list instead.
    if (!last.empty() && profiles.contains(last)) {
        current->set_current_profile(profiles.find(last));
        return;
    }
    screen_system().queue_push_modal_screen(controller->create_select_player_screen());
}

void MainMenuScreen::on_new_player_name(const std::string& name) {
    // Queued before any check, so the dialog closes even when the name is empty or there is no
    // session. No profile is made then, and the next ensure_player call asks again.
    screen_system().queue_pop_screen();
    SessionControllerBase* controller = session_controller();
    core::Session* current = controller ? controller->session() : nullptr;
    if (!current || name.empty()) return;
    core::ProfileList& profiles = current->profiles();
    profiles.add(boost::make_shared<core::Profile>(name));
    // The profile is looked up by name instead of using the object just made, so when the list
    // already held that name, the listed profile becomes the current one.
    current->set_current_profile(profiles.find(name));
}

void MainMenuScreen::on_calculate() {
    ProfileScope scope("MainMenuScreen::on_calculate()");
    BasicScreen::on_calculate();
    const float dt = static_cast<float>(screen_system().frame_time()) * 0.001f;
    SessionControllerBase* controller = session_controller();
    core::Session* current = controller ? controller->session() : nullptr;
    // The developer start waits for a current profile, which may take several steps while a dialog
    // is open. It resets the campaign and opens the map or hub in its resuming form.
    if (kiln::debug_cheating.value() && !kiln::debug_start_level_id.value().empty() && current &&
        current->has_current_profile() && !developer_start_done()) {
        reset_campaign();
        open_campaign_map(true, false);
        // The push above is only queued and this method runs at every step, so without the flag
        // the next step would wipe the player's folder and open the map again.
        developer_start_done() = true;
    }
    m_painter->update();
    m_strings->update(dt);
    export_items_while_held();
    // The brackets lie outside their button: a change of the hovered one
    // draws the menu again.
    unsigned hovered = 0, bit = 1;
    for (kiln::ImageTextPushButton* button : bracket_buttons()) {
        // Each visible bracket button has one bit, by its place in the list. With all six visible,
        // hovering options gives 2 and moving on to results gives 4; the values differ, so the
        // menu is drawn again. Leaving all buttons gives 0.
        if (button->active()) hovered |= bit;
        bit <<= 1;
    }
    if (hovered != m_hovered) control().mark_dirty();
    m_hovered = hovered;
}

// The order of the calls is the layering, later ones lying on top: the strings go below the base
// screen's drawing, and the painter's canvas below the title, the welcome line, the logos, the
// version and the brackets.
void MainMenuScreen::on_screen_control_draw(Kiln::Graphics* g) {
    ProfileScope scope("MainMenuScreen::on_screen_control_draw");
    if (!g) return;
    m_strings->draw(*g);
    BasicScreen::on_screen_control_draw(g);
    m_painter->draw(*g);
    const ImageCache::ImagePtr title = m_images->image(menu_title_path);
    if (expect(title != nullptr, "title")) g->draw_image(title.get(), 0, 0);
    m_welcome->draw(*g);
    m_publisher->draw(*g);
    m_developer->draw(*g);
    kiln::Skin& common = kiln::common_skin();
    const std::string version_key = std::string(skin_path) + "/version";
    // The version line is left out when the common skin names no font for it or the named font is
    // not found.
    if (Kiln::Font* font = common.value_exist(version_key + "/font", "id") ? common.find_font(common.string(version_key + "/font", "id")) : nullptr) {
        kiln::StringSpot version;
        version.set_font(font);
        version.set_color(common.color(version_key));
        version.set_text(menu_product_version());
        // The spot draws its text 10 pixels in and measures 20 wider.
        const int text_width = version.size().width - 20;
        // Sets the text flush with the right edge of the screen. A measured width of 120 means 100
        // of text; on a screen 1024 wide the spot starts at 914, and with its inset of 10 the text
        // runs from 924 to 1024. The skin gives only the row, its x is not used.
        version.set_position({kiln::screen_lx.value() - text_width - 10, common.position(version_key).y});
        version.BasicSpot::set_size(version.size());
        version.draw(*g);
    }
    const ImageCache::ImagePtr left = m_images->image(menu_bracket_left);
    const ImageCache::ImagePtr right = m_images->image(menu_bracket_right);
    for (kiln::ImageTextPushButton* button : bracket_buttons()) {
        const math::Point2<int> at = button->position();
        const math::Dimensions2<int> size = button->dimensions();
        // Brackets are drawn as a pair or not at all, and only round the hovered button.
        if (left && right && button->active()) {
            // Centres the bracket on the button's height, also when the bracket is taller: a
            // button at y 200 with height 40 and a bracket of 60 give 200 + (40 - 60) / 2 = 190,
            // so it stands out 10 above and below.
            const int y = at.y + (size.height - left->cell_height()) / 2;
            g->draw_image(left.get(), at.x - left->cell_width(), y);
            g->draw_image(right.get(), at.x + size.width, y);
        }
        // Outlines every button in the list, hovered or not, and does not depend on the bracket
        // pictures.
        if (kiln::debug_draw_control_rect.value()) {
            g->set_color(Kiln::Color(255, 255, 255, 255));
            g->draw_rect(at.x, at.y, size.width, size.height);
        }
    }
}

// The order must stay the same from step to step, as on_calculate derives its hover bits from it.
// The log-off button is not in the list, so it gets no brackets. The pointers are borrowed from
// the menu's own members.
std::vector<kiln::ImageTextPushButton*> MainMenuScreen::bracket_buttons() const {
    std::vector<kiln::ImageTextPushButton*> buttons;
    for (kiln::ImageTextPushButton* button :
         {m_play.get(), m_options.get(), m_results.get(), m_exit.get(), m_trophy_room.get(), m_gallery.get()})
        if (button->visible()) buttons.push_back(button);
    return buttons;
}

void MainMenuScreen::on_key(int key) {
    // All other keys, and 'B' without the debug setting, are ignored.
    if (key != 'B' || !kiln::debug_brush_effect_editing.value()) return;
    if (SessionControllerBase* controller = session_controller())
        controller->push_modal_screen(create_brush_effect_editor(screen_system()));
}

void MainMenuScreen::export_items_while_held() {
    if (!kiln::debug_cheating.value()) return;
    // The key table the event pump keeps (the application's widget tree).
    Kiln::AppBase* app = Kiln::gAppBase.load();
    const Kiln::WidgetManager* keys = app ? app->widget_tree() : nullptr;
    if (!keys || !keys->key_held('D')) return;
    core::Session* current = session_controller() ? session_controller()->session() : nullptr;
    if (expect(current != nullptr, "session")) export_items_html(current->objects_data(), current->campaign());
}

void MainMenuScreen::on_results() {
    if (SessionControllerBase* controller = session_controller())
        screen_system().queue_push_modal_screen(controller->create_best_results_screen());
}

// Only queues the players list. The current profile is not touched here, so the player stays
// logged in while the dialog is open.
void MainMenuScreen::on_logoff() {
    if (SessionControllerBase* controller = session_controller())
        screen_system().queue_push_modal_screen(controller->create_select_player_screen());
}

// Screens made by a free function, like this one, are pushed through the controller; those the
// controller creates itself are queued directly with the screen system.
void MainMenuScreen::on_gallery() {
    if (SessionControllerBase* controller = session_controller())
        controller->push_screen(create_gallery_screen(screen_system()));
}

void MainMenuScreen::on_options() {
    SessionControllerBase* controller = session_controller();
    if (!controller) return;
    OptionsScreen* dialog = controller->create_options_screen();
    dialog->set_on_button([this](OptionsScreen::ButtonId id) { on_options_closed(id); });
    screen_system().queue_push_modal_screen(dialog);
}

// Every button just closes the dialog; which one it was makes no difference here.
void MainMenuScreen::on_options_closed(int button) {
    (void)button;
    screen_system().queue_pop_screen();
}

void MainMenuScreen::on_exit() {
    SessionControllerBase* controller = session_controller();
    if (!controller) return;
    ConfirmCloseGameScreen* dialog = controller->create_confirm_close_game_screen();
    // The handler captures nothing, so it does not depend on this menu still existing when the
    // dialog answers. Without application services it does nothing.
    dialog->set_notify([] {
        if (GameAppServices* app = game_app()) app->do_exit();
    });
    screen_system().queue_push_modal_screen(dialog);
}

// Starts the chain that leads into play. With single mode open the game-mode dialog comes next;
// otherwise campaign mode is taken without asking.
void MainMenuScreen::on_play() {
    SessionControllerBase* controller = session_controller();
    core::Session* current = controller ? controller->session() : nullptr;
    if (!expect(current != nullptr, "session")) return;
    if (!current->has_current_profile()) {
        // Play does not go on by itself afterwards, even when the last logged player becomes
        // current at once: the button has to be pressed again.
        ensure_player();
        return;
    }
    const boost::shared_ptr<core::CampaignPlayer> campaign_player = player(screen_system());
    if (!expect(campaign_player != nullptr, "player")) return;
    // Once a level is won (and coins are there to spend) the trophy room is
    // offered beside the map as the way into the campaign.
    if (!campaign_player->single_mode_open() && has_won_level(*campaign_player))
        campaign_player->set_single_mode_open(true);
    if (campaign_player->single_mode_open()) {
        SelectGameModeScreen* dialog = controller->create_select_game_mode_screen();
        dialog->set_on_button([this](SelectGameModeScreen::ButtonId id) { on_game_mode_chosen(true, id); });
        screen_system().queue_push_modal_screen(dialog);
        return;
    }
    // No dialog was opened on this path, so pop_first is false; a pop here would take away the
    // menu itself.
    on_game_mode_chosen(false, SelectGameModeScreen::campaign);
}

void MainMenuScreen::on_game_mode_chosen(bool pop_first, int button) {
    // The pop comes before the choice is looked at, so going back closes the dialog too.
    if (pop_first) screen_system().queue_pop_screen();
    const boost::shared_ptr<core::CampaignPlayer> campaign_player = player(screen_system());
    if (!expect(campaign_player != nullptr, "player")) return;
    if (button == SelectGameModeScreen::campaign) campaign_player->set_game_mode(core::CampaignPlayer::campaign_mode);
    else if (button == SelectGameModeScreen::single) campaign_player->set_game_mode(core::CampaignPlayer::single_mode);
    else if (button == SelectGameModeScreen::back) return;
    core::Session* current = session_controller()->session();
    core::CampaignBase* the_campaign = current->campaign();
    // Progress without a single open level leaves nothing to play, so the campaign starts afresh.
    // A campaign that has no levels at all is not reset, since it would have none to open
    // afterwards either.
    if (campaign_player->progress() && campaign_player->progress()->open_levels().empty() && the_campaign &&
        !the_campaign->level_list().empty())
        reset_campaign();
    // The player is fetched again because the reset above may have changed the progress.
    const boost::shared_ptr<core::CampaignPlayer> now = player(screen_system());
    // Any recorded play time, however small, leads to the continue question instead of the comics.
    // So does a missing player or missing progress.
    if (now && now->progress() && now->progress()->time_total() == 0.0f) {
        show_intro_comics();
        return;
    }
    ContinueSavedGameScreen* dialog = session_controller()->create_continue_saved_game_screen();
    dialog->set_on_button([this](ContinueSavedGameScreen::ButtonId id) { on_continue_answer(id); });
    screen_system().queue_push_modal_screen(dialog);
}

void MainMenuScreen::on_continue_answer(int button) {
    screen_system().queue_pop_screen();
    if (button == ContinueSavedGameScreen::load_saved_game) {
        const boost::shared_ptr<core::CampaignPlayer> campaign_player = player(screen_system());
        core::Session* current = session_controller()->session();
        // Resuming needs a player, progress and a stored state for the current level. If one is
        // missing, the map still opens but does not start the level.
        const bool saved = campaign_player && campaign_player->progress() &&
                           current->level_save_exists(campaign_player->progress()->level_id_curr());
        open_campaign_map(saved, true);
    } else if (button == ContinueSavedGameScreen::start_new_game) {
        reset_campaign();
        show_intro_comics();
    }
}

void MainMenuScreen::start_game() { open_campaign_map(false, false); }

// Opens the room only for viewing: unlike the way through open_campaign_map, it neither reads nor
// changes the game mode.
void MainMenuScreen::on_trophy_room() {
    session_controller()->push_screen(create_trophy_view_screen(screen_system(), false));
}

void MainMenuScreen::reset_campaign() {
    core::Session* current = session_controller()->session();
    // Deletes the player's stored files before the campaign is set again, so set_campaign runs
    // with the old folder already gone. This cannot be undone, and it needs a live session, which
    // is not checked here. Without a player only the folder goes.
    current->remove_player_folder();
    if (const boost::shared_ptr<core::CampaignPlayer> campaign_player = player(screen_system()))
        campaign_player->set_campaign(current->campaign());
}

void MainMenuScreen::show_intro_comics() {
    // The comics call start_game through this menu when they end, so the menu has to outlive the
    // comics screen.
    session_controller()->push_screen(
        create_comics_screen(screen_system(), intro_comics_folder, intro_comics_skin_path, [this] { start_game(); }));
}

void MainMenuScreen::open_campaign_map(bool resume, bool continue_now) {
    // The second way of the game-mode choice leads through the trophy room.
    const boost::shared_ptr<core::CampaignPlayer> campaign_player = player(screen_system());
    // Single mode goes to the hub even when the map is enabled. Without a player this is false,
    // and the map setting alone decides.
    const bool from_room = campaign_player && campaign_player->game_mode() == core::CampaignPlayer::single_mode;
    // Each destination uses just one of the two flags. A saved game loaded in single mode arrives
    // here as true, true: the hub gets continue_now and resume is ignored. In campaign mode with
    // the map enabled it is the reverse.
    if (campaign_map_enabled() && !from_room)
        screen_system().queue_push_screen(session_controller()->create_campaign_screen(resume));
    else
        session_controller()->push_screen(create_trophy_hub_screen(screen_system(), continue_now));
}

// --- The session controller's slots of this file's screens ------------------

MainMenuScreen* SessionControllerBase::create_main_menu_screen() {
    return fill_slot<MainMenuScreen>(main_menu);
}

}  // namespace tovik::game::gui

/*
 * Draws the campaign map and turns clicks on its level buttons into level starts through a
 * campaign manager. The manager's callbacks only set flags: the next on_calculate consumes
 * m_rebuild by remaking the buttons and the background, and on_activated consumes
 * m_start_first_open by starting a level unless one is running. on_calculate also advances the
 * button fades and closes the map when no level is open, while on_screen_control_draw paints
 * everything, buttons included. m_leaving is shared by the two places that close the map by
 * themselves, so that just one of them queues the pop.
 */
#include "gui/screens/campaign_screen.h"

#include <algorithm>

#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/session.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/base/campaign_manager_interface.h"
#include "gui/base/game_app_services.h"
#include "gui/screens/accessors.h"
#include "gui/screens/break_menu.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/records_screens.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "tovik/common_config.h"
#include "tovik/config_value.h"
#include "tovik/exception.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/gui/text_spot.h"
#include "tovik/kiln/skin.h"
#include "tovik/profiler.h"

namespace tovik::game::gui {

namespace {

// Declared for the map; nothing reads them.
kiln::ConfigValueReadOnly<bool> g_map_open_all_levels("debug/@open_all_levels", false);
kiln::ConfigValueReadOnly<bool> g_map_dynamic_shine("campaign_screen/@draw_level_dynamic_shine", false);

constexpr const char* map_playlist = "data/music/campaign.txt";
constexpr const char* map_first_plane = "data\\Gui\\Backgrounds\\campaign-first-plane";
constexpr const char* map_bracket_left = "data\\Gui\\Buttons\\campaign-bracket-left";
constexpr const char* map_bracket_right = "data\\Gui\\Buttons\\campaign-bracket-right";
constexpr const char* level_button_pictures = "data/Gui/Buttons/Levels/";
constexpr const char* level_button_sound = "data/gui/sound/level_button_%state%";

std::shared_ptr<Kiln::MemoryImage> load_level_button_picture(const std::string& path) {
    std::shared_ptr<Kiln::MemoryImage> image = kiln::skin().load_image(path, true);
    if (!image) expect(false, ("Could not find: " + path).c_str());
    return image;
}

// Whether the current level still has an action to run: its manager runs
// it, and the level must not be started a second time.
bool level_running(core::CampaignProgressBase& progress) {
    const core::LevelId& level = progress.level_id_curr();
    if (level.empty()) return false;
    // The index counts through the level's actions: with three of them, 0 to 2 mean running, while
    // 3 (all done) or a negative index means not running.
    const std::int32_t index = progress.level_action_index(level);
    return index >= 0 && static_cast<std::size_t>(index) < progress.campaign().level(level).actions.size();
}

void outline(Kiln::Graphics& g, int x, int y, int width, int height, const Kiln::Color& color) {
    g.save_state();
    g.set_color(color);
    g.draw_rect(x, y, width, height);
    g.restore_state();
}

}  // namespace

// --- LevelButton ----------------------------------------------------------------

LevelButton::LevelButton(kiln::Control& parent, const std::string& skin_path, const std::string& level_button_id)
    : kiln::BasicButton(parent, skin_path), m_level_button_id(level_button_id) {
    set_sound_path(level_button_sound);
    kiln::Skin& language = kiln::skin();
    std::string image;
    if (expect(language.value_exist(skin_path, "image"), "skin().value_exist(skin_path, \"image\")"))
        image = language.string(skin_path, "image");
    m_normal = load_level_button_picture(level_button_pictures + image + "-normal");
    m_normal_active = load_level_button_picture(level_button_pictures + image + "-normal-active");
    // Clickable before its first drawing: the picture's size, else the
    // placeholder's.
    if (m_normal) set_dimensions({m_normal->cell_width(), m_normal->cell_height()});
    else set_dimensions({50, 50});
}

LevelButton::~LevelButton() = default;

// Hover is dropped until the fade has ended. The exact comparison with 255.0f works because update
// clamps to that very value.
void LevelButton::on_selected() {
    if (m_open && m_alpha == 255.0f) kiln::BasicButton::on_selected();
}

// An activation during the fade never reaches the base class. An accepted one needs a redraw,
// because draw picks its picture by active().
void LevelButton::on_activated() {
    if (!m_open || m_alpha != 255.0f) return;
    kiln::BasicButton::on_activated();
    mark_dirty();
}

void LevelButton::on_deselected() {
    if (m_open) kiln::BasicButton::on_deselected();
}

void LevelButton::on_deactivated() {
    if (!m_open) return;
    kiln::BasicButton::on_deactivated();
    mark_dirty();
}

// Only turns the direction of the fade and leaves m_alpha alone, so a button closed at alpha 100
// fades down from 100.
void LevelButton::set_open(bool open) {
    if (m_open == open) return;
    m_open = open;
    mark_dirty();
}

// dt is in seconds, so a full fade takes one second whatever the frame rate: a 16 ms step adds 255
// * 0.016 = 4.08, and the 63rd step reaches the clamp. The clamps also absorb a long step and give
// the exact 0 and 255 that draw and the input handlers compare against.
void LevelButton::update(float dt) {
    m_alpha = m_open ? std::min(255.0f, m_alpha + 255.0f * dt) : std::max(0.0f, m_alpha - 255.0f * dt);
}

void LevelButton::draw(Kiln::Graphics& g) {
    const math::Point2<int> at = position();
    if (kiln::debug_draw_control_rect.value()) {
        const math::Dimensions2<int> size = dimensions();
        outline(g, at.x, at.y, size.width, size.height, Kiln::Color(255, 255, 255, 255));
    }
    const std::shared_ptr<Kiln::MemoryImage>& image = active() ? m_normal_active : m_normal;
    if (m_alpha != 0.0f && image) {
        // The control's size follows the picture being shown, since the normal and the active
        // picture may differ in size.
        set_dimensions({image->cell_width(), image->cell_height()});
        g.save_state();
        g.set_color(Kiln::Color(255, 255, 255, static_cast<int>(m_alpha)));
        g.set_tint_images(true);
        g.draw_image(image.get(), at.x, at.y, Kiln::Rect(0, 0, image->cell_width(), image->cell_height()));
        g.restore_state();
        return;
    }
    if (!m_open) return;
    set_dimensions({50, 50});
    outline(g, at.x, at.y, 50, 50, active() ? Kiln::Color(255, 0, 0, 255) : Kiln::Color(0, 255, 0, 255));
}

// --- CampaignScreen -------------------------------------------------------------

CampaignScreen::CampaignScreen(ScreenSystem& system, bool resume)
    : BasicScreen(system, skin_path),
      m_resume(resume),
      m_back(std::make_unique<kiln::ImageTextPushButton>(control(), std::string(skin_path) + "/back")),
      m_title(std::make_unique<kiln::TextSpot>()),
      m_chosen_level(std::make_unique<kiln::TextSpot>()) {
    SessionControllerBase* controller = session_controller();
    GameAppServices* app = game_app();
    if (controller && app) m_campaign_manager = app->create_campaign_manager(*controller);
    // The other methods and the destructor use m_campaign_manager without a test. Throwing here
    // keeps that valid, because the destructor does not run for an object whose constructor threw.
    if (!m_campaign_manager) throw_runtime_error(SourceLocation{"gui/CampaignScreen", __LINE__, "CampaignScreen"},
                                                 "The campaign map needs the game's campaign manager");
    m_back->set_on_click([this] { on_back_button(); });
    // The callbacks do no more than raise a flag, so the manager's notification returns before any
    // button is rebuilt or another level started.
    m_campaign_manager->set_on_level_finished([this] { m_rebuild = true; });
    m_campaign_manager->set_on_dialog_answer([this] { m_start_first_open = true; });
    if (m_resume) control().hide();
    kiln::Skin& language = kiln::skin();
    const std::string title_key = std::string(skin_path) + "/text_choose_level";
    m_title->set_font(language.font_at(title_key + "/font"));
    m_title->set_color(language.color(title_key));
    m_title->set_text(language.text(title_key));
    m_title->set_position({0, 0});
    m_title->set_size({1024, 768});
    // The box must be fitted to the text before its width is read below. With an anchor x of 512
    // and a text 200 wide, the left edge lands at 512 - 100 = 412.
    m_title->fit_size();
    const math::Point2<int> anchor = language.position(title_key + "/position_center_by_x");
    m_title->set_position({anchor.x - m_title->size().width / 2, anchor.y});
    const std::string chosen_key = std::string(skin_path) + "/choosed_level";
    m_chosen_level->set_font(language.font_at(chosen_key + "/font"));
    m_chosen_level->set_color(language.color(chosen_key));
}

CampaignScreen::~CampaignScreen() {
    // The manager's notifications point here.
    m_campaign_manager->set_on_level_finished(nullptr);
    m_campaign_manager->set_on_dialog_answer(nullptr);
    m_level_buttons.clear();
}

core::CampaignProgressBase* CampaignScreen::progress() {
    const boost::shared_ptr<core::CampaignPlayer> campaign_player = player();
    core::CampaignProgressBase* found = campaign_player ? campaign_player->progress().get() : nullptr;
    // The pop is queued only while the map is on top, and only once. The callers get null in any
    // case and have to return early.
    if (!found && !m_leaving && is_top()) {
        // A profile without campaign progress has nothing to show.
        m_leaving = true;
        screen_system().queue_pop_screen();
    }
    return found;
}

void CampaignScreen::on_activated() {
    ProfileScope scope("CampaignScreen::on_activated()");
    BasicScreen::on_activated();
    if (!m_resume) control().set_visible(true);
    core::CampaignProgressBase* current = progress();
    if (!current) return;
    if (m_resume) {
        // Cleared before the start, so that any later activation takes the normal path and shows
        // the map. The id is copied because starting the level may change the progress it comes
        // from.
        m_resume = false;
        const core::LevelId level_id = current->level_id_curr();
        if (!level_id.empty()) m_campaign_manager->start_level(level_id);
    } else if (current->level_id_curr().empty()) {
        // With no current level the player is back at the map itself, so the buttons are renewed
        // and the map's music is set. Between two actions of a level both are left alone.
        m_rebuild = true;
        if (GameAppServices* app = game_app()) app->set_music_playlist(map_playlist, true);
    }
    // The request is kept until it is served: if no level is open the flag stays set, and
    // on_calculate closes the map instead.
    if (m_start_first_open) {
        if (level_running(*current)) {
            // The answered dialog's level goes on with its next action (the
            // map shows between the two): that level is the start asked for.
            m_start_first_open = false;
        } else {
            const std::vector<core::LevelId> levels = current->open_levels();
            if (expect(!levels.empty(), "!levels.empty()")) {
                m_campaign_manager->start_level(levels.front());
                m_start_first_open = false;
            }
        }
    }
}

void CampaignScreen::on_calculate() {
    ProfileScope scope("CampaignScreen::on_calculate()");
    BasicScreen::on_calculate();
    const float dt = static_cast<float>(screen_system().frame_time()) * 0.001f;
    core::CampaignProgressBase* current = progress();
    if (!current) return;
    if (m_rebuild) {
        // Several notifications since the last step cost a single rebuild. New buttons start at
        // alpha 0, so they all fade in again. The background is fetched along with them because
        // the current chapter may have changed.
        m_rebuild = false;
        rebuild_level_buttons();
        m_background = get_background();
    }
    for (const std::shared_ptr<LevelButton>& button : m_level_buttons) button->update(dt);
    m_chosen_level->set_text(std::wstring());
    // The map draws its buttons itself (their controls draw nothing), so
    // the fades and hover pictures need the whole screen drawn again.
    control().mark_dirty();
    // The is_top test keeps the map in place while a level's screens are above it, and m_leaving
    // stops later steps from queueing the pop and the push again. Without a session controller the
    // map closes and no table follows.
    if (current->open_levels().empty() && is_top() && !m_leaving) {
        m_leaving = true;
        screen_system().queue_pop_screen();
        if (SessionControllerBase* controller = session_controller())
            screen_system().queue_push_modal_screen(controller->create_best_results_screen());
    }
}

void CampaignScreen::on_back() { screen_system().queue_pop_screen(); }

void CampaignScreen::rebuild_level_buttons() {
    core::CampaignProgressBase* current = progress();
    m_level_buttons.clear();
    if (!current) return;
    for (const core::LevelId& level_id : current->open_levels())
        m_level_buttons.push_back(create_level_button(level_id));
}

std::shared_ptr<LevelButton> CampaignScreen::create_level_button(const core::LevelId& level_id) {
    const core::CampaignBase* the_campaign = campaign();
    const std::string button_id = the_campaign ? the_campaign->level(level_id).level_button_id : std::string();
    auto button = std::make_shared<LevelButton>(control(), std::string(skin_path) + "/level-button/" + button_id,
                                                button_id);
    // The id is captured by value: the parameter is a reference that is no longer valid when the
    // click comes.
    button->set_on_click([this, level_id] { on_level_button(level_id); });
    button->set_enabled(true);
    button->set_open(true);
    return button;
}

void CampaignScreen::on_level_button(const core::LevelId& level_id) {
    const boost::shared_ptr<core::CampaignPlayer> campaign_player = player();
    if (campaign_player && campaign_player->game_mode() == core::CampaignPlayer::campaign_mode)
        m_campaign_manager->start_level(level_id);
}

void CampaignScreen::on_back_button() { push_break_menu(*this); }

void CampaignScreen::on_game_break_button(int button) { on_break_menu_answer(*this, button); }

std::shared_ptr<Kiln::MemoryImage> CampaignScreen::get_background() {
    ProfileScope scope("CampaignScreen::get_background()");
    const boost::shared_ptr<core::CampaignPlayer> campaign_player = player();
    // Goes through the player rather than progress(), so asking for the background never makes the
    // map leave.
    core::CampaignProgressBase* current = campaign_player ? campaign_player->progress().get() : nullptr;
    const core::ChapterDescriptor* chapter = current ? current->current_chapter() : nullptr;
    if (!chapter) return nullptr;
    // Trailing separators are stripped so that one slash joins the parts: "data/" and "data" both
    // give "data/Gui/backgrounds/" plus the chapter's background.
    std::string root = kiln::data_root();
    while (!root.empty() && (root.back() == '/' || root.back() == '\\')) root.pop_back();
    return kiln::skin().load_image(root + "/Gui/backgrounds/" + chapter->background, true);
}

void CampaignScreen::on_screen_control_draw(Kiln::Graphics* g) {
    // The static is shared by all maps, so the profile report is written at the first draw of the
    // whole run, even if g is null.
    static bool report_written = false;
    if (!report_written) {
        report_written = true;
        write_profile_report(0.0f);
    }
    if (!g) return;
    // Later drawing covers earlier, so the order matters: the first plane lies over the level
    // buttons, and the title over both.
    if (m_background) g->draw_image(m_background.get(), 0, 0);
    for (const std::shared_ptr<LevelButton>& button : m_level_buttons) button->draw(*g);
    kiln::Skin& language = kiln::skin();
    if (const std::shared_ptr<Kiln::MemoryImage> plane = language.load_image(map_first_plane)) {
        g->save_state();
        g->set_color(Kiln::Color(255, 255, 255, 255));
        g->set_tint_images(true);
        // The plane stands on the bottom edge: on a screen 768 high, a plane 200 high gets y =
        // 568.
        g->draw_image(plane.get(), 0, kiln::screen_ly.value() - plane->cell_height(),
                      Kiln::Rect(0, 0, plane->get_width(), plane->get_height()));
        g->restore_state();
    }
    m_title->draw(*g);
    m_chosen_level->draw(*g);
    const math::Point2<int> at = m_back->position();
    const math::Dimensions2<int> size = m_back->dimensions();
    if (m_back->active()) {
        const std::shared_ptr<Kiln::MemoryImage> left = language.load_image(map_bracket_left);
        const std::shared_ptr<Kiln::MemoryImage> right = language.load_image(map_bracket_right);
        if (left && right) {
            // Both brackets use the y worked out from the left one, so they line up only if their
            // heights match. For a button at x 100, 80 wide and 40 high, with brackets 20 wide and
            // 60 high, they go to x 80 and x 180, starting 10 above the button.
            const int y = at.y + (size.height - left->cell_height()) / 2;
            g->draw_image(left.get(), at.x - left->cell_width(), y);
            g->draw_image(right.get(), at.x + size.width, y);
        }
    }
    if (kiln::debug_draw_control_rect.value()) outline(*g, at.x, at.y, size.width, size.height, Kiln::Color(255, 255, 255, 255));
}

// --- The session controller's slots of this file's screens ------------------

CampaignScreen* SessionControllerBase::create_campaign_screen(bool resume) {
    return fill_slot<CampaignScreen>(campaign, resume);
}

}  // namespace tovik::game::gui

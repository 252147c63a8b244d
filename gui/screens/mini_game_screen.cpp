/*
 * Runs one mini-game inside a screen and carries its outcome back to the caller. The constructor
 * of Impl_ wires input, tutor and pictures; only afterwards does the game itself arrive, built by
 * create_game from the XML file or handed in ready made. From then on on_calculate drives
 * Impl_::step, which settles pausing, advances the game, looks for completion, then moves the
 * shifter's bar, the cursor and the tutor. Completion goes through complete() to a dialog, whose
 * confirmation pops both screens and runs the caller's callback. Input handlers, step and drawing
 * use m_game unchecked, so it must be set before they run.
 */
#include "gui/screens/mini_game_screen.h"

#include <algorithm>

#include "Core/campaign_base.h"
#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/session.h"
#include "gui/base/cursor_manager.h"
#include "gui/base/game_app_services.h"
#include "gui/base/play_field_helpers.h"
#include "gui/base/tutor_interface.h"
#include "gui/screens/accessors.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/input_controls.h"
#include "gui/screens/level_complete_screen.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "gears/gears.h"
#include "gears/gears_settings.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "logic/mission.h"
#include "pipe/pipe_connection.h"
#include "pipe/pipe_settings.h"
#include "shifter/accelerated_motion.h"
#include "shifter/shifter.h"
#include "puzzle/puzzle.h"
#include "puzzle/puzzle_settings.h"
#include "tovik/common_config.h"
#include "tovik/exception.h"
#include "framework/graphics/graphics.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/spot.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/skin.h"
#include "tovik/kiln/sound.h"
#include "tovik/profiler.h"
#include "tovik/xml_reader.h"

namespace tovik::game::gui {

namespace {

constexpr const char* close_button_key = "menu/game/interface/close_dyn_obj";
constexpr const char* frame_image = "data//gui//backgrounds//dyn_obj_frame";
constexpr const char* complete_sound = "data//sound//game//mini_game_complete";
constexpr const char* progress_image = "data\\Gui\\MiniGames\\progress";
constexpr const char* progress_patch_image = "data\\Gui\\MiniGames\\progress_patch";
constexpr int pause_key = 32;
// The game's cursor request while a piece is dragged.
constexpr std::uint32_t dragging_request = 2;
constexpr int complete_key = 67;  // "C"
// The gears' developer keys.
constexpr int edit_mode_key = 69;    // "E"
constexpr int play_mode_key = 80;    // "P"
constexpr int outlines_key = 71;     // "G"
constexpr int save_points_key = 83;  // "S"
constexpr const char* gears_points_file = "gears_points.xml";

// The caller passes its own line and function, so the error names the place that asked for the
// file rather than this helper.
[[noreturn]] void could_not_load(int line, const char* function, const std::string& path) {
    throw_runtime_error(SourceLocation{"gui/MiniGameScreen", line, function}, "Could not load: " + path);
}

// A file the reader could not read to its end (cut short, broken) is one
// that could not be loaded, not a file of games without settings.
void load_mini_games(kiln::XmlReader& reader, int line, const char* function) {
    const std::string path = mini_games_file();
    if (!reader.load(path) || !reader.read_whole()) could_not_load(line, function, path);
}

}  // namespace

std::string mini_games_file() { return core::levels_folder() + "/mini_games.xml"; }

// m_game is still null when the constructor ends; create_game() or the second MiniGameScreen
// constructor fills it right after. The handlers set in the constructor capture this, so they may
// run only once the game is there and while this object lives.
struct MiniGameScreen::Impl_ {
    // The BasicScreen part of the screen is already built at this point, so its control, key and
    // size can be used. Without a session controller m_session is null, and actions and play time
    // are then dropped.
    Impl_(MiniGameScreen& screen, const std::string& type)
        : m_screen(screen),
          m_session(screen.session_controller() ? screen.session_controller()->session() : nullptr),
          m_close_button(screen.control(), close_button_key),
          m_type(type) {
        m_input.attach_to(screen.control());
        m_input.set_on_key_press([this](int key) { on_key(key); });
        m_input.set_on_select_press([this] {
            // The flag follows the button itself, even over a finished game, since dragging()
            // reads it to hold the tutor back. Only the call into the game depends on completion.
            m_select_held = true;
            if (!game_complete()) {
                const math::Point2<int> at = cursor_position();
                m_game->on_select_press(at.x, at.y);
            }
        });
        m_input.set_on_select_release([this] {
            m_select_held = false;
            if (!game_complete()) m_game->on_select_release();
        });
        m_input.set_on_context_press([this] {
            if (!game_complete()) m_game->on_context_press();
        });
        m_input.set_on_context_release([this] {
            if (!game_complete()) m_game->on_context_release();
        });
        m_tutor = make_tutor();

        kiln::Skin& skin = kiln::skin();
        // The background is optional: with no value in the skin m_background stays null and the
        // draw skips it.
        const std::string background = skin.value_exist(screen.key(), "background") ? skin.string(screen.key(), "background") : std::string();
        if (!background.empty()) m_background = skin.load_image(background, true);
        m_frame = skin.load_image(frame_image, true);

        m_close_button.set_on_click([this] { m_screen.close(); });
        const math::Point2<int> offset = skin.offset(close_button_key);
        // The place is measured from the right edge: a screen 800 wide, a button 40 wide and an
        // offset of 10 give x = 750.
        m_close_button.set_position({screen.size().width - m_close_button.dimensions().width - offset.x, offset.y});
        m_complete_text_key = m_type == "puzzle" ? "menu/ObjectComplete" : "menu/LockOpen";
    }

    // The tutor goes first: it gives the pauses it still holds back to the
    // game, which must still be there.
    ~Impl_() { m_tutor.reset(); }

    // Builds the game of the type from the file's element at `id`.
    void create_game(const std::string& id) {
        const char* function = "tovik::game::gui::MiniGameScreen::Impl_::Impl_";
        kiln::XmlReader reader;
        load_mini_games(reader, __LINE__, function);
        // This and the notification lambdas below hold the bare Impl_ pointer, so the game that
        // gets them through its settings must not outlive this object.
        auto cursor = [this] { return cursor_position(); };
        std::shared_ptr<kiln::MiniGameSettingsBase> settings;
        if (m_type == "gears") {
            auto gears_settings =
                std::make_shared<gears::GearsSettings>(reader, id, cursor, [this] { send_action(19); });
            // Set while the pointer still has its gears type; after the move below only the base
            // type is at hand.
            gears_settings->file_path = mini_games_file();
            settings = std::move(gears_settings);
            m_game = std::make_unique<gears::Gears>();
        } else if (m_type == "puzzle") {
            settings = std::make_shared<puzzle::PuzzleSettings>(reader, id, cursor, [this] { send_action(20); });
            m_game = std::make_unique<puzzle::Puzzle>();
        } else if (m_type == "pipe") {
            settings = std::make_shared<pipe::PipeSettings>(reader, id, cursor, [this] { send_action(21); });
            m_game = std::make_unique<pipe::PipeConnection>();
        } else if (m_type == "shifter") {
            settings = std::make_shared<shifter::ShifterSettings>(reader, id, cursor, [this] { send_action(22); });
            m_game = std::make_unique<shifter::Shifter>();
        } else {
            // An unknown type ends here, before m_game is touched, so no half-built game is left
            // behind.
            throw_runtime_error(SourceLocation{"gui/MiniGameScreen", __LINE__, function},
                                "Incorrect mini-game type: " + m_type);
        }
        // The settings go in before create(), which builds the game from them.
        m_game->set_settings(std::move(settings));
        m_game->create();
        if (m_type == "shifter") start_progress();
    }

    // The shifter's bar: the image slides in from the left toward
    // consumed / num_consume_for_complete.
    void start_progress() {
        kiln::Skin& skin = kiln::skin();
        const std::string key = m_screen.key() + "/progress";
        // The bar's place comes from the common skin, while its speeds below are read from the
        // other one, under the same key.
        m_progress_pos = kiln::common_skin().position(key);
        m_progress_image = skin.load_image(progress_image, true);
        m_progress_patch = skin.load_image(progress_patch_image, true);
        // The spot is given a bare pointer, so m_progress_image has to keep the picture alive as
        // long as the spot is drawn.
        m_progress_spot.set_image(m_progress_image.get());
        // The spot takes the picture's own size because step_shifter() uses its width as the
        // length of the slide.
        m_progress_spot.set_size(m_progress_spot.image_size());
        m_progress_spot.set_position(m_progress_pos);
        m_progress = 0.0f;
        m_progress_motion.start(0.0f, skin.real(key, "speed_max"), skin.real(key, "accel"),
                                skin.real(key, "back_accel_path"));
    }

    // Null for the other types, and also when a game handed in under the type "shifter" is of
    // another class, so callers test the result.
    shifter::Shifter* shifter_game() const {
        return m_type == "shifter" ? dynamic_cast<shifter::Shifter*>(m_game.get()) : nullptr;
    }

    // The shuffle notice and the bar, once a step.
    void step_shifter(float dt) {
        shifter::Shifter* game = shifter_game();
        if (!game) return;
        // Pausing after the push closes this branch until the game resumes, so a single need to
        // shuffle does not push a notice every step. The notice waits until this screen is on top,
        // and without a controller none is pushed and the game runs on.
        if (!m_game->paused() && game->need_shuffle() && on_top()) {
            if (SessionControllerBase* controller = m_screen.session_controller()) {
                auto notice = std::make_shared<ShifterNeedShuffleScreen>(m_screen.screen_system());
                notice->set_notify([this] { shuffle_and_resume(); });
                controller->push_modal_screen(notice);
                m_game->pause();
            }
        }
        const unsigned need = game->shifter_settings().num_consume_for_complete;
        // A need of 0 counts as a full bar and avoids the division. Otherwise 15 consumed of 60
        // give 0.25, and anything beyond the need stays at 1.
        const float target = need == 0 ? 1.0f : std::min(1.0f, float(game->consumed()) / float(need));
        // The bar chases the target under its own motion, so m_progress may lag behind the true
        // share for a number of steps.
        m_progress = m_progress_motion.step(dt, m_progress, target);
        const int width = m_progress_spot.size().width;
        // At 0 the picture lies a whole width to the left of its place, at 1 exactly on it. With a
        // width of 400, a place of x = 50 and a progress of 0.25 it is shifted by 300, to x =
        // -250.
        m_progress_spot.set_position({m_progress_pos.x - int((1.0f - m_progress) * float(width)), m_progress_pos.y});
    }

    // The shuffle comes before the resume: a running game that still needed one would make
    // step_shifter() push the notice again.
    void shuffle_and_resume() {
        if (shifter::Shifter* game = shifter_game()) game->shuffle();
        resume_game();
    }

    void draw_progress(Kiln::Graphics& g) {
        // Progress is exactly 0 until the bar first moves, and stays 0 for the other game types,
        // so this test also keeps them from drawing a bar. The patch is drawn after the bar and
        // therefore lies over it.
        if (m_progress == 0.0f) return;
        m_progress_spot.draw(g);
        if (m_progress_patch) g.draw_image(m_progress_patch.get(), 0, 0);
    }

    // The result is never null: without an app, a controller or a tutor made by the app, a plain
    // TutorInterface is returned, so step() can call update() without a test.
    std::unique_ptr<TutorInterface> make_tutor() {
        GameAppServices* app = m_screen.screen_system().app();
        SessionControllerBase* controller = m_screen.session_controller();
        if (!app || !controller) return std::make_unique<TutorInterface>();
        std::unique_ptr<TutorInterface> tutor = app->create_tutor(*controller, TutorOwner{nullptr, &m_screen, nullptr});
        return tutor ? std::move(tutor) : std::make_unique<TutorInterface>();
    }

    bool game_complete() const { return m_game->is_complete(); }
    bool on_top() const { return m_screen.screen_system().top_screen() == &m_screen; }

    // Turns the system's mouse position into the game's coordinates: a mouse at (500, 300) over a
    // control at (100, 50) gives (400, 250).
    math::Point2<int> cursor_position() const {
        const math::Point2<int> mouse = m_screen.screen_system().mouse_position();
        const math::Point2<int> origin = m_screen.control().position();
        return {mouse.x - origin.x, mouse.y - origin.y};
    }

    // Without a session the action is dropped silently and the game can still be played.
    void send_action(int id) {
        if (!m_session) return;
        logic::GameAction action(id);
        m_session->action_dispatcher().send(action);
    }

    void on_key(int key) {
        if (key == pause_key) {
            // A finished or already paused game ignores the key, so pressing it again neither
            // resumes the game nor stacks a second notice.
            if (!game_complete() && !m_game->paused()) {
                m_game->pause();
                show_pause();
            }
        } else if (kiln::config_plain_value(kiln::debug_cheating)) {
            // The completion key works for every game type; the remaining keys need a game that
            // really is a Gears object, or they do nothing.
            if (key == complete_key) {
                m_screen.complete();
            } else if (auto* gears = m_type == "gears" ? dynamic_cast<gears::Gears*>(m_game.get()) : nullptr) {
                if (key == edit_mode_key) gears->set_mode(1);
                if (key == play_mode_key) gears->set_mode(0);
                if (key == outlines_key) gears->toggle_outlines();
                if (key == save_points_key) gears->save_points(gears_points_file);
            }
        }
    }

    void show_pause() {
        SessionControllerBase* controller = m_screen.session_controller();
        // Without a controller there is no notice to resume the game from, but step() resumes it
        // as soon as the application is active and this screen is on top.
        if (!controller) return;
        GamePauseScreen* pause = controller->create_game_pause_screen();
        pause->set_notify([this] { resume_game(); });
        m_screen.screen_system().queue_push_modal_screen(pause);
    }

    void resume_game() {
        // Both the notices and step() may resume the game, so whichever comes second must find
        // nothing to do.
        if (m_game->paused()) m_game->resume();
    }

    void step() {
        // Pausing is settled before the game is advanced, and a game already complete is left out
        // of it, since covering it with the completion dialog needs no pause.
        const bool complete = game_complete();
        if (!complete) {
            if (m_screen.screen_system().is_app_active()) {
                // While the application is active the pause simply follows the screen stack:
                // covered means paused, on top means running. A pause notice therefore keeps the
                // game paused for as long as it covers this screen.
                if (!on_top() && !m_game->paused()) m_game->pause();
                if (on_top() && m_game->paused()) m_game->resume();
            } else if (!m_game->paused()) {
                // The test for a pause above lets this run once per absence. A game already paused
                // under another screen gets no extra notice.
                m_game->pause();
                show_pause();
            }
        }
        // The frame time is in milliseconds and the games count in seconds: 16 becomes 0.016.
        const float dt = float(m_screen.screen_system().frame_time()) * 0.001f;
        // This is called for a paused game too, so holding still during a pause is left to the
        // game itself.
        m_game->calculate(dt);
        add_play_time(dt);
        // Once the dialog covers this screen on_top() is false, which stops a second completion.
        // The shifter also waits for its bar, and as the bar moves only below, the value tested is
        // the one from the step before. The comparison is exact, so the motion has to land on 1.0
        // itself.
        if (m_game->is_complete() && !kiln::config_plain_value(logic::debug_disable_auto_mission_complete) && on_top() &&
            (m_type != "shifter" || m_progress == 1.0f))
            m_screen.complete();
        step_shifter(dt);
        // A press that another screen took the release of is over.
        if (!on_top()) m_select_held = false;
        // Completion is asked for again because calculate() may just have finished the game; the
        // value taken at the top would be out of date.
        if (!m_game->is_complete()) {
            update_cursor();
            if (!m_game->paused() && !dragging()) m_tutor->update();
        }
    }

    // The player holds the button down or drags a piece: no lesson may
    // cover the game then.
    bool dragging() const { return m_select_held || m_game->result() == dragging_request; }

    void add_play_time(float dt) {
        if (!m_session) return;
        // The player is looked up anew each step, so a missing player or one without progress
        // merely goes uncounted.
        const auto current = player(m_screen.screen_system());
        if (current && current->progress()) current->progress()->add_time(dt);
    }

    void update_cursor() {
        const int request = int(m_game->result());
        // The cursor manager is called only on a change. m_last_cursor starts at -1, so a first
        // request of 0 is still passed on.
        if (request == m_last_cursor) return;
        m_last_cursor = request;
        // Request 3 has its own cursor in the puzzle; every other case goes through the common
        // mapping.
        const int kind = m_type == "puzzle" && request == 3 ? 6 : cursor_kind_of(request);
        m_screen.screen_system().cursor_manager().set_cursor(kind);
    }

    void on_complete_confirmed() {
        // The first pop is for the dialog on top, the second for this screen under it.
        m_screen.screen_system().queue_pop_screen();
        m_screen.screen_system().queue_pop_screen();
        // The callback is copied before the call, so one that sets a new m_on_complete does not
        // destroy the function being run. An empty callback is skipped.
        if (const auto done = m_on_complete) done();
    }

    MiniGameScreen& m_screen;
    core::Session* m_session;
    kiln::SkinImagePtr m_background;
    kiln::SkinImagePtr m_frame;
    kiln::SkinImagePtr m_progress_image;
    kiln::SkinImagePtr m_progress_patch;
    kiln::ImageSpot m_progress_spot;
    float m_progress = 0.0f;
    shifter::AcceleratedMotion m_progress_motion;
    math::Point2<int> m_progress_pos{0, 0};
    kiln::ImageTextPushButton m_close_button;
    std::string m_complete_text_key;
    std::string m_type;
    std::function<void()> m_on_complete;
    std::function<void()> m_on_close;
    std::function<void()> m_on_removed;
    InputControl m_input;
    bool m_select_held = false;
    int m_last_cursor = -1;
    std::unique_ptr<TutorInterface> m_tutor;
    // Kept here only without a session controller (which keeps it).
    std::shared_ptr<MiniGameCompleteScreen> m_complete_dialog;
    // Last: destroyed first.
    std::unique_ptr<kiln::MiniGameBase> m_game;
};

MiniGameScreen::MiniGameScreen(ScreenSystem& system, const std::string& skin_path, const std::string& type,
                               const std::string& id)
    : BasicScreen(system, skin_path), m_impl(std::make_unique<Impl_>(*this, type)) {
    // Runs in the body, once m_impl is in place. If it throws, the finished base and m_impl are
    // still cleaned up by the language, although the destructor of this class does not run.
    m_impl->create_game(id);
}

// Neither set_settings() nor create() is called here. The type word still matters: it picks the
// completion text, the puzzle's cursor and the shifter's handling, so it has to match the game.
MiniGameScreen::MiniGameScreen(ScreenSystem& system, const std::string& skin_path, const std::string& type,
                               std::unique_ptr<kiln::MiniGameBase> game)
    : BasicScreen(system, skin_path), m_impl(std::make_unique<Impl_>(*this, type)) {
    if (!game)
        throw_runtime_error(SourceLocation{"gui/MiniGameScreen", __LINE__, "tovik::game::gui::MiniGameScreen"},
                            "Incorrect mini-game type: " + type);
    m_impl->m_game = std::move(game);
}

// Defined here because the unique_ptr can delete Impl_ only where that type is complete.
MiniGameScreen::~MiniGameScreen() = default;

void MiniGameScreen::on_activated() { kiln::BasicScreen::on_activated(); }

void MiniGameScreen::on_calculate() {
    ProfileScope scope("MiniGameScreen::on_calculate()");
    BasicScreen::on_calculate();
    m_impl->step();
}

void MiniGameScreen::on_removed() {
    BasicScreen::on_removed();
    // The copy keeps the function alive while it runs, and no member is touched after it, so the
    // callback may even let go of the last owner of this screen.
    if (const auto removed = m_impl->m_on_removed) removed();
}

void MiniGameScreen::on_screen_control_draw(Kiln::Graphics* g) {
    ProfileScope scope("MiniGameScreen::on_screen_control_draw()");
    // Drawn from back to front: the background, the game, the shifter's bar, and last the frame,
    // which covers the edges of the others.
    if (!g) return;
    if (m_impl->m_background) g->draw_image(m_impl->m_background.get(), 0, 0);
    m_impl->m_game->draw(*g);
    m_impl->draw_progress(*g);
    if (m_impl->m_frame) draw_frame_by_corners(*g, m_impl->m_frame.get(), 0, 0, size().width, size().height);
}

void MiniGameScreen::set_on_complete(std::function<void()> callback) { m_impl->m_on_complete = std::move(callback); }
void MiniGameScreen::set_on_close(std::function<void()> callback) { m_impl->m_on_close = std::move(callback); }
void MiniGameScreen::set_on_removed(std::function<void()> callback) { m_impl->m_on_removed = std::move(callback); }

// The screen keeps ownership, so the pointer is good only while the screen lives.
kiln::MiniGameBase* MiniGameScreen::mini_game() const { return m_impl->m_game.get(); }
const std::string& MiniGameScreen::mini_game_type() const { return m_impl->m_type; }
kiln::ImageTextPushButton& MiniGameScreen::close_button() const { return m_impl->m_close_button; }
math::Point2<int> MiniGameScreen::cursor_position() const { return m_impl->cursor_position(); }
const std::string& MiniGameScreen::complete_text_key() const { return m_impl->m_complete_text_key; }

// Reached from step() and from the cheat key. The dialog's callback holds the bare Impl_ pointer,
// so this screen must still exist when the player confirms; the double pop there relies on the
// dialog lying directly on top of it.
void MiniGameScreen::complete() {
    m_impl->send_action(logic::action_id::mini_game_complete);
    auto dialog = std::make_shared<MiniGameCompleteScreen>(screen_system(),
                                                           [impl = m_impl.get()] { impl->on_complete_confirmed(); });
    dialog->load_texts(m_impl->m_complete_text_key);
    if (SessionControllerBase* controller = session_controller()) {
        controller->push_modal_screen(dialog);
    } else {
        // The queue is given only a bare pointer, so this member has to keep the dialog alive.
        m_impl->m_complete_dialog = dialog;
        screen_system().queue_push_modal_screen(dialog.get());
    }
    kiln::play_sound(complete_sound, false);
}

void MiniGameScreen::close() {
    // The callback runs before the pop is queued, while this screen is still in the stack.
    if (const auto closed = m_impl->m_on_close) closed();
    screen_system().queue_pop_screen();
}

// The file is read here for the skin name alone, because the base class needs the skin path at
// construction; the constructor then reads it again for the settings. A screen_skin_name of
// "gears" gives "menu/gears".
std::shared_ptr<MiniGameScreen> create_minigame_screen(ScreenSystem& system, const std::string& type,
                                                       const std::string& id) {
    kiln::XmlReader reader;
    load_mini_games(reader, __LINE__, "tovik::game::gui::create_minigame_screen");
    const std::string skin_path = "menu/" + reader.get_string(id + "/@screen_skin_name");
    return std::make_shared<MiniGameScreen>(system, skin_path, type, id);
}

// Only exceptions derived from std::exception are turned into a null result. Without an app the
// player gets no notice, so the caller must test for null in either case.
std::shared_ptr<MiniGameScreen> create_minigame_screen_or_tell(ScreenSystem& system, const std::string& type,
                                                               const std::string& id) {
    try {
        return create_minigame_screen(system, type, id);
    } catch (const std::exception& e) {
        if (GameAppServices* app = system.app()) app->show_notice("menu/notices/mini_game_refused", "%error%", e.what());
        return nullptr;
    }
}

}  // namespace tovik::game::gui

/*
 * Shows stored scores in two screens, one for the best game results and one for a single level.
 * Both hold a RecordsTable and fill it in the same order: clear drops the old rows, start puts the
 * layout back at the first row, and add places a row and moves on. The data comes from the session
 * behind the session controller; without one there are no rows. Spots are built while filling, so
 * drawing just walks the finished list.
 */
#include "gui/screens/records_screens.h"

#include <boost/pointer_cast.hpp>

#include "Core/results.h"
#include "Core/session.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/push_screen_effects.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "platform/text.h"
#include "tovik/exception.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/gui/string_spot.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::gui {

namespace {

// The session can be missing in two ways, no controller or a controller without a session; both
// come out as null, which callers must test.
core::Session* records_session(const BasicScreen& screen) {
    SessionControllerBase* controller = screen.session_controller();
    return controller ? controller->session() : nullptr;
}

}  // namespace

// --- RecordsTable -----------------------------------------------------------------

void RecordsTable::start() {
    // clear() leaves the positions alone, so this has to run before the first add of a refill;
    // otherwise the new rows would continue from where the last fill ended.
    kiln::Skin& language = kiln::skin();
    m_name_at = language.position(m_skin_path + "/name");
    m_name_step = language.offset(m_skin_path + "/name");
    m_score_at = language.position(m_skin_path + "/score");
    m_score_step = language.offset(m_skin_path + "/score");
}

std::shared_ptr<kiln::StringSpot> RecordsTable::make_spot(const std::string& column, const std::wstring& text,
                                                          const math::Point2<int>& at) {
    kiln::Skin& language = kiln::skin();
    auto spot = std::make_shared<kiln::StringSpot>();
    spot->set_font(language.font_at(m_skin_path + "/" + column + "/font"));
    spot->set_color(language.color(m_skin_path + "/" + column));
    spot->set_text(text);
    spot->set_position(at);
    spot->set_size(spot->size());
    return spot;
}

void RecordsTable::add(const std::wstring& name, int score) {
    m_rows.push_back(make_spot("name", name, m_name_at));
    m_rows.push_back(make_spot("score", std::to_wstring(score), m_score_at));
    // Each column advances by its own step: with a first name at (100, 50) and an offset of (0,
    // 20), the third row's name stands at (100, 90).
    m_name_at = {m_name_at.x + m_name_step.x, m_name_at.y + m_name_step.y};
    m_score_at = {m_score_at.x + m_score_step.x, m_score_at.y + m_score_step.y};
}

void RecordsTable::draw(Kiln::Graphics& g) const {
    for (const auto& spot : m_rows) spot->draw(g);
}

// --- BestResultsScreen -----------------------------------------------------------

BestResultsScreen::BestResultsScreen(ScreenSystem& system)
    : BasicScreen(system, skin_path),
      m_cancel(std::make_unique<kiln::ImageTextPushButton>(control(), std::string(skin_path) + "/cancel")),
      m_clear(std::make_unique<kiln::ImageTextPushButton>(control(), std::string(skin_path) + "/clear")),
      m_table(skin_path),
      m_push_effect(create_screen_push_effect(*this, skin_path)) {
    m_cancel->set_on_click([this] { on_back(); });
    m_clear->set_on_click([this] { on_clear(); });
    fill_table();
}

BestResultsScreen::~BestResultsScreen() = default;

void BestResultsScreen::on_activated() {
    BasicScreen::on_activated();
    fill_table();
}

void BestResultsScreen::on_back() { screen_system().queue_pop_screen(); }

void BestResultsScreen::on_screen_control_draw(Kiln::Graphics* g) {
    BasicScreen::on_screen_control_draw(g);
    if (g) m_table.draw(*g);
}

kiln::PushScreenEffect* BestResultsScreen::push_screen_effect() { return m_push_effect.get(); }

void BestResultsScreen::on_clear() {
    SessionControllerBase* controller = session_controller();
    if (!controller) return;
    ConfirmRemoveResultsScreen* question = controller->create_confirm_remove_results_screen();
    // Nothing is cleared yet: the question just gets a callback for the confirmed case. It
    // captures this, so the screen must still exist when the callback runs.
    question->set_notify([this] { on_clear_confirmed(); });
    screen_system().queue_push_modal_screen(question);
}

void BestResultsScreen::on_clear_confirmed() {
    core::Session* session = records_session(*this);
    if (!expect(session != nullptr, "session")) return;
    // The defaults go in after the clearing, since the reverse order would wipe them too. The
    // visible rows stay as they are until fill_table runs again.
    session->clear_results();
    session->fill_default_best_results();
}

void BestResultsScreen::fill_table() {
    m_table.clear();
    core::Session* session = records_session(*this);
    const std::vector<core::ResultEntry> entries =
        session ? session->best_results(10) : std::vector<core::ResultEntry>();
    if (entries.empty()) {
        m_clear->disable();
        return;
    }
    m_table.start();
    for (const core::ResultEntry& entry : entries) {
        const auto result = boost::dynamic_pointer_cast<core::GameScoreResult>(entry.result());
        // An entry of another result type is reported and left out. Positions move on in add, so
        // ten entries with one skipped give nine rows without a gap.
        if (!expect(result != nullptr, "result")) continue;
        m_table.add(platform::cp1251_decode(entry.entry_name()), result->score());
    }
}

// --- LevelRecordsScreen ----------------------------------------------------------

LevelRecordsScreen::LevelRecordsScreen(ScreenSystem& system, const StrDup& level_id)
    : BasicScreen(system, skin_path),
      m_ok(std::make_unique<kiln::ImageTextPushButton>(control(), std::string(skin_path) + "/ok")),
      m_level_id(level_id),
      m_table(skin_path),
      m_push_effect(create_screen_push_effect(*this, skin_path)) {
    m_ok->set_on_click([this] { on_back(); });
    // m_level_id has to be set by now, as the query uses it. Activation does not fill again, so
    // the rows stay as read here unless fill_table is called.
    fill_table();
}

LevelRecordsScreen::~LevelRecordsScreen() = default;

// Calls the kiln base directly and so passes over what game::gui::BasicScreen does on activation.
void LevelRecordsScreen::on_activated() { kiln::BasicScreen::on_activated(); }

void LevelRecordsScreen::on_back() { screen_system().queue_pop_screen(); }

void LevelRecordsScreen::on_screen_control_draw(Kiln::Graphics* g) {
    BasicScreen::on_screen_control_draw(g);
    if (g) m_table.draw(*g);
}

kiln::PushScreenEffect* LevelRecordsScreen::push_screen_effect() { return m_push_effect.get(); }

void LevelRecordsScreen::fill_table() {
    m_table.clear();
    core::Session* session = records_session(*this);
    if (!session) return;
    const core::ResultsManager::LevelResults records = session->results().score_results(m_level_id, 10);
    if (records.empty()) return;
    m_table.start();
    for (const auto& record : records) {
        const auto score = boost::dynamic_pointer_cast<core::ScoreLevelResult>(record);
        // A null record and one of another type both give a null cast, and here they are skipped
        // without a report.
        if (!score) continue;
        m_table.add(platform::cp1251_decode(score->player_name().str()), score->score());
    }
}

// --- The session controller's slots of this file's screens ------------------

BestResultsScreen* SessionControllerBase::create_best_results_screen() {
    return fill_slot<BestResultsScreen>(best_results);
}

}  // namespace tovik::game::gui

/*
 * Shows one picture with one phrase and a next button for a sub-quest. The screen owns a
 * DialogPage and passes it to the dialog's visit, which supplies the phrase to fill_phrase; that
 * loads the picture and lays out the text. From then on the page is just drawn, and its button
 * calls back into finish on the screen.
 */
#include "gui/screens/scenario_action_screen.h"

#include "framework/graphics/memory_image.h"
#include "gui/screens/push_screen_effects.h"
#include "gui/screens/quest_dialog_screen.h"
#include "gui/screens/screen_system.h"
#include "tovik/exception.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/skin.h"

namespace tovik::amber_vale {

namespace {

constexpr float fade_seconds = 0.25f;

std::string skin_key(const char* part) { return std::string(ScenarioActionScreen::skin_path) + part; }

}  // namespace

ScenarioActionScreen::DialogPage::DialogPage(ScenarioActionScreen& screen, std::string image_name,
                                             const kiln::quests::Dialog* dialog)
    : m_screen(screen),
      m_image_name(std::move(image_name)),
      m_dialog(dialog),
      m_next(std::make_unique<kiln::ImagePushButton>(screen.control(), skin_key("/next"))) {
    m_next->set_on_click([screen = &m_screen] { screen->finish(); });
}

ScenarioActionScreen::DialogPage::~DialogPage() = default;

void ScenarioActionScreen::DialogPage::fill_phrase(kiln::quests::Phrase& phrase) {
    try {
        m_image = m_cache.image(m_image_name, true);
    } catch (const std::exception&) {
        // The loader's own error is replaced by one that names the image. It leaves fill_phrase,
        // so nothing below runs without a picture.
        throw_runtime_error(SourceLocation{"gui/ScenarioActionScreen", 153,
                                           "tovik::amber_vale::ScenarioActionScreen::DialogPage::fill_phrase"},
                            "Can not load image: " + m_image_name);
    }
    // The spot gets a raw pointer, so m_image keeps hold of the image.
    m_picture.set_image(m_image.get());
    m_picture.set_position({0, 0});
    m_picture.set_size(m_picture.image_size());
    kiln::Skin& language = kiln::skin();
    m_text.set_font(language.font("DebugFont"));
    m_text.set_color(Kiln::Color(0, 0, 0, 255));
    m_text.set_position(language.position(skin_key("/text")));
    m_text.set_size(language.dimensions(skin_key("/text")));
    m_text.set_text(phrase.text);
    // Called last, once the font, the text and the skin's size are set.
    m_text.fit_size();
}

void ScenarioActionScreen::DialogPage::draw(Kiln::Graphics& g) {
    m_picture.draw(g);
    m_text.draw(g);
}

ScenarioActionScreen::ScenarioActionScreen(game::gui::ScreenSystem& system, kiln::quests::SubQuest& sub_quest,
                                           kiln::quests::QuestsEvents& events, const std::string& image_name)
    : game::gui::BasicScreen(system, skin_path),
      m_events(events),
      m_sub_quest(sub_quest),
      m_effect(std::make_unique<FaderPushScreenEffect>(*this, system.app(), fade_seconds)) {
    m_page = std::make_unique<DialogPage>(*this, image_name, sub_quest.dialog.get());
    // m_page must exist before the visit, which is handed the page. Without a dialog the page has
    // no picture or text, but its next button is there and still calls finish.
    if (sub_quest.dialog) sub_quest.dialog->visit(*m_page, 0);
}

ScenarioActionScreen::~ScenarioActionScreen() = default;

// m_on_finished is read at this moment, so set_on_finished can come at any time before the click.
void ScenarioActionScreen::finish() { finish_story_screen(*this, m_sub_quest, m_events, m_on_finished); }

void ScenarioActionScreen::on_screen_control_draw(Kiln::Graphics* g) {
    game::gui::BasicScreen::on_screen_control_draw(g);
    m_page->draw(*g);
}

kiln::PushScreenEffect* ScenarioActionScreen::push_screen_effect() { return m_effect.get(); }

}  // namespace tovik::amber_vale

/*
 * Drives a tree of dialog pages over one sub-quest. A page hands its current entry to the dialog,
 * which calls back into fill_phrase or fill_question to set the picture, the text and a fresh set
 * of buttons. Clicks on those buttons move the index, open a child page, return to the parent or
 * finish the screen. The pages share the screen's events, its answer callback and its list of
 * retired buttons, which keeps replaced buttons alive until the next on_calculate.
 */
#include "gui/screens/quest_dialog_screen.h"

#include "gui/screens/accessors.h"
#include "gui/screens/push_screen_effects.h"
#include "gui/screens/screen_system.h"
#include "tovik/exception.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/grid_layout.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/skin.h"

namespace tovik::amber_vale {

namespace {

constexpr float fade_seconds = 0.25f;

std::string skin_key(const char* part) { return std::string(QuestDialogScreen::skin_path) + part; }

}  // namespace

void finish_story_screen(game::gui::BasicScreen& screen, kiln::quests::SubQuest& sub_quest,
                         kiln::quests::QuestsEvents& events, const std::function<void()>& on_finished) {
    // The actions run before the pop is queued and before the callback, so the callback sees their
    // results. An empty callback is skipped.
    sub_quest.run_actions(events);
    screen.screen_system().queue_pop_screen();
    if (on_finished) on_finished();
}

// --- The page -------------------------------------------------------------------

QuestDialogScreen::DialogPage::DialogPage(QuestDialogScreen& screen, const kiln::quests::Dialog* dialog,
                                          DialogPage* parent)
    : m_screen(screen),
      m_dialog(dialog),
      m_parent(parent),
      m_next(std::make_unique<kiln::ImagePushButton>(screen.control(), skin_key("/next"))),
      m_prev(std::make_unique<kiln::ImagePushButton>(screen.control(), skin_key("/prev"))) {
    m_next->set_on_click([this] { next(); });
    m_prev->set_on_click([this] { prev(); });
}

QuestDialogScreen::DialogPage::~DialogPage() = default;

// The index is not clamped here or in prev(); the range is kept by update_buttons, which disables
// the button that would step outside the dialog.
void QuestDialogScreen::DialogPage::next() {
    ++m_index;
    visit();
}

void QuestDialogScreen::DialogPage::prev() {
    --m_index;
    visit();
}

void QuestDialogScreen::DialogPage::visit() {
    // The page passes itself as the events receiver, so the fill methods run inside this call.
    // Without a dialog only the buttons are updated.
    if (m_dialog) m_dialog->visit(*this, m_index);
    update_buttons();
}

void QuestDialogScreen::DialogPage::update_buttons() {
    const int size = dialog_size();
    if (size == 1) {
        m_next->hide();
        m_prev->hide();
    }
    // With three entries, index 0 enables only next, index 1 both, and index 2 only prev. A size
    // of 0 disables both.
    m_prev->set_enabled(m_index > 0);
    m_next->set_enabled(m_index + 1 < size);
}

void QuestDialogScreen::DialogPage::fill_talker(const std::string& talker, bool wrap_error) {
    kiln::Skin& language = kiln::skin();
    const std::string id = "root/quests/talkers/" + talker;
    Kiln::MemoryImage* picture = nullptr;
    if (wrap_error) {
        try {
            picture = language.image(id);
        } catch (const std::exception&) {
            // A phrase's failed lookup is rethrown with the resource id in the message; for a
            // question the skin's own exception passes through unchanged.
            throw_runtime_error(SourceLocation{"gui/QuestDialogScreen", 165,
                                               "tovik::amber_vale::QuestDialogScreen::DialogPage::fill_phrase"},
                                "Can not get resource: " + id);
        }
    } else {
        picture = language.image(id);
    }
    m_talker.set_image(picture);
    m_talker.set_size(m_talker.image_size());
    m_talker.set_position(language.position(skin_key("/talker")));
}

void QuestDialogScreen::DialogPage::fill_text(const std::wstring& text) {
    kiln::Skin& language = kiln::skin();
    m_text.set_font(language.font("root/quests/font"));
    m_text.set_color(language.color(skin_key("/text")));
    m_text.set_size(language.dimensions(skin_key("/text")));
    m_text.set_text(text);
    // Fitting comes after the font, the box size and the text have been set, and the position is
    // applied last.
    m_text.fit_size();
    m_text.set_position(language.position(skin_key("/text")));
}

void QuestDialogScreen::DialogPage::remove_buttons() { m_screen.retire(m_buttons); }

void QuestDialogScreen::DialogPage::fill_phrase(kiln::quests::Phrase& phrase) {
    fill_talker(phrase.talker, true);
    fill_text(phrase.text);
    remove_buttons();
    auto ok = std::make_shared<kiln::ImageTextPushButton>(m_screen.control(), skin_key("/ok"));
    ok->set_text(kiln::skin().text("menu/buttons/ok"));
    ok->set_on_click([screen = &m_screen] { screen->finish(); });
    // OK shows only on the last entry: with three entries, at index 2, since 2 + 1 == 3.
    ok->set_visible(m_index + 1 == dialog_size());
    m_buttons.push_back(std::move(ok));
}

void QuestDialogScreen::DialogPage::fill_question(kiln::quests::Question& question) {
    fill_talker(question.talker, false);
    fill_text(question.text);
    {
        kiln::GridLayout grid(kiln::language_skin_file(), skin_key("/talk_table"));
        // Runs after fill_text, so the table's cell decides the final place of the text rather
        // than the position set there.
        grid.set_spot(&m_text, "text");
    }
    remove_buttons();
    kiln::Skin& language = kiln::skin();
    math::Point2<int> at = language.position(skin_key("/answers"));
    const math::Point2<int> offset = language.offset(skin_key("/answers"));
    for (const auto& answer : question.answers) {
        // Skipped answers do not advance the position, so the active ones stay evenly spaced.
        // Starting at (10, 100) with offset (0, 40), the second active answer lands at (10, 140)
        // even if an inactive one stands between them.
        if (!answer->is_active(m_screen.events())) continue;
        auto button = std::make_shared<kiln::ImageTextPushButton>(m_screen.control(), skin_key("/answer"));
        button->set_text(answer->text);
        kiln::quests::QuestDialogAnswer* chosen = answer.get();
        button->set_on_click([this, chosen] { on_answer(*chosen); });
        button->set_position(at);
        at = {at.x + offset.x, at.y + offset.y};
        m_buttons.push_back(std::move(button));
    }
}

void QuestDialogScreen::DialogPage::on_answer(kiln::quests::QuestDialogAnswer& answer) {
    const kiln::quests::Question* question = answer.owner();
    const kiln::quests::SubQuest* owner = question ? question->owner() : nullptr;
    // For a sub-quest named "intro" and the answer at index 2 the mark is "intro-2". Without an
    // owning question the name is empty and the index is -1, giving "-" followed by "-1".
    const std::string mark =
        (owner ? owner->name : std::string()) + "-" + std::to_string(question ? question->index_of(&answer) : -1);
    m_screen.answer_callback()(mark);
    answer.run_actions(m_screen.events());
    if (answer.dialog) {
        hide();
        // Replaces the child left from an earlier answer. A child that has returned to its parent
        // stays here, hidden, until then.
        m_child = std::make_shared<DialogPage>(m_screen, answer.dialog.get(), this);
        m_child->visit();
        return;
    }
    if (!m_parent) {
        m_screen.finish();
        return;
    }
    hide();
    m_parent->show();
    // Visiting again rebuilds the parent's entry, so its answers are tested for activity anew,
    // after the chosen answer's actions have run.
    m_parent->visit();
}

void QuestDialogScreen::DialogPage::hide() {
    m_next->hide();
    m_prev->hide();
    m_talker.hide();
    m_text.hide();
    for (const auto& button : m_buttons) button->hide();
}

void QuestDialogScreen::DialogPage::show() {
    m_next->set_visible(true);
    m_prev->set_visible(true);
    // Must follow the two set_visible calls: it hides the paging buttons again when the dialog has
    // a single entry.
    update_buttons();
    m_talker.set_visible(true);
    m_text.set_visible(true);
    for (const auto& button : m_buttons) button->set_visible(true);
}

void QuestDialogScreen::DialogPage::draw(Kiln::Graphics& g) {
    for (DialogPage* page = this; page; page = page->m_child.get()) {
        page->m_talker.draw(g);
        page->m_text.draw(g);
    }
}

// --- The screen -----------------------------------------------------------------

QuestDialogScreen::QuestDialogScreen(game::gui::ScreenSystem& system, kiln::quests::SubQuest& sub_quest,
                                     kiln::quests::QuestsEvents& events, AnswerCallback on_answer)
    : game::gui::BasicScreen(system, skin_path),
      m_events(events),
      m_sub_quest(sub_quest),
      m_on_answer(std::move(on_answer)),
      m_effect(std::make_unique<FaderPushScreenEffect>(*this, system.app(), fade_seconds)) {
    // Created in the body, once the other members exist, because the first visit already uses the
    // screen's events and its retired list.
    m_root = std::make_shared<DialogPage>(*this, sub_quest.dialog.get(), nullptr);
    m_root->visit();
}

QuestDialogScreen::~QuestDialogScreen() = default;

void QuestDialogScreen::finish() { finish_story_screen(*this, m_sub_quest, m_events, m_on_finished); }

void QuestDialogScreen::on_calculate() {
    game::gui::BasicScreen::on_calculate();
    // Destroys the buttons retired since the previous step, outside the click handlers that
    // replaced them.
    m_retired.clear();
}

void QuestDialogScreen::on_screen_control_draw(Kiln::Graphics* g) {
    // The base draws first, so the talker and the text land on top of it.
    game::gui::BasicScreen::on_screen_control_draw(g);
    m_root->draw(*g);
}

kiln::PushScreenEffect* QuestDialogScreen::push_screen_effect() { return m_effect.get(); }

QuestDialogScreen::DialogPage& QuestDialogScreen::current_page() const {
    // A child pointer alone does not mean the child is showing, since a finished child is kept;
    // its text's visibility decides.
    DialogPage* page = m_root.get();
    while (page->child() && page->child()->text().visible()) page = page->child();
    return *page;
}

void QuestDialogScreen::retire(std::vector<std::shared_ptr<kiln::BasicButton>>& buttons) {
    for (auto& button : buttons) {
        button->hide();
        m_retired.push_back(std::move(button));
    }
    buttons.clear();
}

}  // namespace tovik::amber_vale

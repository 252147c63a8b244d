// The story dialog: a modal screen that plays a sub-quest's dialog page by
// page. A phrase shows its talker's picture and its text, with paging
// buttons and, on the last entry, OK; a question shows its text laid out by
// the talk table and one button per active answer. An answer with a
// sub-dialog opens it on a child page; one without returns to the parent
// page's question, or, on the root page, ends the dialog. Ending (OK on the
// last phrase at any depth, or such an answer on the root page) runs the
// sub-quest's actions, queues the screen's pop and calls the finished
// callback; every chosen answer first sends its mark (sub-quest name, "-",
// the answer's index) to the answer callback.
//
// Skin ("menu/quest_dialog"): "/talker" (position), "/text" (position,
// dimensions, color), "/next" and "/prev" (image buttons), "/ok" (text
// button, text "menu/buttons/ok"), "/answer" (the answers' text button),
// "/answers" (position of the first answer, offset to the next),
// "/talk_table" (the grid with the cell "text" that places a question's
// text). Talker pictures are the image resources "root/quests/talkers/" +
// name; the text font is the resource "root/quests/font".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/screens/basic_screen.h"
#include "tovik/kiln/gui/spot.h"
#include "tovik/kiln/gui/text_spot.h"
#include "tovik/kiln/quests.h"

namespace tovik::kiln {
class BasicButton;
class ImagePushButton;
class PushScreenEffect;
}  // namespace tovik::kiln

namespace tovik::amber_vale {

class QuestDialogScreen : public game::gui::BasicScreen {
public:
    static constexpr const char* skin_path = "menu/quest_dialog";
    using AnswerCallback = std::function<void(const std::string&)>;

    class DialogPage : public kiln::quests::QuestDialogEvents {
    public:
        DialogPage(QuestDialogScreen& screen, const kiln::quests::Dialog* dialog, DialogPage* parent);
        ~DialogPage() override;

        void next();
        void prev();
        // Visits the current entry, then updates the paging buttons.
        void visit();
        void update_buttons();
        void fill_phrase(kiln::quests::Phrase& phrase) override;
        void fill_question(kiln::quests::Question& question) override;
        void on_answer(kiln::quests::QuestDialogAnswer& answer);
        void hide();
        void show();
        void draw(Kiln::Graphics& g);

        int index() const { return m_index; }
        int dialog_size() const { return m_dialog ? m_dialog->size() : 0; }
        DialogPage* parent() const { return m_parent; }
        DialogPage* child() const { return m_child.get(); }
        kiln::ImageSpot& talker() { return m_talker; }
        kiln::TextSpot& text() { return m_text; }
        kiln::ImagePushButton& next_button() const { return *m_next; }
        kiln::ImagePushButton& prev_button() const { return *m_prev; }
        // The OK button on a phrase, the answer buttons on a question.
        const std::vector<std::shared_ptr<kiln::BasicButton>>& buttons() const { return m_buttons; }

    private:
        void fill_talker(const std::string& talker, bool wrap_error);
        void fill_text(const std::wstring& text);
        void remove_buttons();

        QuestDialogScreen& m_screen;
        const kiln::quests::Dialog* m_dialog;
        DialogPage* m_parent;
        std::shared_ptr<DialogPage> m_child;
        int m_index = 0;
        kiln::ImageSpot m_talker;
        kiln::TextSpot m_text;
        std::vector<std::shared_ptr<kiln::BasicButton>> m_buttons;
        std::unique_ptr<kiln::ImagePushButton> m_next;
        std::unique_ptr<kiln::ImagePushButton> m_prev;
    };

    QuestDialogScreen(game::gui::ScreenSystem& system, kiln::quests::SubQuest& sub_quest,
                      kiln::quests::QuestsEvents& events, AnswerCallback on_answer);
    ~QuestDialogScreen() override;

    void set_on_finished(std::function<void()> callback) { m_on_finished = std::move(callback); }
    // The sub-quest's actions, the screen's pop, then the finished callback.
    void finish();

    void on_calculate() override;
    void on_screen_control_draw(Kiln::Graphics* g) override;
    kiln::PushScreenEffect* push_screen_effect() override;

    DialogPage& root_page() const { return *m_root; }
    // The page showing now: the deepest child.
    DialogPage& current_page() const;
    kiln::quests::SubQuest& sub_quest() const { return m_sub_quest; }
    kiln::quests::QuestsEvents& events() const { return m_events; }
    const AnswerCallback& answer_callback() const { return m_on_answer; }
    // Buttons taken off a page wait here until the next step (one of them
    // may be the button whose click is being handled).
    void retire(std::vector<std::shared_ptr<kiln::BasicButton>>& buttons);

private:
    kiln::quests::QuestsEvents& m_events;
    kiln::quests::SubQuest& m_sub_quest;
    AnswerCallback m_on_answer;
    std::function<void()> m_on_finished;
    std::unique_ptr<kiln::PushScreenEffect> m_effect;
    std::vector<std::shared_ptr<kiln::BasicButton>> m_retired;
    std::shared_ptr<DialogPage> m_root;
};

// Runs the sub-quest's actions, queues the screen's pop and calls the
// callback (the end of both story screens).
void finish_story_screen(game::gui::BasicScreen& screen, kiln::quests::SubQuest& sub_quest,
                         kiln::quests::QuestsEvents& events, const std::function<void()>& on_finished);

}  // namespace tovik::amber_vale

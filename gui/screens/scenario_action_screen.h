// The scenario action: a modal screen with one picture (the action's image,
// at the top-left), the sub-quest's first phrase as text and a next button
// that ends it the way a story dialog ends (the sub-quest's actions, the
// pop, the finished callback).
//
// Skin ("menu/scenario-action"): "/text" (position, dimensions; black text
// in the font resource "DebugFont") and "/next" (image button).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gui/screens/basic_screen.h"
#include "gui/base/image_cache.h"
#include "tovik/kiln/gui/spot.h"
#include "tovik/kiln/gui/text_spot.h"
#include "tovik/kiln/quests.h"

namespace tovik::kiln {
class ImagePushButton;
class PushScreenEffect;
}  // namespace tovik::kiln

namespace tovik::amber_vale {

class ScenarioActionScreen : public game::gui::BasicScreen {
public:
    static constexpr const char* skin_path = "menu/scenario-action";

    class DialogPage : public kiln::quests::QuestDialogEvents {
    public:
        DialogPage(ScenarioActionScreen& screen, std::string image_name, const kiln::quests::Dialog* dialog);
        ~DialogPage() override;

        void fill_phrase(kiln::quests::Phrase& phrase) override;
        void draw(Kiln::Graphics& g);

        kiln::ImageSpot& picture() { return m_picture; }
        kiln::TextSpot& text() { return m_text; }
        kiln::ImagePushButton& next_button() const { return *m_next; }

    private:
        ScenarioActionScreen& m_screen;
        std::string m_image_name;
        const kiln::quests::Dialog* m_dialog;
        game::ImageCache m_cache;
        game::ImageCache::ImagePtr m_image;
        kiln::ImageSpot m_picture;
        kiln::TextSpot m_text;
        std::unique_ptr<kiln::ImagePushButton> m_next;
    };

    ScenarioActionScreen(game::gui::ScreenSystem& system, kiln::quests::SubQuest& sub_quest,
                         kiln::quests::QuestsEvents& events, const std::string& image_name);
    ~ScenarioActionScreen() override;

    void set_on_finished(std::function<void()> callback) { m_on_finished = std::move(callback); }
    void finish();

    void on_screen_control_draw(Kiln::Graphics* g) override;
    kiln::PushScreenEffect* push_screen_effect() override;

    DialogPage& page() const { return *m_page; }

private:
    kiln::quests::QuestsEvents& m_events;
    kiln::quests::SubQuest& m_sub_quest;
    std::function<void()> m_on_finished;
    std::unique_ptr<kiln::PushScreenEffect> m_effect;
    std::unique_ptr<DialogPage> m_page;
};

}  // namespace tovik::amber_vale

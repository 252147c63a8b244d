// The host screen of every mini-game, whether the campaign runs it as a
// level action or an object of a hidden-object level opens it (action 7).
//
// create_minigame_screen reads "mini_games.xml" (in the levels folder), whose
// element at the mini-game's id holds its screen's skin name and its
// settings; the screen builds the game of the type word ("gears", "puzzle",
// "pipe", "shifter"; any other word is refused) and drives it: presses go to
// the game, a step advances it, the game's cursor request becomes the cursor,
// and it pauses while another screen covers it or the application is
// inactive (with the pause notice then). Play time grows every step, paused
// or not. When the game is complete the host sends action 18, shows the
// completion dialog ("menu/LockOpen" texts) and, once it is confirmed, pops
// both and runs the complete callback; the close button runs the close
// callback and pops the screen. Space pauses; with debug/@cheating, "C"
// completes at once, and in a gears game "E" and "P" switch to the edit and
// play modes, "G" shows the tooth outlines and "S" writes
// "gears_points.xml" into the working folder.
//
// The game's settings get the cursor in the game's coordinates (those of
// the screen's root control) and the game's notification, which sends the
// type's game action (19 for gears, 20 for the puzzle, 21 for pipes, 22 for
// the shifter).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gui/screens/basic_screen.h"
#include "tovik/kiln/mini_game_base.h"

namespace tovik::kiln {
class ImageTextPushButton;
class XmlReader;
}  // namespace tovik::kiln

namespace tovik::game::gui {

class ScreenSystem;
class TutorInterface;

// The mini-games file: "levels/@dir" + "/mini_games.xml".
std::string mini_games_file();

class MiniGameScreen : public BasicScreen {
public:
    // Reads the file again and builds the game of the type at prefix `id`;
    // raises "Could not load: " + path or "Incorrect mini-game type: " +
    // type, and the settings' refusals.
    MiniGameScreen(ScreenSystem& system, const std::string& skin_path, const std::string& type,
                   const std::string& id);
    // A host of a game made elsewhere (already created).
    MiniGameScreen(ScreenSystem& system, const std::string& skin_path, const std::string& type,
                   std::unique_ptr<kiln::MiniGameBase> game);
    ~MiniGameScreen() override;

    // The plain activation: the music playing goes on.
    void on_activated() override;
    void on_calculate() override;
    void on_removed() override;
    void on_screen_control_draw(Kiln::Graphics* g) override;

    void set_on_complete(std::function<void()> callback);
    void set_on_close(std::function<void()> callback);
    void set_on_removed(std::function<void()> callback);

    kiln::MiniGameBase* mini_game() const;
    const std::string& mini_game_type() const;
    kiln::ImageTextPushButton& close_button() const;
    // The cursor in the game's coordinates.
    math::Point2<int> cursor_position() const;
    // The text key of the completion dialog.
    const std::string& complete_text_key() const;

    // The completion: action 18, the dialog, its sound.
    void complete();
    // The close button's work.
    void close();

private:
    struct Impl_;
    std::unique_ptr<Impl_> m_impl;
};

// Reads the mini-game's skin name and builds its screen; the caller keeps
// and pushes it. Raises "Could not load: " + path when the file does not
// load.
std::shared_ptr<MiniGameScreen> create_minigame_screen(ScreenSystem& system, const std::string& type,
                                                       const std::string& id);
// The same for a starter that goes on without the game: when the file or
// the game's settings are refused, the player is told why (the notice
// "menu/notices/mini_game_refused" with the error) and the result is null.
std::shared_ptr<MiniGameScreen> create_minigame_screen_or_tell(ScreenSystem& system, const std::string& type,
                                                               const std::string& id);

}  // namespace tovik::game::gui

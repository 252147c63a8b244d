// The bases of the game's screens. gui::BasicScreen adds to the skinned
// screen a music playlist named in the common skin (its node's "playlist"
// and "playlist_random") and a removed flag, set once the screen has left
// the stack, by which the session controller releases the screens it keeps.
// BasicModalScreen is the base of the modal screens, ModalScreenWithText the
// base of the message dialogs: a title and a text laid out from the skin.
//
// Dialog skin: the dialog's own node P has the attribute "type" T; the
// screen itself (background, shade, controls) is built on "menu/dialogs/" +
// T, and so are the font resources ("/title/font", "/text/font": a missing
// one raises "Font resource not found"), colours ("/title", "/text") and
// the title's y. The texts are the text table's P + "/@title"
// and P + "/@text"; the text sits at P + "/text" (its "dimensions", or the
// rest of the dialog to its bottom-right corner). An optional "background"
// file on P replaces the dialog's picture and size.
#pragma once

#include <memory>
#include <string>

#include "gui/screens/kept_screen.h"
#include "tovik/kiln/gui/basic_screen.h"
#include "tovik/kiln/gui/string_spot.h"
#include "tovik/kiln/gui/text_spot.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::gui {

class ScreenSystem;
class SessionControllerBase;

class BasicScreen : public kiln::BasicScreen, public KeptScreen {
public:
    BasicScreen(ScreenSystem& system, const std::string& skin_path);
    ~BasicScreen() override;

    // Cursor kind 0 and centring, then the screen's playlist (when it has
    // one).
    void on_activated() override;
    void on_removed() override;

    ScreenSystem& screen_system() const { return m_screen_system; }
    SessionControllerBase* session_controller() const;

    const std::string& playlist() const { return m_playlist; }
    bool playlist_random() const { return m_playlist_random; }
    void set_playlist_random(bool random) { m_playlist_random = random; }
    // A new name is kept and played at once; the same name does nothing.
    void set_playlist(const std::string& file_name);
    // True once the screen has left the stack (also when pushed again).
    bool removed() const override { return m_removed; }

private:
    ScreenSystem& m_screen_system;
    std::string m_playlist;
    bool m_playlist_random = false;
    bool m_removed = false;
};

class BasicModalScreen : public BasicScreen {
public:
    BasicModalScreen(ScreenSystem& system, const std::string& skin_path);
    ~BasicModalScreen() override;

private:
    // The record that points back to the screen.
    struct BackPointer {
        BasicModalScreen* screen;
    };
    std::unique_ptr<BackPointer> m_back;
};

class ModalScreenWithText : public BasicModalScreen {
public:
    ModalScreenWithText(ScreenSystem& system, const std::string& skin_path);
    ~ModalScreenWithText() override;

    // "menu/dialogs/" + the language skin's "type" of the path, or empty
    // when it has none.
    static std::string base_skin_path(const std::string& skin_path);

    // Title and text from the text table keys path + "/@title" and
    // path + "/@text", then the layout.
    void load_texts(const std::string& path);
    void set_text(const std::wstring& text);
    // Title centred at the base's title y; text at P + "/text".
    void layout();

    void on_screen_control_draw(Kiln::Graphics* g) override;

    const std::string& skin_path() const { return m_skin_path; }
    const std::string& skin_path_base() const { return m_skin_path_base; }
    kiln::StringSpot& title() { return m_title; }
    kiln::TextSpot& text() { return m_text; }
    const kiln::SkinImagePtr& background() const { return m_background; }

private:
    kiln::SkinImagePtr m_background;
    kiln::StringSpot m_title;
    kiln::TextSpot m_text;
    std::string m_skin_path;
    std::string m_skin_path_base;
};

}  // namespace tovik::game::gui

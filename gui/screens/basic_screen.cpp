/*
 * Gives screens their music playlist and builds text dialogs from skin data. The playlist is read
 * at construction and handed to the application on activation or when it changes. A text dialog
 * combines two skin nodes: its own path supplies the type, texts, text position and optional
 * background, while the shared node named by the type supplies fonts, colours and the title's
 * height. Changes to the texts or the control's dimensions must be followed by layout(), because
 * the title is centred from both.
 */
#include "gui/screens/basic_screen.h"

#include "framework/graphics/graphics.h"
#include "gui/screens/accessors.h"
#include "gui/base/game_app_services.h"
#include "gui/screens/screen_system.h"
#include "tovik/exception.h"
#include "tovik/kiln/gui/screen_control.h"

namespace tovik::game::gui {

// --- BasicScreen ----------------------------------------------------------------

BasicScreen::BasicScreen(ScreenSystem& system, const std::string& skin_path)
    : kiln::BasicScreen(system, skin_path), m_screen_system(system) {
    kiln::Skin& common = kiln::common_skin();
    m_playlist = common.string(skin_path, "playlist");
    // The existence test comes first, so a missing attribute means false and is never read.
    m_playlist_random = common.value_exist(skin_path, "playlist_random") && common.boolean(skin_path, "playlist_random");
}

BasicScreen::~BasicScreen() = default;

SessionControllerBase* BasicScreen::session_controller() const { return m_screen_system.session_controller(); }

void BasicScreen::on_activated() {
    kiln::BasicScreen::on_activated();
    // A screen without a playlist makes no call, so it leaves the application's current playlist
    // setting as it is.
    if (m_playlist.empty()) return;
    if (GameAppServices* app = game_app()) app->set_music_playlist(m_playlist, m_playlist_random);
}

void BasicScreen::on_removed() { m_removed = true; }

// Takes effect at once, whether or not the screen has been activated. The same name returns early
// and does not set the playlist again; an empty name is passed on, unlike in on_activated().
void BasicScreen::set_playlist(const std::string& file_name) {
    if (file_name == m_playlist) return;
    m_playlist = file_name;
    if (GameAppServices* app = game_app()) app->set_music_playlist(m_playlist, m_playlist_random);
}

// --- BasicModalScreen -----------------------------------------------------------

BasicModalScreen::BasicModalScreen(ScreenSystem& system, const std::string& skin_path)
    : BasicScreen(system, skin_path), m_back(std::make_unique<BackPointer>(BackPointer{this})) {}

BasicModalScreen::~BasicModalScreen() = default;

// --- ModalScreenWithText --------------------------------------------------------

namespace {

std::string dialog_type(const std::string& skin_path) { return kiln::skin().string(skin_path, "type"); }

}  // namespace

// A type of "info" gives "menu/dialogs/info". An empty type gives an empty path rather than the
// bare prefix, which lets the constructor detect it.
std::string ModalScreenWithText::base_skin_path(const std::string& skin_path) {
    const std::string type = dialog_type(skin_path);
    return type.empty() ? std::string() : "menu/dialogs/" + type;
}

// The base class receives the shared dialog node, so the playlist attributes come from there and
// not from skin_path.
ModalScreenWithText::ModalScreenWithText(ScreenSystem& system, const std::string& skin_path)
    : BasicModalScreen(system, "menu/dialogs/" + dialog_type(skin_path)),
      m_skin_path(skin_path),
      m_skin_path_base(base_skin_path(skin_path)) {
    const std::string& skin_path_base = m_skin_path_base;
    TOVIK_EXPECT(!skin_path_base.empty());
    kiln::Skin& language = kiln::skin();
    // Without a look (the soft check above) there are no fonts to ask for.
    if (!skin_path_base.empty()) {
        m_title.set_font(language.font(m_skin_path_base + "/title/font"));
        m_text.set_font(language.font(m_skin_path_base + "/text/font"));
    }
    m_title.set_color(language.color(m_skin_path_base + "/title"));
    m_text.set_color(language.color(m_skin_path_base + "/text"));
    load_texts(m_skin_path);
    if (language.value_exist(m_skin_path, "background")) {
        m_background = language.load_image(language.string(m_skin_path, "background"), true);
        if (m_background) {
            // The control gets a bare pointer; m_background holds the picture itself.
            control().set_background(m_background.get());
            control().set_dimensions({m_background->cell_width(), m_background->cell_height()});
            // load_texts() already laid out with the old dimensions. If the width goes from 600 to
            // 800, a title 200 wide must move from x 200 to x 300.
            layout();
        }
    }
}

ModalScreenWithText::~ModalScreenWithText() = default;

// The path may differ from m_skin_path: only the strings come from it, while layout() keeps using
// the positions of the dialog's own nodes.
void ModalScreenWithText::load_texts(const std::string& path) {
    const kiln::Skin& language = kiln::skin();
    m_title.set_text(language.text(path + "/@title"));
    m_text.set_text(language.text(path + "/@text"));
    layout();
}

void ModalScreenWithText::set_text(const std::wstring& text) {
    m_text.set_text(text);
    layout();
}

void ModalScreenWithText::layout() {
    kiln::Skin& language = kiln::skin();
    const math::Dimensions2<int> root = control().dimensions();
    m_title.set_position({(root.width - m_title.size().width) / 2, language.position(m_skin_path_base + "/title").y});
    const math::Point2<int> text_at = language.position(m_skin_path + "/text");
    m_text.set_position(text_at);
    m_text.set_line_centering(true);
    m_title.set_size(m_title.size());
    // Without explicit dimensions the text box runs from its position to the right and bottom
    // edges: at (40, 90) in a 640 by 480 control it is 600 by 390.
    if (language.value_exist(m_skin_path + "/text", "dimensions"))
        m_text.set_size(language.dimensions(m_skin_path + "/text"));
    else
        m_text.set_size({root.width - text_at.x, root.height - text_at.y});
}

void ModalScreenWithText::on_screen_control_draw(Kiln::Graphics* g) {
    // The base class draws first so that the title and text lie on top of what it paints.
    BasicModalScreen::on_screen_control_draw(g);
    m_title.draw(*g);
    m_text.draw(*g);
}

}  // namespace tovik::game::gui

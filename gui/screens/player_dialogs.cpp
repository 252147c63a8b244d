/*
 * Runs the main menu's dialogs for picking, naming and removing a player, choosing a game mode and
 * changing the options. The session controller's create functions at the end hand out the screens,
 * and the dialogs for names, game modes and options report back through a callback that the opener
 * sets before the push. The player list works on the session's profile list directly: it opens the
 * name dialog or the removal question above itself and finishes the job in its own callback. A
 * typed name is checked as wide text, then kept and compared as cp1251 bytes. The options write
 * every change through to the user settings at once.
 */
#include "gui/screens/player_dialogs.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cwchar>

#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/session.h"
#include "framework/app/widget_manager.h"
#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"
#include "gui/screens/credits_screen.h"
#include "gui/screens/painter.h"
#include "gui/screens/push_screen_effects.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "platform/text.h"
#include "tovik/config_value.h"
#include "tovik/exception.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/edit_box.h"
#include "tovik/kiln/gui/list_box.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/gui/screen_system.h"
#include "tovik/kiln/gui/slidebar.h"
#include "tovik/kiln/skin.h"
#include "tovik/kiln/sound.h"
#include "tovik/kiln/user_settings.h"
#include "tovik/log.h"

namespace tovik::game::gui {

namespace {

kiln::ConfigValueReadOnly<int> g_name_max_width("new_player_screen/@name_max_width", 100);

// Calls a copy: the call may replace or destroy the dialog's own function.
template <class F, class... Args>
void call_copy(const F& function, Args&&... args) {
    // The local copy lives until the call returns, and an empty function is skipped, so a dialog
    // without a handler ignores the event.
    if (const F copy = function) copy(std::forward<Args>(args)...);
}

// The profiles are saved now; a failure is logged (the list saves itself
// again when the application ends).
void save_profiles(core::ProfileList& profiles) {
    // Only Exception and what derives from it stops here; anything else thrown goes on to select
    // or remove_selected.
    try {
        profiles.save();
    } catch (const Exception& e) {
        unnamed_error_channel().begin() << "The profiles could not be saved: " << e.what() << std::endl;
    }
}

// What the new player's dialog says under the name (the texts under `key`):
// why it cannot be taken, or nothing.
std::wstring name_hint(const std::string& key, const PlayerNameProblem& problem, bool taken) {
    // The name's own problem comes before "taken", which is looked at only for a name without one.
    // An empty name gives no text, so a freshly opened dialog shows no complaint although its ok
    // button is off.
    kiln::Skin& language = kiln::skin();
    switch (problem.kind) {
    case PlayerNameProblem::dots: return language.text(key + "/dots");
    case PlayerNameProblem::sign:
    case PlayerNameProblem::letter: {
        // A control character is shown by its code.
        const wchar_t c = problem.character;
        std::wstring shown(1, c);
        // A tab, code 9, is shown as "U+0009": six characters and the terminator, which fit the
        // buffer of eight.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            wchar_t code[8];
            std::swprintf(code, 8, L"U+%04X", unsigned(c));
            shown = code;
        }
        return language.text(key + (problem.kind == PlayerNameProblem::sign ? "/sign" : "/letter"),
                             {{L"%char%", shown}});
    }
    case PlayerNameProblem::none: return taken ? language.text(key + "/taken") : std::wstring();
    case PlayerNameProblem::empty: break;
    }
    return {};
}

}  // namespace

// Reports one problem, the first in a fixed order: empty, dots, forbidden sign, unsupported
// letter. The signs are searched through the whole text before the letters, so "日/" is reported
// for its slash although the letter without a cp1251 code stands earlier.
PlayerNameProblem player_name_problem(const std::wstring& text) {
    if (text.empty()) return {PlayerNameProblem::empty};
    if (text == L"." || text == L"..") return {PlayerNameProblem::dots};
    for (const wchar_t c : text) {
        // wchar_t is signed on some platforms; through the unsigned type a negative value becomes
        // a large code instead of counting as a control character below 0x20.
        const auto code = static_cast<char32_t>(c);
        // The C0 and C1 controls and DEL.
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F) ||
            std::wstring_view(L"/\\:*?\"<>|").find(c) != std::wstring_view::npos)
            return {PlayerNameProblem::sign, c};
    }
    for (const wchar_t c : text)
        if (platform::unicode_to_cp1251(static_cast<char32_t>(c)) < 0) return {PlayerNameProblem::letter, c};
    return {};
}

// Gives the name as the profiles store it, or nothing. The encoded bytes must decode to exactly
// the typed text, because the player list shows names decoded and finds the last player by
// comparing that text.
std::optional<std::string> player_name_from_text(const std::wstring& text) {
    if (player_name_problem(text).kind != PlayerNameProblem::none) return std::nullopt;
    std::string narrow = platform::cp1251_encode(text);
    if (platform::cp1251_decode(narrow) != text) return std::nullopt;
    return narrow;
}

// --- PlayerDialogScreen ---------------------------------------------------------

PlayerDialogScreen::PlayerDialogScreen(ScreenSystem& system, const std::string& skin_path)
    : BasicModalScreen(system, skin_path),
      m_skin_path(skin_path),
      m_effect(create_screen_push_effect(*this, skin_path)),
      m_buttons(control(), skin_path) {}

PlayerDialogScreen::~PlayerDialogScreen() = default;

kiln::ImageTextPushButton& PlayerDialogScreen::add_button(const std::string& key, std::function<void()> on_click) {
    return m_buttons.add(key, std::move(on_click));
}

// Callers here use the result without a test, so a key must be one that the screen's constructor
// passed to add_button.
kiln::ImageTextPushButton* PlayerDialogScreen::button(const std::string& key) const { return m_buttons.find(key); }

kiln::PushScreenEffect* PlayerDialogScreen::push_screen_effect() { return m_effect.get(); }

void PlayerDialogScreen::queue_pop() { screen_system().queue_pop_screen(); }

// A missing controller and a controller without a session both end in the failed expectation.
// Callers in this file still test the pointer. The player list asks for the session in its
// constructor already, so the controller must have one before that screen is made.
core::Session* PlayerDialogScreen::session() const {
    SessionControllerBase* controller = session_controller();
    core::Session* current = controller ? controller->session() : nullptr;
    TOVIK_EXPECT(current != nullptr);
    return current;
}

// --- SelectPlayerScreen ---------------------------------------------------------

SelectPlayerScreen::SelectPlayerScreen(ScreenSystem& system)
    : PlayerDialogScreen(system, skin_path),
      m_list(std::make_unique<kiln::ListBox>(*control().widget(), std::string(skin_path) + "/list-box")) {
    add_button("ok", [this] { on_forward(); });
    add_button("new-player", [this] { on_new_player(); });
    add_button("remove-player", [this] { on_remove_player(); });
    // A double click passes its own line and the ok button passes the selected one; both go
    // through the same range test in select.
    m_list->set_on_double_click([this](int line) { select(line); });
    fill();
}

SelectPlayerScreen::~SelectPlayerScreen() = default;

// Rebuilds the lines in the order of the profile list, one line for each profile. select and the
// removal use a line's index as the profile's index, so sorting or filtering the lines here would
// make them act on the wrong player.
void SelectPlayerScreen::fill() {
    m_list->remove_all_lines();
    core::Session* current = session();
    if (!current) return;
    core::ProfileList& profiles = current->profiles();
    for (std::size_t i = 0; i < profiles.size(); ++i) m_list->add_line(platform::cp1251_decode(profiles.at(i)->name()));
    const std::string last = current->last_logged_name();
    // The first line is the fallback and -1 means an empty list. With three profiles and the last
    // player at index 2 the loop moves the selection to 2; if that player has been removed, it
    // stays 0.
    int line = m_list->line_count() > 0 ? 0 : -1;
    if (!last.empty() && profiles.contains(last)) {
        // The line by its full text (a long name is shown shortened).
        const std::vector<std::wstring>& texts = m_list->full_texts();
        const std::wstring wanted = platform::cp1251_decode(last);
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (texts[i] == wanted) {
                line = static_cast<int>(i);
                break;
            }
    }
    m_list->set_selected(line);
}

void SelectPlayerScreen::on_activated() {
    PlayerDialogScreen::on_activated();
    fill();
}

// Brings both buttons in line with the selection at each step, so no code that changes the list
// has to do it. With no line selected neither can be pressed.
void SelectPlayerScreen::on_calculate() {
    PlayerDialogScreen::on_calculate();
    const bool selected = m_list->selected_index() != -1;
    button("ok")->set_enabled(selected);
    button("remove-player")->set_enabled(selected);
}

void SelectPlayerScreen::on_forward() { select(m_list->selected_index()); }

void SelectPlayerScreen::select(int index) {
    core::Session* current = session();
    if (index < 0 || !current || static_cast<std::size_t>(index) >= current->profiles().size()) return;
    queue_pop();
    // The old player is logged out before the new one becomes current, so that what is saved at
    // leaving, such as the painting, still goes to the old name. Choosing the player who is
    // already current runs the same log-out and entry again.
    current->log_out();
    current->set_current_profile(current->profiles().at(static_cast<std::size_t>(index)));
    save_profiles(current->profiles());
}

void SelectPlayerScreen::on_new_player() {
    SessionControllerBase* controller = session_controller();
    if (!controller) return;
    NewPlayerScreen* dialog = controller->create_new_player_screen(true);
    // The callback holds a plain pointer to this list, which must therefore still exist when the
    // name arrives. Cancelling is allowed here and comes back as an empty name.
    dialog->set_on_name([this](const std::string& name) { on_name_entered(name); });
    screen_system().queue_push_modal_screen(dialog);
}

void SelectPlayerScreen::on_name_entered(const std::string& name) {
    // This pop closes the name dialog for both outcomes. A cancelled dialog ends there and leaves
    // the list open; after a new player is added and made current, the second pop closes the list
    // as well.
    queue_pop();
    core::Session* current = session();
    if (name.empty() || !current) return;
    core::ProfileList& profiles = current->profiles();
    profiles.add(boost::make_shared<core::Profile>(name));
    current->set_current_profile(profiles.find(name));
    queue_pop();
}

void SelectPlayerScreen::on_remove_player() {
    core::Session* current = session();
    SessionControllerBase* controller = session_controller();
    const int index = m_list->selected_index();
    if (index < 0 || !current || !controller || static_cast<std::size_t>(index) >= current->profiles().size()) return;
    ConfirmRemovePlayerScreen* dialog =
        controller->create_confirm_remove_player_screen(current->profiles().at(static_cast<std::size_t>(index))->name());
    // The question shows the name selected now, but the removal reads the selection again when the
    // answer comes, which is why remove_selected repeats the range tests.
    dialog->set_notify([this] { remove_selected(); });
    screen_system().queue_push_modal_screen(dialog);
}

void SelectPlayerScreen::remove_selected() {
    core::Session* current = session();
    const int index = m_list->selected_index();
    if (index < 0 || !current || static_cast<std::size_t>(index) >= current->profiles().size()) return;
    core::ProfileList& profiles = current->profiles();
    // A shared pointer of its own keeps the profile usable through the log-out and the deletions
    // below, whatever else lets go of it.
    const boost::shared_ptr<core::Profile> profile = profiles.at(static_cast<std::size_t>(index));
    // Play must not go on with a profile that is no longer kept.
    if (profile == current->current_profile()) current->log_out();
    if (profile->has_property<core::CampaignPlayer>()) current->remove_player_folder(*profile);
    // After the log-out, which saves the painting: nothing of the player
    // waits for the next player of that name.
    remove_painting(profile->name());
    // The entry is removed by the index read at the top, so nothing between may reorder the list.
    // The folders go first because they are found through the profile.
    profiles.remove(static_cast<std::size_t>(index));
    save_profiles(profiles);
}

// --- NewPlayerScreen ------------------------------------------------------------

NewPlayerScreen::NewPlayerScreen(ScreenSystem& system, bool cancel_allowed)
    : PlayerDialogScreen(system, skin_path),
      m_edit(std::make_unique<kiln::EditBox>(*control().widget(), std::string(skin_path) + "/edit")),
      m_cancel_allowed(cancel_allowed) {
    kiln::ImageTextPushButton& ok = add_button("ok", [this] { on_forward(); });
    kiln::ImageTextPushButton& cancel = add_button("cancel", [this] { on_back(); });
    m_edit->set_on_char([this] { check_name(); });
    m_edit->set_max_text_width(g_name_max_width.value());
    const int width = control().dimensions().width;
    // Without a cancel button ok moves to the middle: in a dialog 400 wide, an ok button 100 wide
    // gets x = 150.
    if (!cancel_allowed) {
        ok.set_position({(width - ok.dimensions().width) / 2, ok.position().y});
        cancel.hide();
    }
    // The edit box starts empty, so ok stays off until check_name, run on typed characters,
    // accepts the text.
    ok.disable();
    kiln::Skin& language = kiln::skin();
    const std::string node = std::string(skin_path) + "/text";
    m_prompt.set_font(language.font_at(node));
    m_prompt.set_color(language.color(node));
    m_prompt.set_text(language.text(node));
    // The large size is only room for measuring. fit_size must come before the position, which is
    // centred by the fitted width: 240 in a dialog of 400 gives x = 80.
    m_prompt.set_size({1024, 768});
    m_prompt.fit_size();
    m_prompt.set_position({(width - m_prompt.size().width) / 2, language.integer(node, "position_y", 0)});
    const std::string hint = std::string(skin_path) + "/hint";
    m_hint.set_font(language.font_at(hint));
    m_hint.set_color(language.color(hint));
    m_hint.set_line_centering(true);
}

NewPlayerScreen::~NewPlayerScreen() = default;

// Judges the text anew at each change. ok needs a name that converts, a session, and no profile of
// that name; the hint is set from the same results, so the two are decided together.
void NewPlayerScreen::check_name() {
    const std::wstring& text = m_edit->text();
    const PlayerNameProblem problem = player_name_problem(text);
    const std::optional<std::string> name = player_name_from_text(text);
    core::Session* current = session();
    const bool taken = name && current && current->profiles().contains(*name);
    button("ok")->set_enabled(name && current && !taken);
    const std::string key = std::string(skin_path) + "/hint";
    m_hint.set_text(name_hint(key, problem, taken));
    // Wrapped within the dialog, centred under the name.
    const int width = control().dimensions().width;
    // Leaves 24 on either side, so a dialog 400 wide wraps the hint at 352; the lower limit of 1
    // keeps the width positive in a very narrow dialog. The size is set again each time because
    // fit_size changed it for the previous text.
    m_hint.set_size({std::max(width - 2 * 24, 1), 768});
    m_hint.fit_size();
    m_hint.set_position({(width - m_hint.size().width) / 2, kiln::skin().integer(key, "position_y", 0)});
}

void NewPlayerScreen::on_activated() {
    PlayerDialogScreen::on_activated();
    // With the focus on the edit box the player can type without clicking it first.
    if (Kiln::WidgetManager* widgets = screen_system().widget_manager()) widgets->set_focus(m_edit.get());
}

void NewPlayerScreen::on_back() {
    // Hiding the button does not stop other callers of on_back, so the flag is tested here too.
    // The empty string can stand for "cancelled" because on_forward never sends one: an empty text
    // yields no name.
    if (m_cancel_allowed) call_copy(m_on_name, std::string());
}

void NewPlayerScreen::on_forward() {
    // The button's state carries the test for a name already taken, which player_name_from_text
    // does not make. Without this line a call that bypasses the button could hand on a duplicate.
    if (!button("ok")->enabled()) return;
    const std::optional<std::string> name = player_name_from_text(m_edit->text());
    if (name) call_copy(m_on_name, *name);
}

void NewPlayerScreen::on_screen_control_draw(Kiln::Graphics* g) {
    PlayerDialogScreen::on_screen_control_draw(g);
    if (!g) return;
    // The prompt and the hint are drawn by hand after the base class, so that they lie over the
    // dialog's own picture.
    m_prompt.draw(*g);
    m_hint.draw(*g);
}

// --- SelectGameModeScreen -------------------------------------------------------

SelectGameModeScreen::SelectGameModeScreen(ScreenSystem& system) : ButtonDialogScreen(system, skin_path, false) {
    add_button("campaign", [this] { on_button(campaign); });
    add_button("single", [this] { on_button(single); });
    add_button("back", [this] { on_button(back); });
}

// Only reports the choice; closing the dialog or going on to a game is left to the handler.
void SelectGameModeScreen::on_button(ButtonId id) { call_copy(m_on_button, id); }

// --- OptionsScreen --------------------------------------------------------------

OptionsScreen::OptionsScreen(ScreenSystem& system)
    : PlayerDialogScreen(system, skin_path), m_settings(std::make_unique<kiln::UserSettings>(this)) {
    const std::string p = skin_path;
    add_button("ok", [this] { on_button(ok); });
    add_button("cancel", [this] { on_button(cancel); });
    add_button("credits", [this] { on_credits(); });
    m_music = std::make_unique<kiln::Slidebar>(*control().widget(), p + "/music");
    m_sound = std::make_unique<kiln::Slidebar>(*control().widget(), p + "/sound");
    m_music->set_on_value([this](int volume) { on_music_volume(volume); });
    m_sound->set_on_value([this](int volume) { on_sound_volume(volume); });
    m_full_screen = std::make_unique<kiln::ImageCheckButton>(control(), p + "/full-screen");
    m_acceleration = std::make_unique<kiln::ImageCheckButton>(control(), p + "/acceleration");
    m_custom_cursors = std::make_unique<kiln::ImageCheckButton>(control(), p + "/custom-cursors");
    m_full_screen->set_on_checked_changed([this](bool) { on_full_screen(); });
    m_acceleration->set_on_checked_changed([this](bool) { on_acceleration(); });
    m_custom_cursors->set_on_checked_changed([this](bool) { on_custom_cursors(); });
    // The handlers apply each change at once and the former values are not kept here, so there is
    // nothing for cancel to bring back. The button still exists and is wired to the callback.
    button("cancel")->hide();
    // Comes last because refresh writes to all the sliders and check boxes made above.
    refresh();
}

OptionsScreen::~OptionsScreen() = default;

void OptionsScreen::on_button(ButtonId id) { call_copy(m_on_button, id); }

// Copies the settings into the controls. If the 3D test has not passed, the acceleration box is
// shown unchecked and disabled whatever the settings say, and a later refresh does not enable it
// again.
void OptionsScreen::refresh() {
    m_full_screen->set_checked(m_settings->full_screen());
    if (kiln::is_3d_test_passed()) {
        m_acceleration->set_checked(m_settings->acceleration_3d());
    } else {
        m_acceleration->set_checked(false);
        m_acceleration->disable();
    }
    m_custom_cursors->set_checked(m_settings->custom_cursors());
    m_music->set_value_percent(m_settings->music_volume());
    m_sound->set_value_percent(m_settings->sound_volume());
}

// The settings may have changed while the dialog was disabled, so the controls are read from them
// again.
void OptionsScreen::on_enabled() {
    PlayerDialogScreen::on_enabled();
    refresh();
}

void OptionsScreen::on_music_volume(int volume) {
    m_settings->set_music_volume(volume);
    m_settings->apply();
}

// During a drag each value is stored and applied silently; the measuring sound waits until the
// thumb is let go, or every small movement would start another one.
void OptionsScreen::on_sound_volume(int volume) {
    m_settings->set_sound_volume(volume);
    // The value that comes with the thumb's release.
    if (!m_sound->dragging()) kiln::play_sound(kiln::skin().path(std::string(skin_path) + "/measuring-sound"), false);
    m_settings->apply();
}

void OptionsScreen::on_full_screen() {
    m_settings->set_full_screen(m_full_screen->checked());
    m_settings->apply();
}

void OptionsScreen::on_acceleration() {
    m_settings->set_acceleration_3d(m_acceleration->checked());
    m_settings->apply();
}

void OptionsScreen::on_custom_cursors() {
    m_settings->set_custom_cursors(m_custom_cursors->checked());
    m_settings->apply();
}

void OptionsScreen::on_credits() {
    // Credits are made anew at each press and passed on as a shared pointer, unlike the dialogs
    // that come from the controller's slots.
    if (SessionControllerBase* controller = session_controller())
        controller->push_screen(std::make_shared<CreditsScreen>(screen_system()));
}

void OptionsScreen::on_screen_control_draw(Kiln::Graphics* g) {
    PlayerDialogScreen::on_screen_control_draw(g);
    if (!g) return;
    kiln::Skin& language = kiln::skin();
    const std::string p = skin_path;
    g->set_font(language.font(p + "/volumes_titles/font"));
    // The caption's text stands at the slider's own node, its colour and position in the "title"
    // node beneath it.
    for (const char* volume : {"/sound", "/music"}) {
        const std::string title = p + volume + "/title";
        g->set_color(language.color(title));
        const math::Point2<int> at = language.position(title);
        g->draw_string(language.text(p + volume), at.x, at.y);
    }
    const std::string titles = p + "/check_boxes_titles";
    const int x = language.integer(titles, "x");
    Kiln::Font* font = language.font(titles + "/font");
    g->set_font(font);
    g->set_color(language.color(titles));
    // These are the keys of the caption texts, spelled with underscores, while the constructor's
    // control nodes are "/acceleration" and "/custom-cursors". The two spellings name different
    // skin nodes and must not be unified on one side only.
    const std::pair<const char*, kiln::ImageCheckButton*> boxes[] = {
        {"/full-screen", m_full_screen.get()},
        {"/acceleration_3d", m_acceleration.get()},
        {"/custom_cursors", m_custom_cursors.get()},
    };
    // The caption follows its box vertically, one font height below the box's top: a box at y =
    // 200 with a font 16 high gives 216. Without a font the box's own y is used.
    for (const auto& [caption, box] : boxes)
        g->draw_string(language.text(p + caption), x, box->position().y + (font ? font->height() : 0));
}

// --- The session controller's slots of this file's screens ------------------

NewPlayerScreen* SessionControllerBase::create_new_player_screen(bool cancel_allowed) {
    // The caller gets a plain pointer that it does not delete: it sets the callback and then
    // queues the screen, as on_new_player does. Passing false makes a dialog that can be left only
    // with a valid name.
    return fill_slot<NewPlayerScreen>(new_player, cancel_allowed);
}

SelectPlayerScreen* SessionControllerBase::create_select_player_screen() {
    return fill_slot<SelectPlayerScreen>(select_player);
}

SelectGameModeScreen* SessionControllerBase::create_select_game_mode_screen() {
    return fill_slot<SelectGameModeScreen>(select_game_mode);
}

OptionsScreen* SessionControllerBase::create_options_screen() {
    return fill_slot<OptionsScreen>(options);
}

}  // namespace tovik::game::gui

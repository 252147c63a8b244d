// The two playback dialogs, "Jump To Time" and "Marker List", built from the
// framework's own message dialog: a modal dialog of the application with an
// edit field or a list inside its frame, waited for with the message loop
// running nested.
//
// While one is up the played game holds still: no update runs and no
// recorded record is applied, so that the recording stays in step; the live
// input, which playback otherwise ignores, goes to the dialog instead.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/app/app_base.h"
#include "framework/app/dialog.h"
#include "framework/app/edit_widget.h"
#include "framework/app/list_widget.h"
#include "framework/app/scrollbar_widget.h"
#include "framework/app/widget_manager.h"
#include "framework/graphics/font.h"
#include "platform/text.h"

namespace Kiln {

namespace {

// Ids of the application's dialogs the game's own are not expected to use.
constexpr int jump_dialog_id = 0x4A554D50;
constexpr int marker_dialog_id = 0x4D41524B;
constexpr int control_id = 100;
constexpr int ok_button = 1000;
constexpr int cancel_button = 1001;
constexpr int key_escape = 27;

// What a dialog answers; shared with the caller, so that it can still be
// read when the dialog was taken away and deleted during the wait.
struct Outcome {
    bool ok = false;
    std::wstring text;
    int chosen = -1;
};

// A modal dialog of the given size, without the application as listener:
// its buttons are its own business and never reach the game's handlers.
class PlaybackDialog : public Dialog {
public:
    PlaybackDialog(int id, const std::wstring& header, const std::wstring& footer, int mode,
                   std::shared_ptr<Outcome> outcome)
        : Dialog(nullptr, nullptr, id, true, header, L"", footer, mode), m_outcome(std::move(outcome)) {
        m_dialog_listener = nullptr;
        // Fonts are made here, so that the controls inside can share them.
        preferred_height(200);
    }

    // The top of the space below the header, in dialog coordinates.
    int body_top() {
        Font* f = header_font();
        const int header = f ? f->height() - f->ascent_padding() : 0;
        return m_background_insets.top + m_content_insets.top + header + m_header_gap;
    }
    int body_left() const { return m_background_insets.left + m_content_insets.left; }
    int body_width() const {
        return width - m_background_insets.left - m_content_insets.left - m_content_insets.right -
               m_background_insets.right;
    }
    // Sized to hold a body of `body_height` between the header and the
    // buttons, centred in the game area (which it never outgrows).
    void place(AppBase& app, int w, int body_height) {
        w = std::max(std::min(w, app.m_width), 1);
        const int h = std::min(preferred_height(w) + body_height + 8, std::max(app.m_height, 1));
        resize((app.m_width - w) / 2, std::max((app.m_height - h) / 2, 0), w, h);
    }

protected:
    std::shared_ptr<Outcome> m_outcome;
};

class JumpDialog : public PlaybackDialog, public EditListener {
public:
    JumpDialog(AppBase& app, const std::string& text, std::shared_ptr<Outcome> outcome)
        : PlaybackDialog(jump_dialog_id, L"Jump To Time", L"", 2, std::move(outcome)), m_edit(control_id, this) {
        m_yes_button->m_label = L"Ok";
        m_no_button->m_label = L"Cancel";
        m_edit.set_fonts(lines_font(), nullptr);
        const int edit_height = (lines_font() ? lines_font()->height() : 16) + 8;
        place(app, 348, edit_height);
        m_edit.resize(body_left(), body_top(), body_width(), edit_height);
        add_widget(&m_edit);
        // The last text comes up selected, so that typing replaces it.
        m_edit.set_text(platform::cp1251_decode(text), true);
    }
    ~JumpDialog() override {
        if (m_parent) m_parent->remove_widget(this);
        remove_widget(&m_edit);
    }
    EditWidget& edit() { return m_edit; }

    void button_depress(int id) override {
        if (id == ok_button) accept();
        Dialog::button_depress(id);
    }
    // Enter is the default button, Escape the other one.
    void text_entered(int, const std::wstring&) override {
        accept();
        set_result(ok_button);
    }
    bool allow_key(int, int key) override {
        if (key != key_escape) return true;
        set_result(cancel_button);
        return false;
    }
    bool allow_char(int, wchar_t) override { return true; }
    bool allow_text(int, const std::wstring&) override { return true; }

private:
    void accept() {
        m_outcome->ok = true;
        m_outcome->text = m_edit.m_text;
    }
    EditWidget m_edit;
};

class MarkerDialog : public PlaybackDialog, public ListListener {
public:
    MarkerDialog(AppBase& app, const std::vector<std::string>& items, std::shared_ptr<Outcome> outcome)
        : PlaybackDialog(marker_dialog_id, L"Marker List", L"Cancel", 3, std::move(outcome)),
          m_list(control_id, lines_font(), this),
          m_scrollbar(control_id + 1, &m_list) {
        for (const std::string& item : items) m_list.add_line(platform::cp1251_decode(item), false);
        m_list.m_scrollbar = &m_scrollbar;
        m_scrollbar.set_invisible_if_no_scroll(true);
        // Wide enough for the widest entry (plus a character), where the
        // game area allows: no entry needs a sideways scroll.
        const int bar = 16;
        Font* f = lines_font();
        const int slack = f ? f->string_width(L"W") : 8;
        const int frame = 348 - 300;
        place(app, std::max(348, m_list.max_line_width() + slack + bar + frame), 300);
        const int list_height = std::max(height - body_top() - (height - m_yes_button->y + y) - 8, 0);
        m_list.resize(body_left(), body_top(), std::max(body_width() - bar, 0), list_height);
        m_scrollbar.resize_scrollbar(body_left() + body_width() - bar, body_top(), bar, list_height);
        m_scrollbar.set_max_value(double(m_list.line_count()));
        m_scrollbar.set_page_size(m_list.m_page_size);
        add_widget(&m_list);
        add_widget(&m_scrollbar);
    }
    ~MarkerDialog() override {
        if (m_parent) m_parent->remove_widget(this);
        remove_widget(&m_scrollbar);
        remove_widget(&m_list);
    }
    ListWidget& list() { return m_list; }

    // A double click picks the entry; a single one only marks it.
    void list_clicked(int, int line, int clicks) override {
        if (line < 0 || line >= m_list.line_count()) return;
        m_list.set_selected(line);
        if (clicks != 2) return;
        m_outcome->chosen = line;
        set_result(ok_button);
    }
    void list_closed(int) override {}
    void list_hilite_changed(int, int, int) override {}

private:
    ListWidget m_list;
    ScrollbarWidget m_scrollbar;
};

// Holds the game still for as long as a playback dialog is up.
class HeldPlayback {
public:
    explicit HeldPlayback(std::atomic<bool>& open) : m_open(open), m_was(open.exchange(true)) {}
    ~HeldPlayback() { m_open = m_was; }
    HeldPlayback(const HeldPlayback&) = delete;
    HeldPlayback& operator=(const HeldPlayback&) = delete;

private:
    std::atomic<bool>& m_open;
    bool m_was;
};

}  // namespace

// Shows the dialog, waits for it and takes it away again (it is deleted once
// the current message step has been left). The game's timing starts afresh
// afterwards, so that the time the dialog was up is not caught up.
template <typename D, typename... Args>
static void run_playback_dialog(AppBase& app, std::atomic<bool>& open, Args&&... args) {
    HeldPlayback hold(open);
    auto* dialog = new D(app, std::forward<Args>(args)...);
    const int id = dialog->m_id;
    app.add_dialog_with_id(id, dialog);
    if (WidgetManager* tree = app.widget_tree()) {
        if constexpr (std::is_same_v<D, JumpDialog>) tree->set_focus(&dialog->edit());
    }
    dialog->wait_for_result(false);
    if (app.get_dialog(id) == dialog) app.kill_dialog_by_id(id);
    app.restart_frame_timing();
}

bool AppBase::run_demo_jump_dialog(std::string& text) {
    if (m_demo_dialog_open || !widget_tree()) return false;
    auto outcome = std::make_shared<Outcome>();
    run_playback_dialog<JumpDialog>(*this, m_demo_dialog_open, text, outcome);
    if (!outcome->ok) return false;
    text = platform::cp1251_encode(outcome->text);
    return true;
}

int AppBase::run_marker_list_dialog(const std::vector<std::string>& items) {
    if (m_demo_dialog_open || !widget_tree()) return -1;
    auto outcome = std::make_shared<Outcome>();
    run_playback_dialog<MarkerDialog>(*this, m_demo_dialog_open, items, outcome);
    return outcome->chosen;
}

}  // namespace Kiln

// Message dialogs and the application's dialogs by id: layout, heights,
// dragging, the frame, the registry of dialogs and waiting for a result
// through scripted message steps.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "framework/app/dialog.h"
#include "framework/app/widget_fonts.h"
#include "tests/framework/app/scripted_tree_app.h"

namespace {

using kiln_test::FakeFont;
using kiln_test::MouseScript;
using Kiln::Dialog;
using Strings = std::vector<std::string>;

// System fonts of (points + 2) pixels with an ascent padding of 2.
struct PaddedFont : FakeFont {
    PaddedFont(std::vector<Drawn>* drawn, int points) : FakeFont(drawn, points, points + 2) { m_ascent_padding = 2; }
    Kiln::Font* duplicate() override { return new PaddedFont(*this); }
};
std::vector<FakeFont::Drawn> g_tree_drawn;
Kiln::Font* make_padded_font(Kiln::AppBase*, const std::string&, int points, int, bool, bool, bool) {
    return new PaddedFont(&g_tree_drawn, points);
}

// An application with a real widget tree on a 1024 x 768 game area, whose
// message steps run a script of input (and end the loop when it runs out).
struct TreeDialogApp : kiln_test::ScriptedTreeApp {
    Strings log;
    std::function<void(int)> on_depress;

    TreeDialogApp() : ScriptedTreeApp(1024, 768) { Kiln::set_system_font_maker(make_padded_font); }
    ~TreeDialogApp() override { Kiln::set_system_font_maker(nullptr); }

    void button_press(int id) override { log.push_back("press " + std::to_string(id)); }
    void button_depress(int id) override {
        log.push_back("depress " + std::to_string(id));
        if (on_depress) on_depress(id);
    }
    void modal_dialog_added_hook() override { log.push_back("modal added"); }
    void modal_dialog_removed_hook() override { log.push_back("modal removed"); }

    const std::list<Dialog*>& dialog_list() const { return m_dialog_list; }
    bool in_tree(Kiln::Widget* w) const { return tree->has_widget(w); }
    // The centre of a widget in manager coordinates.
    static std::pair<int, int> centre(Kiln::Widget* w) { return {w->x + w->width / 2, w->y + w->height / 2}; }
    void click(Kiln::Widget* w) {
        const auto [cx, cy] = centre(w);
        mouse.click(cx, cy);
    }
};

TEST(DialogLayout, ButtonsByModeAndTheirPlaces) {
    struct Case {
        int mode;
        Strings labels;
        std::vector<Kiln::Rect> rects;
    };
    // A dialog of 400 x 200 at (100, 50) with the default insets.
    const std::vector<Case> cases = {
        {1, {"YES", "NO"}, {Kiln::Rect(124, 202, 172, 24), Kiln::Rect(304, 202, 172, 24)}},
        {2, {"OK", "CANCEL"}, {Kiln::Rect(124, 202, 172, 24), Kiln::Rect(304, 202, 172, 24)}},
        {3, {"Close"}, {Kiln::Rect(124, 202, 352, 24)}},
        {0, {}, {}},
        {7, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TreeDialogApp app;
        Dialog d(nullptr, nullptr, 1, false, L"H", L"", L"Close", c.mode);
        d.resize(100, 50, 400, 200);
        Strings labels;
        std::vector<Kiln::Rect> rects;
        for (Kiln::DialogButton* b : {d.m_yes_button.get(), d.m_no_button.get()}) {
            if (!b) continue;
            labels.push_back(std::string(b->m_label.begin(), b->m_label.end()));
            rects.push_back(b->rect());
        }
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(rects, c.rects);
        if (d.m_yes_button) {
            EXPECT_EQ(d.m_yes_button->m_id, 1000);
        }
        if (d.m_no_button) {
            EXPECT_EQ(d.m_no_button->m_id, 1001);
        }
    }
}

TEST(DialogLayout, PreferredHeight) {
    // Header font 16 high with padding 2; its line spacing 16; no lines.
    struct Case {
        const char* name;
        std::wstring header, footer;
        int mode;
        int height;
    };
    const std::vector<Case> cases = {
        {"header only", L"H", L"", 0, 48 + 16 - 2},
        {"nothing at all", L"", L"", 0, 48},
        {"header, footer and two buttons", L"H", L"F", 1, 48 + 14 + 8 + 16 + 8 + 24 + 8},
        {"mode 3: the footer is the button's label, not a line", L"H", L"F", 3, 48 + 14 + 8 + 24 + 8},
        {"buttons only", L"", L"", 2, 48 + 24 + 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeDialogApp app;
        Dialog d(nullptr, nullptr, 1, false, c.header, L"", c.footer, c.mode);
        EXPECT_EQ(d.preferred_height(400), c.height);
    }
}

TEST(DialogLayout, ColourRowsThreeAndFourReachTheButtons) {
    TreeDialogApp app;
    Dialog d(nullptr, nullptr, 1, false, L"", L"", L"", 1);
    EXPECT_EQ(d.m_yes_button->colour(0), Kiln::Color(0, 0, 0));  // no button image
    d.set_colour(3, Kiln::Color(1, 2, 3));
    d.set_colour(4, Kiln::Color(4, 5, 6));
    for (Kiln::DialogButton* b : {d.m_yes_button.get(), d.m_no_button.get()}) {
        EXPECT_EQ(b->colour(0), Kiln::Color(1, 2, 3));
        EXPECT_EQ(b->colour(1), Kiln::Color(4, 5, 6));
    }
}

TEST(DialogDraw, DrawnFrameWithShadow) {
    TreeDialogApp app;
    Dialog d(nullptr, nullptr, 1, false, L"Title", L"", L"", 0);
    d.resize(0, 0, 100, 80);
    auto screen = kiln_test::screen_image(100, 80);
    Kiln::Graphics g(screen.get());
    g.set_color(Kiln::Color(255, 255, 255));
    g.fill_rect(0, 0, 100, 80);
    g_tree_drawn.clear();
    d.draw(g);
    EXPECT_EQ(kiln_test::pixel(*screen, 12, 40), 0xFFFFFFFFu);  // outline
    EXPECT_EQ(kiln_test::pixel(*screen, 40, 40), 0xFF505050u);  // face
    EXPECT_EQ(kiln_test::pixel(*screen, 5, 5), 0xFFFFFFFFu);    // outside the frame
    const std::uint32_t shadow = kiln_test::pixel(*screen, 94, 50);
    EXPECT_NEAR(int((shadow >> 16) & 0xFF), 127, 1);            // half-transparent black
    EXPECT_EQ(kiln_test::pixel(*screen, 94, 10), 0xFFFFFFFFu);  // the shadow starts at y 24
    ASSERT_FALSE(g_tree_drawn.empty());
    EXPECT_EQ(g_tree_drawn[0].text, L"Title");
    EXPECT_EQ(g_tree_drawn[0].y, 24 + 14 - 2);  // baseline: top inset + ascent - padding
}

TEST(DialogDrag, DraggingStaysNearTheManager) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> moves;  // cursor positions while held
        int clicks;
        int x, y;
    };
    // The dialog starts at (100, 100), 200 x 100, grabbed at (150, 150).
    const std::vector<Case> cases = {
        {"a plain drag", {{170, 160}}, 1, 120, 110},
        {"far left stops at -8", {{-500, 150}}, 1, -8, 100},
        {"back right it moves at once", {{-500, 150}, {10, 150}}, 1, 2, 100},
        {"far right and down stop 8 past the edges", {{3000, 3000}}, 1, 1024 - 200 + 8, 768 - 100 + 8},
        {"a double click does not drag", {{170, 160}}, 2, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeDialogApp app;
        auto* d = new Dialog(nullptr, nullptr, 5, false, L"", L"", L"", 0);
        d->resize(100, 100, 200, 100);
        app.add_dialog(d);
        app.mouse.press(150, 150, c.clicks);
        if (c.clicks == 1) {
            EXPECT_EQ(app.cursor_kind(), 2);
        }
        for (const auto& [mx, my] : c.moves) app.mouse.move(mx, my);
        EXPECT_EQ(d->x, c.x);
        EXPECT_EQ(d->y, c.y);
        app.mouse.release(c.moves.back().first, c.moves.back().second, c.clicks);
        EXPECT_EQ(app.cursor_kind(), 0);
        EXPECT_FALSE(d->m_dragging);
    }
}

TEST(AppDialogs, SizedAddedAndLayeredAboveTheDialog) {
    TreeDialogApp app;
    Dialog* d = app.do_dialog(4, true, L"Header", L"", L"", 1);
    EXPECT_EQ(d->rect(), Kiln::Rect(256, 153, 512, d->preferred_height(512)));
    EXPECT_EQ(app.get_dialog(4), d);
    EXPECT_EQ(app.tree->m_base_modal_widget, d);
    EXPECT_EQ(app.log, (Strings{"modal added"}));
    // The buttons live beside the dialog, directly above it, and stay there
    // through a z-order change.
    const auto order = [&] { return std::vector<Kiln::Widget*>(app.tree->children().begin(), app.tree->children().end()); };
    EXPECT_EQ(order(), (std::vector<Kiln::Widget*>{d, d->m_yes_button.get(), d->m_no_button.get()}));
    Kiln::Widget other;
    app.tree->add_widget(&other);
    app.tree->bring_to_front(d);
    const auto after = order();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0], &other);
    EXPECT_EQ(after[1], d);
    app.tree->remove_widget(&other);
}

TEST(AppDialogs, ReplacingRemovingAndReadding) {
    TreeDialogApp app;
    Dialog* first = app.do_dialog(7, true, L"A", L"", L"", 1);
    Dialog* second = app.do_dialog(7, true, L"B", L"", L"", 1);
    EXPECT_EQ(app.dialog_count(), 1);
    EXPECT_EQ(app.get_dialog(7), second);
    EXPECT_FALSE(app.in_tree(first));  // removed at once, deleted once the step ends
    EXPECT_EQ(app.log, (Strings{"modal added", "modal removed", "modal added"}));
    app.flush_deferred_deletes();

    EXPECT_FALSE(app.kill_dialog_by_id(99));
    EXPECT_EQ(app.dialog_count(), 1);

    // Re-adding a kept dialog under its own id leaves it kept and alive.
    app.add_dialog(second);
    app.flush_deferred_deletes();
    EXPECT_EQ(app.get_dialog(7), second);
    EXPECT_EQ(app.dialog_list(), (std::list<Dialog*>{second}));
    EXPECT_EQ(second->m_header, L"B");  // still readable (ASan)

    // Under another id it moves there.
    app.add_dialog_with_id(8, second);
    app.flush_deferred_deletes();
    EXPECT_EQ(app.get_dialog(7), nullptr);
    EXPECT_EQ(app.get_dialog(8), second);
    EXPECT_EQ(app.dialog_count(), 1);

    // Without either flag: unregistered and no longer modal, but kept in
    // the tree and alive; the caller owns it.
    EXPECT_TRUE(app.remove_dialog(8, false, false));
    app.flush_deferred_deletes();
    EXPECT_EQ(app.dialog_count(), 0);
    EXPECT_TRUE(app.in_tree(second));
    EXPECT_NE(app.tree->m_base_modal_widget, second);
    delete second;  // takes itself and its buttons out of the tree
    EXPECT_TRUE(app.tree->children().empty());

    // Dialogs still open when the application ends are deleted with it
    // (the leak checker would see them otherwise).
    app.do_dialog(1, false, L"", L"", L"", 2);
    app.do_dialog(2, true, L"", L"", L"", 2);
}

TEST(DialogWait, ScriptedInput) {
    struct Case {
        const char* name;
        int clicks_on;  // 1000 or 1001, 0 for none
        bool remove;
        int result;
        bool kept;
        int steps_left;
    };
    const std::vector<Case> cases = {
        {"NO ends it and the dialog goes", 1001, true, 1001, false, 1},
        {"YES without removing keeps the dialog", 1000, false, 1000, true, 1},
        {"the loop ends first", 0, true, Dialog::no_result, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeDialogApp app;
        Dialog* d = app.do_dialog(7, true, L"Sure?", L"", L"", 1);
        app.log.clear();
        app.script.push_back([] {});
        if (c.clicks_on) {
            Kiln::Widget* b = c.clicks_on == 1000 ? static_cast<Kiln::Widget*>(d->m_yes_button.get())
                                                  : static_cast<Kiln::Widget*>(d->m_no_button.get());
            app.script.push_back([&app, b] { app.click(b); });
        }
        app.script.push_back([] {});  // not reached once a result is there
        EXPECT_EQ(d->wait_for_result(c.remove), c.result);
        EXPECT_EQ(app.get_dialog(7) != nullptr, c.kept);
        EXPECT_EQ(int(app.script.size()), c.steps_left);
        if (c.clicks_on) {
            const std::string id = std::to_string(c.clicks_on == 1000 ? 2007 : 3007);
            Strings expected{"press " + id, "depress " + id};
            if (c.remove) expected.push_back("modal removed");
            EXPECT_EQ(app.log, expected);
        }
        app.flush_deferred_deletes();
    }
}

TEST(DialogWait, DialogKilledByItsOwnHandlerWhileWaiting) {
    TreeDialogApp app;
    Dialog* d = app.do_dialog(7, true, L"", L"", L"", 3);
    // The handler removes the dialog; the step deletes it before the wait
    // looks again.
    app.on_depress = [&](int) { app.kill_dialog_by_id(7); };
    app.script.push_back([&app, d] { app.click(d->m_yes_button.get()); });
    app.script.push_back([] {});
    EXPECT_EQ(d->wait_for_result(true), 1000);
    EXPECT_EQ(app.dialog_count(), 0);
    EXPECT_EQ(app.script.size(), 1u);
}

TEST(DialogWait, NeverRemovesADialogThatTookItsId) {
    struct Case {
        const char* name;
        bool delete_old;
    };
    for (const Case& c : {Case{"the old one deleted", true}, Case{"the old one only unregistered", false}}) {
        SCOPED_TRACE(c.name);
        TreeDialogApp app;
        Dialog* old = app.do_dialog(7, false, L"old", L"", L"", 1);
        Dialog* replacement = nullptr;
        app.script.push_back([&] {
            if (c.delete_old) {
                replacement = app.do_dialog(7, false, L"new", L"", L"", 1);
            } else {
                app.remove_dialog(7, false, false);
                replacement = app.new_dialog(7, false, L"new", L"", L"", 1);
                app.add_dialog(replacement);
            }
        });
        EXPECT_EQ(old->wait_for_result(true), Dialog::no_result);
        EXPECT_EQ(app.get_dialog(7), replacement);
        EXPECT_TRUE(app.in_tree(replacement));
        app.flush_deferred_deletes();
        if (!c.delete_old) delete old;
    }
}

TEST(DialogWait, LeavingTheManagerEndsTheWait) {
    TreeDialogApp app;
    Dialog* d = app.do_dialog(7, false, L"", L"", L"", 1);
    app.script.push_back([&] { app.remove_dialog(7, true, false); });
    app.script.push_back([] {});
    EXPECT_EQ(d->wait_for_result(false), Dialog::no_result);
    EXPECT_EQ(app.script.size(), 1u);
    delete d;
}

}  // namespace

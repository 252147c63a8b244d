// The list control: ordering, hilite and selection bookkeeping, the
// scrollbar it drives, and what it draws.
#include <gtest/gtest.h>

#include "framework/app/list_widget.h"
#include "tests/framework/app/widget_test_support.h"

namespace {

using kiln_test::EventLog;
using kiln_test::FakeFont;
using kiln_test::MouseScript;
using Strings = std::vector<std::string>;

struct ListLog : Kiln::ListListener {
    EventLog log;
    void list_clicked(int id, int line, int clicks) override {
        log.add("clicked " + std::to_string(id) + " " + std::to_string(line) + " " + std::to_string(clicks));
    }
    void list_closed(int id) override { log.add("closed " + std::to_string(id)); }
    void list_hilite_changed(int id, int old_line, int new_line) override {
        log.add("hilite " + std::to_string(id) + " " + std::to_string(old_line) + " " + std::to_string(new_line));
    }
};

// A list of 10-pixel lines at (0, 0) in a manager.
struct ListRig {
    // The order of these members matters: the manager takes the address of the app, the list those
    // of the font and the listener, and the mouse script refers to the manager. They are destroyed
    // in reverse.
    kiln_test::CursorApp app;
    Kiln::WidgetManager m{&app};
    std::vector<FakeFont::Drawn> drawn;
    FakeFont font{&drawn, 8, 10};
    ListLog listener;
    Kiln::ListWidget list{3, &font, &listener};
    MouseScript mouse{m};

    ListRig() {
        m.set_areas(0, 0, 300, 300);
        list.resize(0, 0, 100, 108);  // 10 lines
        m.add_widget(&list);
    }
    ~ListRig() {
        // The list is a member of the rig, so it has to leave the manager while both still exist.
        // A test may have removed it already, in which case it has no parent.
        if (list.parent()) m.remove_widget(&list);
    }
    void add(std::initializer_list<const wchar_t*> lines) {
        for (const wchar_t* l : lines) list.add_line(l, false);
    }
    std::vector<std::wstring> lines() const { return list.m_lines; }
};

TEST(ListLines, SortedInsertAndStableSort) {
    ListRig rig;
    EXPECT_EQ(rig.list.add_line(L"m", true), 0);
    EXPECT_EQ(rig.list.add_line(L"b", true), 0);
    EXPECT_EQ(rig.list.add_line(L"z", true), 2);
    EXPECT_EQ(rig.list.add_line(L"M", true), 0);  // capitals before small letters
    EXPECT_EQ(rig.list.add_line(L"m", true), 3);  // after its equal
    // Without sorting the line goes to the end, even behind a z.
    EXPECT_EQ(rig.list.add_line(L"a", false), 5);
    EXPECT_EQ(rig.lines(), (std::vector<std::wstring>{L"M", L"b", L"m", L"m", L"z", L"a"}));

    // Equal keys keep their order, and each colour goes with its line.
    struct Case {
        bool ascending;
        std::vector<std::wstring> lines;
        std::vector<int> reds;
    };
    // The lines a, b, a, B start with reds 1, 2, 3, 4. Ascending gives B 4, a 1, a 3, b 2.
    // Descending keeps a 1 ahead of a 3 too, so it is not the ascending result reversed, which
    // would put 3 first.
    for (const Case& c : {Case{true, {L"B", L"a", L"a", L"b"}, {4, 1, 3, 2}},
                          Case{false, {L"b", L"a", L"a", L"B"}, {2, 1, 3, 4}}}) {
        ListRig r;
        r.add({L"a", L"b", L"a", L"B"});
        for (int i = 0; i < 4; ++i) r.list.set_line_colour(i, Kiln::Color(i + 1, 0, 0));
        r.list.sort(c.ascending);
        EXPECT_EQ(r.lines(), c.lines);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(r.list.m_line_colours[std::size_t(i)].red, c.reds[std::size_t(i)]);
    }
}

TEST(ListLines, RemovalKeepsHiliteAndSelectionPointingAtLines) {
    struct Case {
        const char* name;
        int selected, hilite, removed;
        int selected_after, hilite_after;
    };
    const std::vector<Case> cases = {
        {"a line above: the same index, now the next line", 2, 2, 0, 2, 2},
        {"the selected and hilited line itself", 1, 1, 1, -1, -1},
        {"a line below leaves them alone", 0, 0, 2, 0, 0},
        {"the last line, selected", 3, 3, 3, -1, -1},
        {"a line above the last: the index would run past the end", 3, 3, 0, -1, -1},
        {"an index out of range changes nothing", 1, 1, 9, 1, 1},
        {"-1 changes nothing", 1, 1, -1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListRig rig;
        rig.add({L"a", L"b", L"c", L"d"});
        rig.list.set_selected(c.selected);
        // Set directly, since the hilite otherwise comes from cursor moves.
        rig.list.m_hilite = c.hilite;
        rig.list.remove_line(c.removed);
        EXPECT_EQ(rig.list.m_selected, c.selected_after);
        EXPECT_EQ(rig.list.m_hilite, c.hilite_after);
    }
}

TEST(ListLines, BadIndexesAreRefused) {
    ListRig rig;
    rig.add({L"a", L"b"});
    // With two lines, 2 is the first index past the end.
    for (int bad : {-1, 2, 1000}) {
        EXPECT_EQ(rig.list.line_text(bad), L"");
        rig.list.set_line_text(bad, L"x");
        rig.list.set_line_colour(bad, Kiln::Color(1, 2, 3));
        rig.list.set_selected(bad);
        EXPECT_EQ(rig.list.m_selected, -1);
    }
    rig.list.set_line_colour_by_text(L"missing", Kiln::Color(1, 2, 3));
    EXPECT_EQ(rig.lines(), (std::vector<std::wstring>{L"a", L"b"}));
    EXPECT_EQ(rig.list.find_line(L"b"), 1);
    EXPECT_EQ(rig.list.find_line(L"c"), -1);
    // Both lines still have colour 2, the one they were added with, so neither the bad indexes nor
    // the missing text recoloured a line.
    for (const Kiln::Color& c : rig.list.m_line_colours) EXPECT_EQ(c, rig.list.colour(2));
}

TEST(ListMouse, HiliteFollowsTheCursorAndClicksReportIt) {
    ListRig rig;
    rig.add({L"a", L"b", L"c"});
    rig.mouse.move(10, 2);    // the top margin still belongs to line 0
    rig.mouse.move(10, 16);   // line 1
    rig.mouse.move(10, 17);   // still line 1: no report
    rig.mouse.click(10, 16, 2);
    rig.mouse.move(10, 60);   // below the last line
    rig.mouse.move(10, 16);
    rig.mouse.move(200, 200); // leaves
    EXPECT_EQ(rig.listener.log.take(), (Strings{"hilite 3 -1 0", "hilite 3 0 1", "clicked 3 1 2", "hilite 3 1 -1",
                                                "hilite 3 -1 1", "hilite 3 1 -1"}));
    EXPECT_EQ(rig.list.m_selected, -1);  // the selection is the listener's to change
    EXPECT_EQ(rig.app.cursor_kind(), 0);

    rig.list.m_position = 1.5;  // scrolled: y 4 is halfway into line 1
    rig.mouse.move(10, 4);
    EXPECT_EQ(rig.list.m_hilite, 1);
}

TEST(ListScroll, PageSizeWheelAndScrollbar) {
    struct Case {
        int height;
        double page;
    };
    // The page is (height - 8) / 10 lines and never less than one: 33 gives 2.5, while 5 would
    // give a negative page and is held at 1.
    for (const Case& c : {Case{108, 10.0}, Case{33, 2.5}, Case{18, 1.0}, Case{5, 1.0}}) {
        ListRig rig;
        rig.list.resize(0, 0, 100, c.height);
        EXPECT_DOUBLE_EQ(rig.list.m_page_size, c.page) << c.height;
    }

    ListRig rig;
    Kiln::ScrollbarWidget bar(9, &rig.list);
    // Attached before the lines are added, so the bar's range can follow the list as it grows.
    rig.list.m_scrollbar = &bar;
    rig.m.add_widget(&bar);
    bar.resize_scrollbar(100, 0, 16, 108);
    // The rig sized the list before it had a bar; sizing it again with the bar attached lets the
    // page size reach it.
    rig.list.resize(0, 0, 100, 108);
    for (int i = 0; i < 30; ++i) rig.list.add_line(L"x", false);
    EXPECT_DOUBLE_EQ(bar.m_max_value, 30.0);
    EXPECT_DOUBLE_EQ(bar.m_page_size, 10.0);

    // The sign alone picks the direction, negative being towards the end of the list.
    rig.list.mouse_wheel(-1);
    EXPECT_DOUBLE_EQ(rig.list.m_position, 5.0);
    rig.list.mouse_wheel(-3);  // any number of steps moves 5 lines
    EXPECT_DOUBLE_EQ(rig.list.m_position, 10.0);
    rig.list.mouse_wheel(1);
    EXPECT_DOUBLE_EQ(rig.list.m_position, 5.0);

    rig.list.remove_line(0);
    EXPECT_DOUBLE_EQ(bar.m_max_value, 29.0);
    rig.list.remove_all();
    EXPECT_DOUBLE_EQ(bar.m_max_value, 0.0);

    // A z-order change of the list carries its scrollbar along.
    Kiln::Widget other;
    rig.m.add_widget(&other);
    // The list is now in front of the bar as well, so order_changed has to leave the bar as the
    // last child.
    rig.m.bring_to_front(&rig.list);
    rig.list.order_changed();
    EXPECT_EQ(rig.m.children().back(), &bar);
    // Both widgets are locals that die before the rig, so they must leave its manager first.
    rig.m.remove_widget(&other);
    rig.m.remove_widget(&bar);
}

TEST(ListDraw, DrawsTheVisibleLinesInTheirColours) {
    ListRig rig;
    auto screen = kiln_test::screen_image(100, 108);
    rig.add({L"a", L"b", L"c", L"d"});
    rig.list.m_page_size = 0;  // as before the first resize: lines 0 and 1
    rig.list.set_selected(1);
    rig.list.m_hilite = 0;
    Kiln::Graphics g(screen.get());
    rig.list.draw(g);
    ASSERT_EQ(rig.drawn.size(), 2u);
    EXPECT_EQ(rig.drawn[0].text, L"a");
    EXPECT_EQ(rig.drawn[0].colour, rig.list.colour(3));  // hilited
    EXPECT_EQ(rig.drawn[0].y, 4 + 8);
    EXPECT_EQ(rig.drawn[1].text, L"b");
    EXPECT_EQ(rig.drawn[1].colour, rig.list.colour(5));  // selected
    EXPECT_EQ(rig.drawn[1].y, 14 + 8);
    EXPECT_EQ(kiln_test::pixel(*screen, 50, 15), 0xFF000080u);  // the selection band
    EXPECT_EQ(kiln_test::pixel(*screen, 50, 8), 0xFFFFFFFFu);
    EXPECT_EQ(rig.list.max_line_width(), 16 + 5);
    // Counts all four lines, not just the two drawn, plus the margins.
    EXPECT_EQ(rig.list.optimal_height(), 4 * 10 + 8);
}

TEST(ListLifecycle, LeavingTheManagerIsReported) {
    ListRig rig;
    // The list object outlives its removal, as the rig owns it.
    rig.m.remove_widget(&rig.list);
    EXPECT_EQ(rig.listener.log.take(), (Strings{"closed 3"}));
}

}  // namespace

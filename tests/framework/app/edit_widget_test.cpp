// The edit control: keystroke scripts through the manager's focus dispatch,
// undo runs, clipboard, width limits, mouse selection and the caret's blink.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "framework/app/edit_widget.h"
#include "tests/framework/app/widget_test_support.h"

namespace {

using kiln_test::FakeFont;
using kiln_test::MouseScript;

// Every character is `advance` wide, control characters too (as a font's
// missing-glyph box), except '~', which the font does not show.
struct EditFont : FakeFont {
    // The base receives the address of drawn_store before that member is constructed, so it may
    // keep the pointer but must not touch the list yet.
    explicit EditFont(int advance = 5) : FakeFont(&drawn_store, 10, 14, advance) {}
    std::vector<Drawn> drawn_store;
    // At advance 5, "a~b" measures 10. A tab does have width here, so the case that pastes "a\tb"
    // cannot pass merely because zero-width characters are skipped.
    int string_width(const std::wstring& text) override {
        int w = 0;
        for (wchar_t c : text) w += c == L'~' ? 0 : advance;
        return w;
    }
    // The duplicate has an empty drawn_store of its own, so text drawn through it is not recorded
    // in the original. A test that inspects drawing must read the font the widget really uses.
    Kiln::Font* duplicate() override { return new EditFont(advance); }
};

// The application's clipboard, in its narrow (Windows-1251) text.
struct ClipboardApp : kiln_test::CursorApp {
    // The type has no name, which is why EditRig declares its shortcut reference with decltype.
    struct {
        std::string text;
    } clipboard;
    void set_clipboard_text(const std::string& t) override { clipboard.text = t; }
    std::string get_clipboard_text() override { return clipboard.text; }
};

struct Listener : Kiln::EditListener {
    std::vector<std::wstring> entered;
    wchar_t refused_char = 0;
    // Compared with the whole text, not with what was just typed. Typing "abXc" reaches "abX",
    // which is refused and falls back to "ab"; the "c" then gives "abc".
    std::wstring refused_text = L"abX";
    void text_entered(int, const std::wstring& text) override { entered.push_back(text); }
    bool allow_key(int, int) override { return true; }
    bool allow_char(int, wchar_t c) override { return c != refused_char; }
    bool allow_text(int, const std::wstring& text) override { return text != refused_text; }
};

// Member order matters: the manager takes the application's address, the edit takes the
// listener's, and the mouse script takes the manager, so each must be declared after what it uses.
struct EditRig {
    ClipboardApp app;
    Kiln::WidgetManager m{&app};
    Listener listener;
    Kiln::EditWidget edit{4, &listener};
    decltype(app.clipboard)& clipboard = app.clipboard;
    EditFont font;
    MouseScript mouse{m};

    // Focus comes last, once the widget belongs to the manager. The scripts send their keys to the
    // manager, which passes them to the focused widget.
    EditRig() {
        m.set_areas(0, 0, 400, 300);
        edit.resize(0, 0, 300, 20);
        m.add_widget(&edit);
        edit.set_fonts(&font, nullptr);
        m.set_focus(&edit);
    }
    ~EditRig() {
        // The edit is destroyed before the manager, being declared after it, so it is taken out of
        // the tree while both still exist.
        m.remove_widget(&edit);
    }

    void with_key(int held, const std::function<void()>& action) {
        m.key_down(held);
        action();
        m.key_up(held);
    }
    void key(int k) {
        m.key_down(k);
        m.key_up(k);
    }
    // Space-separated tokens: "t:text" types characters; "^" prefixes Ctrl
    // and "+" Shift; BS DEL L R HOME END ENTER are keys; ^Z ^C ^X ^V are the
    // control characters the keyboard sends. BS and ENTER send their
    // characters (8, 13) too, as the keyboard does.
    void run(const std::string& script) {
        std::istringstream in(script);
        std::string tok;
        while (in >> tok) {
            if (tok.rfind("t:", 0) == 0) {
                // Tokens are split at white space, so a typed space is written as an underscore:
                // "t:a_b" types "a b".
                for (char c : tok.substr(2)) m.key_char(wchar_t(c == '_' ? ' ' : c));
                continue;
            }
            // L and R are left out because ^L and ^R mean Ctrl with an arrow key; they fall
            // through to the key names below.
            if (tok[0] == '^' && tok.size() == 2 && tok[1] >= 'A' && tok[1] <= 'Z' && tok[1] != 'L' &&
                tok[1] != 'R') {
                // Letters map to 1 to 26, so ^C sends 3 and ^Z sends 26. Only the character is
                // sent, with Ctrl (17) held around it.
                with_key(17, [&] { m.key_char(wchar_t(tok[1] - 'A' + 1)); });
                continue;
            }
            int held = 0;
            if (tok[0] == '^') held = 17;
            if (tok[0] == '+') held = 16;
            const std::string name = held ? tok.substr(1) : tok;
            // An unknown name records a failure but does not stop the script: k stays 0 and is
            // still pressed.
            int k = 0;
            if (name == "BS") k = 8;
            else if (name == "DEL") k = 46;
            else if (name == "L") k = 37;
            else if (name == "R") k = 39;
            else if (name == "HOME") k = 36;
            else if (name == "END") k = 35;
            else if (name == "ENTER") k = 13;
            else ADD_FAILURE() << "bad token " << tok;
            const auto press = [&] {
                m.key_down(k);
                if (k == 8 || k == 13) m.key_char(wchar_t(k));
                m.key_up(k);
            };
            // For "+R" the manager sees 16 down, 39 down, 39 up, 16 up, so the modifier covers the
            // whole key press.
            if (held) with_key(held, press);
            else press();
        }
    }
};

TEST(EditKeys, ScriptTable) {
    struct Case {
        const char* name;
        std::wstring start;  // given with set_text (which selects it all)
        std::string script;
        std::wstring text;
        int caret;
        // -1 means no selection. Otherwise the selection lies between anchor and caret, and the
        // anchor is the end that stays put: "HOME R R +R" leaves the anchor at 2 and moves the
        // caret to 3.
        int anchor;
        std::string clipboard_before = "";
        std::string clipboard_after = "";
    };
    // The undo cases describe a single level that swaps: a second ^Z restores what the first
    // removed. A step ends when the kind of edit or the place changes, so "t:ab BS t:c ^Z" goes
    // ab, a, ac and back to a.
    const std::vector<Case> cases = {
        {"typing", L"", "t:abc", L"abc", 3, -1},
        {"a typed character replaces the text set_text selected", L"old", "t:x", L"x", 1, -1},
        {"Ctrl+Right goes to the next word", L"ab cd", "HOME ^R", L"ab cd", 3, -1},
        {"Ctrl+Left goes to the word's start", L"ab cd", "END ^L", L"ab cd", 3, -1},
        {"Ctrl+Left stops at 0", L"ab cd", "END ^L ^L ^L", L"ab cd", 0, -1},
        {"Shift+Right selects one character", L"abcd", "HOME R R +R", L"abcd", 3, 2},
        {"Right collapses a selection to its right end", L"abcd", "HOME R R +R R", L"abcd", 3, -1},
        {"Left collapses a selection to its left end", L"abcd", "HOME R R +R L", L"abcd", 2, -1},
        {"Home and End", L"abc", "HOME R END", L"abc", 3, -1},
        {"Left at 0 stays", L"abc", "HOME L", L"abc", 0, -1},
        {"Backspace", L"abc", "END BS", L"ab", 2, -1},
        {"Backspace on a selection removes it", L"abcd", "HOME R +R +R BS", L"ad", 1, -1},
        {"Delete", L"abc", "HOME DEL", L"bc", 0, -1},
        {"Backspace at 0 keeps the text", L"abc", "HOME BS", L"abc", 0, -1},
        {"typing then undo removes the whole run", L"", "t:abc ^Z", L"", 0, -1},
        {"a second undo brings it back", L"", "t:abc ^Z ^Z", L"abc", 3, -1},
        {"undo before any edit empties the box", L"xy", "^Z", L"", 0, -1},
        {"and a second undo brings the text back", L"xy", "^Z ^Z", L"xy", 2, 0},
        {"a run of Backspaces is one undo step", L"abcd", "END BS BS BS ^Z", L"abcd", 4, -1},
        {"a run of Deletes is one undo step", L"abcd", "HOME DEL DEL DEL ^Z", L"abcd", 0, -1},
        {"typing, Backspace, typing: only the last run is undone", L"", "t:ab BS t:c ^Z", L"a", 1, -1},
        {"typing then Backspace: the Backspace is its own step", L"", "t:ab BS ^Z", L"ab", 2, -1},
        {"typing somewhere else starts a new step", L"abc", "END t:x HOME t:y ^Z", L"abcx", 0, -1},
        {"copy takes exactly the selection and keeps it", L"hello", "HOME R +R +R ^C", L"hello", 3, 1, "", "el"},
        {"cut removes exactly the selection", L"hello", "HOME R +R +R ^X", L"hlo", 1, -1, "", "el"},
        {"copy without a selection leaves the clipboard", L"hello", "END ^C", L"hello", 5, -1, "keep", "keep"},
        {"paste inserts at the caret", L"ad", "HOME R ^V", L"abcd", 3, -1, "bc", "bc"},
        {"paste stops at a line feed", L"", "^V", L"ab", 2, -1, "ab\ncd", "ab\ncd"},
        {"paste stops at a carriage return", L"", "^V", L"ab", 2, -1, "ab\rcd", "ab\rcd"},
        {"paste skips characters without width", L"", "^V", L"ab", 2, -1, "a~b", "a~b"},
        {"paste skips control characters", L"", "^V", L"ab", 2, -1, "a\tb", "a\tb"},
        {"paste replaces the selection", L"xyz", "^V", L"q", 1, -1, "q", "q"},
        {"paste then undo", L"ad", "HOME R ^V ^Z", L"ad", 1, -1, "bc", "bc"},
        {"Cyrillic pastes from the narrow code page", L"", "^V", L"\u0410\u0431", 2, -1, "\xC0\xE1", "\xC0\xE1"},
        {"and copies into it", L"\u0410\u0431", "^C", L"\u0410\u0431", 2, 0, "", "\xC0\xE1"},
        {"a refused character changes nothing", L"", "t:a!b", L"ab", 2, -1},
        {"a refused text is undone", L"", "t:abXc", L"abc", 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditRig rig;
        rig.listener.refused_char = L'!';
        rig.clipboard.text = c.clipboard_before;
        // Everything is selected with the caret at the end, so a script that starts with typing or
        // ^V replaces the text. Scripts that edit within it begin with HOME or END to drop the
        // selection.
        rig.edit.set_text(c.start, true);
        rig.run(c.script);
        EXPECT_EQ(rig.edit.m_text, c.text);
        EXPECT_EQ(rig.edit.m_caret, c.caret);
        EXPECT_EQ(rig.edit.m_anchor, c.anchor);
        // Compared in every case, so scripts without ^C or ^X also prove that they left the
        // clipboard alone.
        EXPECT_EQ(rig.clipboard.text, c.clipboard_after);
    }
}

TEST(EditKeys, EnterReportsTheText) {
    EditRig rig;
    rig.run("t:hi ENTER");
    // ENTER sends both a key and a character 13, yet the listener must hear of it once and the
    // text must not gain a character.
    ASSERT_EQ(rig.listener.entered.size(), 1u);
    EXPECT_EQ(rig.listener.entered[0], L"hi");
    EXPECT_EQ(rig.edit.m_text, L"hi");
}

TEST(EditKeys, WidthLimitsDropTrailingCharacters) {
    struct Case {
        const char* name;
        int max_width;
        int limit_font_advance;  // 0: no limit font
        std::string script;
        std::wstring text;
    };
    // At 5 pixels a character, 20 pixels hold four. The limit font is 10 wide, so the same 20
    // pixels hold two and the stricter font decides. Pasting "cdef" after "ab" would need 30
    // pixels, so "ef" is lost.
    const std::vector<Case> cases = {
        {"typing stops at the limit", 20, 0, "t:abcdef", L"abcd"},
        {"a paste that overflows loses its tail", 20, 0, "t:ab ^V", L"abcd"},
        {"no limit", -1, 0, "t:abcdef", L"abcdef"},
        {"the limit font is measured as well", 20, 10, "t:abcdef", L"ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditRig rig;
        EditFont limit(c.limit_font_advance);
        rig.edit.set_fonts(&rig.font, c.limit_font_advance ? &limit : nullptr);
        rig.edit.m_max_width = c.max_width;
        rig.clipboard.text = "cdef";
        rig.run(c.script);
        EXPECT_EQ(rig.edit.m_text, c.text);
        // Cutting the tail must also pull the caret back, or it would point past the end of the
        // text.
        EXPECT_LE(rig.edit.m_caret, int(rig.edit.m_text.size()));
    }
}

// With 5-pixel characters, x = 5k + 5 puts the caret at k.
int at(int k) { return 5 * k + 5; }

TEST(EditMouse, ClicksDragsAndWordSelection) {
    struct Case {
        const char* name;
        std::function<void(EditRig&)> script;
        int caret;
        int anchor;
    };
    const std::vector<Case> cases = {
        {"a click places the caret", [](EditRig& r) { r.mouse.click(at(2), 5); }, 2, -1},
        {"a click right of the text goes to its end", [](EditRig& r) { r.mouse.click(200, 5); }, 5, -1},
        {"a drag selects",
         [](EditRig& r) {
             r.mouse.press(at(1), 5);
             r.mouse.move(at(4), 5);
             r.mouse.release(at(4), 5);
         },
         4, 1},
        {"a double click on a word selects it, caret after it", [](EditRig& r) { r.mouse.click(at(0), 5, 2); }, 2,
         0},
        {"a double click on the space selects both words", [](EditRig& r) { r.mouse.click(at(2), 5, 2); }, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditRig rig;
        // The whole text starts out selected, so the plain clicks that expect an anchor of -1 also
        // show that a click clears a selection.
        rig.edit.set_text(L"ab cd", true);
        c.script(rig);
        EXPECT_EQ(rig.edit.m_caret, c.caret);
        EXPECT_EQ(rig.edit.m_anchor, c.anchor);
    }
}

TEST(EditCaret, KeysShowTheCaretAtOnceTheMouseKeepsItsPhase) {
    EditRig rig;
    rig.edit.set_text(L"abc", true);
    EXPECT_TRUE(rig.edit.m_caret_visible);  // focus shows it
    for (int i = 0; i < 41; ++i) rig.edit.update();
    EXPECT_FALSE(rig.edit.m_caret_visible);  // a phase lasts 41 updates
    // The click moves the caret while it is in its hidden phase and must leave it hidden. The key
    // that follows shows it and restarts the count, giving it a full visible phase.
    rig.mouse.click(at(1), 5);
    EXPECT_FALSE(rig.edit.m_caret_visible);
    rig.run("L");
    EXPECT_TRUE(rig.edit.m_caret_visible);
    EXPECT_EQ(rig.edit.m_blink_counter, 0);

    rig.m.set_focus(nullptr);
    EXPECT_FALSE(rig.edit.m_caret_visible);
    for (int i = 0; i < 100; ++i) rig.edit.update();
    EXPECT_FALSE(rig.edit.m_caret_visible);  // no blinking without focus
}

TEST(EditScroll, KeepsTheCaretInsideTheBox) {
    EditRig rig;
    rig.edit.resize(0, 0, 48, 20);  // 40 pixels of text: 8 characters
    rig.run("t:abcdefghijklmnop");
    EXPECT_GT(rig.edit.m_first_visible, 0);
    // Sixteen letters put the caret at 16, so the first visible character must be at least 9: (16
    // - 9) * 5 is 35, while 8 would give exactly 40.
    EXPECT_LT(rig.edit.m_caret * 5 - rig.edit.m_first_visible * 5, 40);
    rig.run("HOME");
    EXPECT_EQ(rig.edit.m_first_visible, 0);
}

TEST(EditDraw, SelectionShowsAsABandWithTextInItsColour) {
    EditRig rig;
    auto screen = kiln_test::screen_image(300, 20);
    Kiln::Graphics g(screen.get());
    rig.edit.set_text(L"abcd", true);
    rig.run("HOME R +R +R");  // selects "bc": pixels 5 to 15 of the text
    // The cast relies on EditFont::duplicate() returning an EditFont, so it holds whether the
    // widget keeps the font it was given or a duplicate.
    EditFont* shown = static_cast<EditFont*>(rig.edit.font());
    rig.edit.draw(g);

    // The text in colour 2, then once more in the band's colour 4.
    ASSERT_EQ(shown->drawn_store.size(), 2u);
    EXPECT_EQ(shown->drawn_store[0].colour, rig.edit.colour(2));
    EXPECT_EQ(shown->drawn_store[1].colour, rig.edit.colour(4));
    // The second pass starts at the text's own left edge, not at the selection, so its letters
    // fall exactly on those of the first.
    EXPECT_EQ(shown->drawn_store[1].x, 4);
    const int band_top = (20 - 14) / 2;
    // The band covers x = 9 up to, but not including, 19. The samples at 6 and 20 lie on either
    // side of it and must still show the white box.
    EXPECT_EQ(kiln_test::pixel(*screen, 4 + 5, band_top + 1), 0xFF000000u);   // band
    EXPECT_EQ(kiln_test::pixel(*screen, 4 + 2, band_top + 1), 0xFFFFFFFFu);   // before it
    EXPECT_EQ(kiln_test::pixel(*screen, 4 + 16, band_top + 1), 0xFFFFFFFFu);  // after it
}

}  // namespace

// The window system's events as window messages: made-up SDL events in,
// the messages the window procedure would get out.
#include "platform/sdl_events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace platform;

// Sets no modifier state, so the translator has to know Ctrl and Alt from the presses that came
// before.
SDL_Event key(bool down, SDL_Scancode sc, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // Copies at most one byte less than the array holds, which leaves the last one for the
    // terminator.
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    return e;
}

// clicks is SDL's running count within a series of quick clicks, so 2 marks the second press.
SDL_Event button(bool down, int which, int x, int y, int clicks = 1) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = static_cast<Uint8>(which);
    e.button.x = x;
    e.button.y = y;
    e.button.clicks = static_cast<Uint8>(clicks);
    return e;
}

// Carries no button state; buttons held during a move have to come from the translator's memory.
SDL_Event motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// With the flipped flag SDL reports the opposite sign, and the receiver has to turn it back.
SDL_Event wheel(int y, bool flipped = false) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return e;
}

// The meaning of a and b depends on the event: a size after a restore, a position after a move.
SDL_Event window(SDL_WindowEventID id, int a = 0, int b = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(id);
    e.window.data1 = a;
    e.window.data2 = b;
    return e;
}

// "message wparam" for each message, with the key flags where they matter.
std::vector<std::string> run(SdlEventTranslator& t, const std::vector<SDL_Event>& events, std::uint32_t now = 0) {
    // The translator belongs to the caller, so keys and buttons held at the end of one call are
    // still held in the next.
    std::vector<WindowMessage> out;
    for (const SDL_Event& e : events) t.translate(e, now, out);
    std::vector<std::string> text;
    for (const WindowMessage& m : out) {
        char line[96];
        // The message is hexadecimal and the wparam a signed decimal, so a wheel value with its
        // top bit set prints as a negative number.
        std::snprintf(line, sizeof line, "%03X %d", m.message, static_cast<int>(m.wparam));
        std::string s = line;
        // WM_CHAR (102) lies between the key messages and is taken out; WM_SYSCHAR (106) is
        // already past the end of the range.
        if (m.message >= WM_KEYDOWN && m.message <= WM_SYSKEYUP && m.message != WM_CHAR) {
            if (m.lparam & KF_REPEAT) s += " was-down";
            if (m.lparam & KF_UP) s += " up";
            if (m.lparam & KF_ALTDOWN) s += " alt";
        }
        text.push_back(s);
    }
    return text;
}

using Lines = std::vector<std::string>;

TEST(SdlEvents, KeysBecomeKeyMessagesWithVirtualKeysRepeatBitsAndCharacters) {
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        Lines expected;
    };
    // Key messages carry virtual keys and character messages carry Unicode: D0 96 decodes to
    // U+0416, which is 1046. With Ctrl the character comes from the key, 65 - 64 = 1 for A, and
    // the text event beside it adds nothing. Enter, Backspace, Tab and Escape also get theirs from
    // the press, while the digit and minus presses give none without a text event. Alt turns 100,
    // 101 and 102 into 104, 105 and 106, and its own release still counts as a system key. F10 is
    // a system key without the alt flag.
    const Case cases[] = {
        {"letter with its text",
         {key(true, SDL_SCANCODE_A), text("a"), key(false, SDL_SCANCODE_A)},
         {"100 65", "102 97", "101 65 was-down up"}},
        {"held key repeats with the repeat bit",
         {key(true, SDL_SCANCODE_LEFT), key(true, SDL_SCANCODE_LEFT, true), key(false, SDL_SCANCODE_LEFT)},
         {"100 37", "100 37 was-down", "101 37 was-down up"}},
        {"Ctrl+letters are control characters 1 to 26",
         {key(true, SDL_SCANCODE_LCTRL), key(true, SDL_SCANCODE_A), text("a"), key(false, SDL_SCANCODE_A),
          key(true, SDL_SCANCODE_Z)},
         {"100 17", "100 65", "102 1", "101 65 was-down up", "100 90", "102 26"}},
        {"Enter, Backspace, Tab and Escape type their characters",
         {key(true, SDL_SCANCODE_RETURN), key(true, SDL_SCANCODE_BACKSPACE), key(true, SDL_SCANCODE_TAB),
          key(true, SDL_SCANCODE_ESCAPE)},
         {"100 13", "102 13", "100 8", "102 8", "100 9", "102 9", "100 27", "102 27"}},
        {"Alt makes system keys and system characters",
         {key(true, SDL_SCANCODE_LALT), key(true, SDL_SCANCODE_RETURN), text("r"), key(false, SDL_SCANCODE_RETURN),
          key(false, SDL_SCANCODE_LALT)},
         {"104 18 alt", "104 13 alt", "106 114", "105 13 was-down up alt", "105 18 was-down up alt"}},
        {"Alt+F4", {key(true, SDL_SCANCODE_RALT), key(true, SDL_SCANCODE_F4)}, {"104 18 alt", "104 115 alt"}},
        {"F10 alone is a system key", {key(true, SDL_SCANCODE_F10)}, {"104 121"}},
        {"Cyrillic text arrives as one character each",
         {text("\xD0\x96\xD1\x8F")}, {"102 1046", "102 1103"}},
        {"a release without its press is dropped", {key(false, SDL_SCANCODE_B)}, {}},
        {"digits, punctuation and the keypad",
         {key(true, SDL_SCANCODE_7), key(true, SDL_SCANCODE_MINUS), key(true, SDL_SCANCODE_KP_5),
          key(true, SDL_SCANCODE_F1)},
         {"100 55", "100 189", "100 101", "100 112"}},
    };
    for (const Case& c : cases) {
        // A new translator for each row, since some rows end with keys still held.
        SdlEventTranslator t;
        EXPECT_EQ(run(t, c.events), c.expected) << c.what;
    }
}

TEST(SdlEvents, MouseButtonsDoubleClicksAndTheWheel) {
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        Lines expected;
    };
    // The wparam of a button message is the set of buttons down after the event: left 1, right 2,
    // middle 16. A release of the sole button therefore gives 0, and middle pressed while right is
    // held gives 16 + 2 = 18. Wheel steps sit in the high word as signed values: two steps back
    // are -240, or 0xFF10, and one flipped step is -120, or 0xFF88.
    const Case cases[] = {
        {"left click", {button(true, SDL_BUTTON_LEFT, 5, 6), button(false, SDL_BUTTON_LEFT, 5, 6)},
         {"201 1", "202 0"}},
        {"second click of a series is the double click, the third a plain down",
         {button(true, SDL_BUTTON_LEFT, 1, 1, 1), button(false, SDL_BUTTON_LEFT, 1, 1, 1),
          button(true, SDL_BUTTON_LEFT, 1, 1, 2), button(false, SDL_BUTTON_LEFT, 1, 1, 2),
          button(true, SDL_BUTTON_LEFT, 1, 1, 3)},
         {"201 1", "202 0", "203 1", "202 0", "201 1"}},
        {"right and middle double clicks",
         {button(true, SDL_BUTTON_RIGHT, 1, 1, 2), button(true, SDL_BUTTON_MIDDLE, 1, 1, 2)},
         {"206 2", "209 18"}},
        {"wheel steps of 120, either way",
         {wheel(1), wheel(-2), wheel(1, true)},
         {"20A " + std::to_string(120 << 16), "20A " + std::to_string(int(0xFF100000u)),
          "20A " + std::to_string(int(0xFF880000u))}},
        {"the buttons held ride along on moves", {button(true, SDL_BUTTON_RIGHT, 0, 0), motion(3, 4)},
         {"204 2", "200 2"}},
    };
    for (const Case& c : cases) {
        SdlEventTranslator t;
        EXPECT_EQ(run(t, c.events), c.expected) << c.what;
    }
}

TEST(SdlEvents, MousePositionsAreSignedWordsOfTheLparam) {
    SdlEventTranslator t;
    std::vector<WindowMessage> out;
    // x is the low word and y the high one: -3 is stored as 0xFFFD. If its sign bits were not cut
    // to 16, they would spill into y.
    t.translate(button(true, SDL_BUTTON_LEFT, -3, 700), 0, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(signed_low_word(out[0].lparam), -3);
    EXPECT_EQ(signed_high_word(out[0].lparam), 700);
}

TEST(SdlEvents, WindowEventsBecomeActivationSizeMoveAndClose) {
    SdlEventTranslator t;
    // 01C is activation, 005 size with 1 for minimized and 0 for restored, 003 move and 010 close.
    const Lines got = run(t, {window(SDL_WINDOWEVENT_FOCUS_GAINED), window(SDL_WINDOWEVENT_MINIMIZED),
                              window(SDL_WINDOWEVENT_RESTORED, 640, 480), window(SDL_WINDOWEVENT_MOVED, 10, 20),
                              window(SDL_WINDOWEVENT_CLOSE)});
    EXPECT_EQ(got, (Lines{"01C 1", "005 1", "005 0", "003 0", "010 0"}));
    // Closing the last window also quits; that is one close, not two.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // This translator has already passed on a close, so the quit adds nothing; the fresh one below
    // has not, and turns the same event into a close.
    EXPECT_EQ(run(t, {quit}), Lines{});
    SdlEventTranslator fresh;
    EXPECT_EQ(run(fresh, {quit}), Lines{"010 0"});
}

TEST(SdlEvents, LosingTheFocusReleasesHeldKeysAndButtonsFirst) {
    SdlEventTranslator t;
    // Leaves Ctrl, X and the left button held; the messages themselves don't matter here.
    run(t, {key(true, SDL_SCANCODE_LCTRL), key(true, SDL_SCANCODE_X), button(true, SDL_BUTTON_LEFT, 7, 8)});
    // The releases come before the deactivation message, so the window procedure has seen
    // everything go up by the time it learns that the focus is lost. The real releases may go to
    // another window, and without these the keys would stay down.
    EXPECT_EQ(run(t, {window(SDL_WINDOWEVENT_FOCUS_LOST)}),
              (Lines{"101 17 was-down up", "101 88 was-down up", "202 0", "01C 0"}));
    EXPECT_FALSE(t.key_held(VK_CONTROL));
    // The releases that arrive later find nothing held.
    EXPECT_EQ(run(t, {key(false, SDL_SCANCODE_X), button(false, SDL_BUTTON_LEFT, 7, 8)}), Lines{});
    // Nothing of Ctrl is left over: a letter is a plain letter again.
    EXPECT_EQ(run(t, {key(true, SDL_SCANCODE_A), text("a")}), (Lines{"100 65", "102 97"}));
}

TEST(SdlEvents, HoverComesOnceAfterARestAndLeaveWhenTheMouseGoes) {
    SdlEventTranslator t;
    std::vector<WindowMessage> out;
    t.translate(window(SDL_WINDOWEVENT_ENTER), 0, out);
    // The rest starts at this move and lasts 400 ms, so the hover is due at 1400. The clear below
    // drops the move message, leaving just what tick adds.
    t.translate(motion(100, 100), 1000, out);
    out.clear();
    t.tick(1399, out);
    EXPECT_TRUE(out.empty()) << "not yet rested";
    // A jitter inside the hover box does not restart the rest.
    t.translate(motion(101, 99), 1200, out);
    out.clear();
    // Had the one-pixel move at 1200 restarted the rest, the hover would not be due before 1600.
    t.tick(1400, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].message, WM_MOUSEHOVER);
    out.clear();
    t.tick(5000, out);
    EXPECT_TRUE(out.empty()) << "one hover per rest";
    // Leaving the box starts a new rest.
    t.translate(motion(120, 100), 6000, out);
    // 20 pixels away is outside the box, so the rest counts from 6000 and the next hover is due at
    // 6400.
    out.clear();
    t.tick(6400, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].message, WM_MOUSEHOVER);
    out.clear();
    t.translate(motion(200, 100), 7000, out);
    t.translate(window(SDL_WINDOWEVENT_LEAVE), 7001, out);
    // One message for the move and one for the leave, in that order.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].message, WM_MOUSELEAVE);
    out.clear();
    // The move at 7000 would have made a hover due at 7400; leaving the window cancels it.
    t.tick(9000, out);
    EXPECT_TRUE(out.empty()) << "no hover outside the window";
}

TEST(SdlEvents, ALateTimerFiresOnce) {
    SdlEventTranslator t;
    // Timer 100 with a period of 10 ms, counted from time 0.
    t.set_timer(100, 10, 0);
    std::vector<WindowMessage> out;
    t.tick(9, out);
    EXPECT_TRUE(out.empty());
    // By 55 the due times 10, 20, 30, 40 and 50 have all passed, yet one message comes out, so a
    // slow frame is not followed by a burst of timer messages.
    t.tick(55, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].message, WM_TIMER);
    EXPECT_EQ(out[0].wparam, 100u);
}

}  // namespace

namespace {

// The user's last input, for the inactivity pause: keys, characters and the
// mouse count; window events do not.
TEST(SdlEvents, LastInputIsTheLastKeyOrMouseEvent) {
    SdlEventTranslator t;
    std::uint32_t tick = 99;
    // Until there is input the answer is false, so a caller can't mistake a leftover tick for a
    // real time.
    EXPECT_FALSE(t.last_input_tick(tick)) << "no input yet";
    run(t, {window(SDL_WINDOWEVENT_FOCUS_GAINED)}, 100);
    EXPECT_FALSE(t.last_input_tick(tick));
    // The rows share one translator and depend on their order: the window move at 700 must leave
    // the wheel's 600 in place, and the release at 800 belongs to the press in the first row.
    const struct {
        SDL_Event event;
        std::uint32_t now;
        std::uint32_t expected;
    } cases[] = {
        {key(true, SDL_SCANCODE_A), 200, 200},      {text("a"), 300, 300},
        {motion(4, 5), 400, 400},                   {button(true, SDL_BUTTON_LEFT, 4, 5), 500, 500},
        {wheel(1), 600, 600},                       {window(SDL_WINDOWEVENT_MOVED, 1, 2), 700, 600},
        {key(false, SDL_SCANCODE_A), 800, 800},
    };
    for (const auto& c : cases) {
        run(t, {c.event}, c.now);
        ASSERT_TRUE(t.last_input_tick(tick));
        EXPECT_EQ(tick, c.expected) << "at " << c.now;
    }
}

}  // namespace

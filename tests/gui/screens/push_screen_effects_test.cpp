// The screens' transition effects: the factory's choice from the skin, the
// fader's and the wave's steps and pictures, and the brush that paints a
// dialog in along its stroke.
#include "gui/screens/push_screen_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/base/campaign_manager_interface.h"
#include "gui/base/game_app_services.h"
#include "tests/support/test_support.h"
#include "tests/tovik/kiln/gui/skinned_test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/config_store.h"
#include "tovik/kiln/gui/basic_screen.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/skin.h"
#include "tovik/log.h"

namespace {

using namespace tovik::game::gui;
using skinned_test::close_to;
using skinned_test::pixel;
using skinned_test::solid;
using tovik::amber_vale::FaderPushScreenEffect;

// Pixels are 0xAARRGGBB, so shifting one right by 24 leaves its alpha.
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t white = 0xFFFFFFFFu;

// The services an effect needs from the program. What matters here is the fixed step of 33 ms,
// from which the expected progress, phase and number of updates in these tests are worked out; the
// rest does nothing or returns null.
class FakeApp : public GameAppServices {
public:
    void set_music_playlist(const std::string&, bool) override {}
    void stop_music() override {}
    void on_resources_loaded() override {}
    void do_exit() override {}
    void set_update_paused(bool) override {}
    void show_notice(const std::string&, const std::string&, const std::string&) override {}
    ScreenSystem* game_screen_system() const override { return nullptr; }
    std::uint64_t step_ms() const override { return 33; }
    bool mouse_inside_client_area(bool& inside) override {
        inside = true;
        return true;
    }
    std::unique_ptr<CampaignManagerInterface> create_campaign_manager(SessionControllerBase&) override {
        return nullptr;
    }
};

// A plain screen of the kiln layer; the effects need no more of it.
class Screen : public tovik::kiln::BasicScreen {
public:
    Screen(tovik::kiln::ScreenSystem& system, const std::string& key) : BasicScreen(system, key) {}
};

class PushEffectTest : public skinned_test::SkinnedFixture {
protected:
    // The working directory moves into the test's own folder, so that the relative path of the
    // brush picture is found there. The dialog's background is 100 x 60, which puts it at (110,
    // 90) in the 320 x 240 window.
    void SetUp() override {
        cwd = std::make_unique<kiln_test::ScopedCwd>(dir.path());
        image("menu/dlg/background", 100, 60, solid(kGreen));
        std::filesystem::create_directories(dir.file("data/Gui/Effects/BrushPushScreenEffect"));
        file_image("data/Gui/Effects/BrushPushScreenEffect/brush.png", 4, 4, solid(kRed));
    }
    // The configuration, the common skin and the working directory are shared by the whole
    // process, so what a test changed is put back here and does not reach the next one.
    void TearDown() override {
        tovik::kiln::user_config().set<bool>("screen/@acceleration_3d", false);
        set_config("debug/@BrushPushScreenEffect_disable", "false");
        tovik::kiln::reset_common_skin();
        tovik::kiln::set_common_skin_file("");
        cwd.reset();
    }

    // The language skin (inside <menu>) and the common skin (inside <menu>).
    void skins(const std::string& language, const std::string& common) {
        // Holds the two screens of these tests: dlg, which gets its size from its background
        // picture, and plain, which has only dimensions. The common skin's file must be named
        // before the skin is created from it.
        make_skin("<menu><dlg/><plain dimensions=\"50;40\"/>" + language + "</menu>");
        kiln_test::write_file(dir.file("common_skin.xml"), skin_test::xml_file("<menu>" + common + "</menu>"));
        tovik::kiln::set_common_skin_file(dir.file("common_skin.xml"));
        tovik::kiln::create_common_skin(resources);
    }
    // The segment height is passed as text, so that a test can also give fractions, zero and
    // negative values.
    static std::string wave_skin(const std::string& segment = "16") {
        return "<wave_push_screen_effect fade_time=\"0.5\" segment_height=\"" + segment +
               "\" wave_speed=\"6\" wave_amplitude_max=\"20\" wave_stretching=\"0.05\"/>";
    }
    static void set_config(const std::string& key, const std::string& value) {
        // Setting the value and binding the configuration again belong together, so callers make
        // the change through this helper before they create an effect.
        tovik::kiln::app_config().set<std::string>(key, value);
        tovik::kiln::app_config().bind_all();
    }

    // A stroke over a w x h cell from its left edge to its right in one
    // second, with a brush tall enough to cover it.
    std::string stroke(int w, int h) {
        // Ten points, 0.1 s apart, make one second. For 80 x 40 the brush moves 8 pixels a time
        // along y = 20, and its size of 100 (40 × 2.5) covers the full height. The stroke is saved
        // to a file, as the effect reads it from one, and the file's path is returned.
        BrushEffect brush;
        auto cell = std::make_shared<Kiln::MemoryImage>();
        cell->allocate(w, h);
        brush.set_image(cell);
        brush.start_record({0.0f, float(h) / 2}, {float(h) * 2.5f, 255.0f, 2.0f});
        for (int i = 1; i <= 10; ++i) brush.record_point(0.1f, {float(w) * float(i) / 10.0f, float(h) / 2});
        const std::string file = dir.file("stroke.dat");
        brush.save(file);
        return file;
    }

    FakeApp app;
    std::unique_ptr<kiln_test::ScopedCwd> cwd;
};

// The window (320 x 240) filled white, to draw an effect into.
std::unique_ptr<Kiln::MemoryImage> window() {
    // Returns a new white window each time, so a drawing is never mixed with an earlier one.
    auto image = std::make_unique<Kiln::MemoryImage>(nullptr);
    std::vector<std::uint32_t> pixels(320 * 240, white);
    image->set_pixels(pixels.data(), 320, 240, false);
    return image;
}

void draw(tovik::kiln::PushScreenEffect& effect, Kiln::MemoryImage& target) {
    Kiln::Graphics g(&target);
    effect.on_draw(&g);
}

// White under black of this alpha.
std::uint32_t darkened(int alpha) {
    // Comes to 255 - alpha in each colour: alpha 63 gives 192 and alpha 128 gives 127.
    const std::uint32_t v = std::uint32_t(255 * (255 - alpha) / 255);
    return 0xFF000000u | v << 16 | v << 8 | v;
}

// --- choosing ------------------------------------------------------------------------

TEST_F(PushEffectTest, TheSkinChoosesTheEffectAndTheBrushPath) {
    // Each look sits in the language skin and its effect in the common skin under the same path.
    // An element with a type attribute refers to a look under dialogs.
    skins("<own_wave/><own_brush/><own_brush_path/><templ type=\"scroll\"/><templ_own type=\"scroll\"/>"
          "<templ_none type=\"plain_look\"/><none/><odd/>",
          wave_skin() +
              "<own_wave push_screen_effect_type=\"WavePushScreenEffect\"/>"
              "<own_brush push_screen_effect_type=\"BrushPushScreenEffect\"/>"
              "<own_brush_path push_screen_effect_type=\"BrushPushScreenEffect\""
              " BrushPushScreenEffect_skin_path=\"menu/my_brush\"/>"
              "<templ BrushPushScreenEffect_skin_path=\"menu/ignored\"/>"
              "<templ_own push_screen_effect_type=\"WavePushScreenEffect\"/>"
              "<dialogs><scroll push_screen_effect_type=\"BrushPushScreenEffect\""
              " BrushPushScreenEffect_skin_path=\"menu/scroll_brush\"/></dialogs>"
              "<odd push_screen_effect_type=\"SparklePushScreenEffect\"/>");
    Screen screen(system, "menu/dlg");
    // One skin path with the effect, the brush path and the error report that must come of it. An
    // unknown type name yields no effect but is reported; a path without any type yields none
    // silently.
    struct Case {
        const char* path;
        const char* kind;  // "wave", "brush" or "" (none)
        const char* brush_path;
        bool soft_check;
    } cases[] = {
        {"menu/own_wave", "wave", "", false},
        {"menu/own_brush", "brush", "menu/BrushPushScreenEffect", false},
        {"menu/own_brush_path", "brush", "menu/my_brush", false},
        // No type of its own: the look's, and the brush path at the look.
        {"menu/templ", "brush", "menu/scroll_brush", false},
        {"menu/templ_own", "wave", "", false},  // its own type wins
        {"menu/templ_none", "", "", false},     // a look without a type
        {"menu/none", "", "", false},
        {"menu/odd", "", "", true},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so a report made for one path is not counted for the next.
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        const auto effect = create_screen_push_effect(screen, c.path);
        const std::string kind = dynamic_cast<WavePushScreenEffect*>(effect.get())    ? "wave"
                                 : dynamic_cast<BrushPushScreenEffect*>(effect.get()) ? "brush"
                                 : effect                                             ? "other"
                                                                                      : "";
        EXPECT_EQ(kind, c.kind) << c.path;
        if (auto* brush = dynamic_cast<BrushPushScreenEffect*>(effect.get())) {
            EXPECT_EQ(brush->brush_skin_path(), c.brush_path) << c.path;
        }
        // Compared in both directions: the report must be there for the unknown type and must be
        // absent in the other cases.
        EXPECT_EQ(errors.text().find("EXPECT: effect_type.empty()") != std::string::npos, c.soft_check)
            << c.path << ": " << errors.text();
        if (effect) { EXPECT_EQ(&effect->screen(), &screen); }
    }
}

// --- fader ---------------------------------------------------------------------------

TEST_F(PushEffectTest, FaderRunsItsTimeInFixedStepsAndEndsExactlyAtOne) {
    skins("", "");
    Screen screen(system, "menu/dlg");
    FaderPushScreenEffect fader(screen, &app, 1.0f);
    EXPECT_FLOAT_EQ(fader.step_seconds(), 0.033f);
    fader.start();
    // Thirty steps of 0.033 s make 0.99 s, still short of the full second. The next would make
    // 1.023 s, so the progress has to be cut to exactly 1.
    for (int i = 1; i <= 29; ++i) ASSERT_TRUE(fader.update()) << i;
    EXPECT_TRUE(fader.update()) << "the 30th update (0.99 s) still runs";
    EXPECT_FALSE(fader.update()) << "the 31st ends";
    EXPECT_EQ(fader.progress(), 1.0f);
    fader.start();
    EXPECT_EQ(fader.progress(), 0.0f) << "a new start begins again";
}

TEST_F(PushEffectTest, FaderDarkensBelowAndFadesThePictureInAtTheWindowsCentre) {
    skins("", "");
    Screen screen(system, "menu/dlg");  // shade 128
    FaderPushScreenEffect fader(screen, &app, 1.0f);
    fader.start();
    auto target = window();
    draw(fader, *target);
    EXPECT_EQ(pixel(*target, 0, 0), white) << "nothing yet";
    EXPECT_EQ(pixel(*target, 160, 120), white);

    // Fifteen steps of 0.033 make a progress of 0.495, which gives the shade an alpha of 63 and
    // the picture an alpha of 126.
    for (int i = 0; i < 15; ++i) fader.update();  // 0.495
    target = window();
    draw(fader, *target);
    EXPECT_TRUE(close_to(pixel(*target, 0, 0), darkened(63)));  // trunc(128 × 0.495 + 0.5)
    // Green at alpha 126 over the darkened white (192).
    EXPECT_TRUE(close_to(pixel(*target, 160, 120), 0xFF61DF61u));

    while (fader.update()) {
    }
    target = window();
    draw(fader, *target);
    EXPECT_TRUE(close_to(pixel(*target, 0, 0), darkened(128)));
    // 100 x 60 at (110, 90).
    EXPECT_TRUE(close_to(pixel(*target, 110, 90), kGreen));
    // The picture's last pixel: 110 + 100 - 1 = 209 and 90 + 60 - 1 = 149. The points after it lie
    // one pixel outside and must show only the shade.
    EXPECT_TRUE(close_to(pixel(*target, 209, 149), kGreen));
    EXPECT_TRUE(close_to(pixel(*target, 109, 90), darkened(128)));
    EXPECT_TRUE(close_to(pixel(*target, 210, 149), darkened(128)));
    EXPECT_TRUE(close_to(pixel(*target, 110, 150), darkened(128)));
}

TEST_F(PushEffectTest, FaderWithoutFadeTimeEndsAtTheFirstStep) {
    skins("", "");
    Screen screen(system, "menu/dlg");
    // None of these can be divided by to get a progress: NaN also fails each comparison with zero,
    // so it needs the same treatment as no time at all.
    for (float seconds : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        FaderPushScreenEffect fader(screen, &app, seconds);
        fader.start();
        EXPECT_FALSE(fader.update()) << seconds;
        auto target = window();
        draw(fader, *target);  // no NaN alpha on the way
        EXPECT_TRUE(close_to(pixel(*target, 110, 90), kGreen)) << seconds;
    }
}

// --- wave ----------------------------------------------------------------------------

TEST_F(PushEffectTest, WaveWithout3DShowsAtOnceInOverlappingStrips) {
    skins("", wave_skin());
    Screen screen(system, "menu/dlg");
    WavePushScreenEffect wave(screen, &app);
    wave.start();
    EXPECT_EQ(wave.progress(), 1.0f);
    const auto strips = wave.strips(320, 240);
    // 60 rows in strips of 16 make three full strips and a last one of 12.
    ASSERT_EQ(strips.size(), 4u);
    // Each source reaches one pixel past its strip to the right and below, so that neighbours
    // overlap when drawn. The last strip has nothing beneath it and keeps its exact size.
    const Kiln::Rect expected[] = {{0, 0, 101, 17}, {0, 16, 101, 17}, {0, 32, 101, 17}, {0, 48, 100, 12}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(strips[i].source, expected[i]) << i << ": one pixel larger, but the last";
        EXPECT_EQ(strips[i].x, 110.0f) << i;
        EXPECT_EQ(strips[i].y, 90.0f + float(16 * i)) << i;
    }
    EXPECT_FALSE(wave.update()) << "ends after its first update";
    auto target = window();
    draw(wave, *target);
    // The strips overlap: no seam between them down the picture.
    // (A filtered blit may lose a few steps of the channel.)
    for (int y = 92; y < 148; ++y) {
        // Checks the column in the middle across the joins at rows 106, 122 and 138. A seam would
        // let the shade through and raise red and blue.
        const std::uint32_t p = pixel(*target, 160, y);
        EXPECT_TRUE((p >> 8 & 0xFF) >= 0xF0 && (p >> 16 & 0xFF) < 0x10 && (p & 0xFF) < 0x10) << std::hex << p << ' ' << y;
    }
    // The first column right of the picture: the extra pixel of the strips' width must not show
    // there.
    EXPECT_TRUE(close_to(pixel(*target, 210, 100), darkened(128)));
    EXPECT_TRUE(close_to(pixel(*target, 150, 150), darkened(128)));
}

TEST_F(PushEffectTest, WaveWith3DSwaysAndFadesOverItsTime) {
    skins("", wave_skin());
    // Switched on before the effect is created; without it the wave starts at its end, as the test
    // above expects.
    tovik::kiln::user_config().set<bool>("screen/@acceleration_3d", true);
    Screen screen(system, "menu/dlg");
    WavePushScreenEffect wave(screen, &app);
    wave.start();
    EXPECT_EQ(wave.progress(), 0.0f);
    ASSERT_TRUE(wave.update());
    EXPECT_FLOAT_EQ(wave.phase(), 6.0f * 0.033f);
    EXPECT_EQ(wave.amplitude(), 20.0f) << "from the progress before the step";
    // One step is 0.033 s of 0.5 s, so the progress grows by 0.066. The amplitude is still the
    // full 20 because it is taken before the progress moves on.
    EXPECT_FLOAT_EQ(wave.progress(), 2.0f * 0.033f);
    const auto strips = wave.strips(320, 240);
    ASSERT_EQ(strips.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(strips[i].source.height, i < 3 ? 16 : 12) << i << ": exact strips";
        EXPECT_EQ(strips[i].source.width, 100) << i;
        const float y = float(16 * i);
        // Each strip is shifted by a sine of its row and the phase. The second one has y = 16:
        // sin(0.8 + 0.198) × 20 is about 16.8, so it stands near x = 126.8.
        EXPECT_FLOAT_EQ(strips[i].x, 110.0f + std::sin(y * 0.05f + wave.phase()) * 20.0f) << i;
    }
    int updates = 1;
    while (wave.update()) ++updates;
    // The counter holds the updates that returned true, and the one that ended the loop is added.
    // Fifteen steps reach 0.99 and the sixteenth ends.
    EXPECT_EQ(updates + 1, 16) << "0.5 s in steps of 0.066 of progress";
    EXPECT_EQ(wave.progress(), 1.0f);
    EXPECT_LT(wave.amplitude(), 20.0f * 0.07f) << "the sway has died down";
}

TEST_F(PushEffectTest, WaveStripsAreAtLeastOneRowHigh) {
    for (const auto& [text, rows] : {std::pair<std::string, int>{"0.5", 1}, {"0", 1}, {"-4", 1}, {"3.9", 3}}) {
        skin_test::ScopedPropertyManagers fresh;  // values once read stay as properties
        skins("", wave_skin(text));
        Screen screen(system, "menu/dlg");
        WavePushScreenEffect wave(screen, &app);
        // The height is cut to whole rows and then raised to at least 1: 3.9 gives 3, while 0.5, 0
        // and -4 give 1. Zero rows would never get through the picture.
        EXPECT_EQ(wave.segment_height(), rows) << text;
        wave.start();
        // Division rounded up, so that a remainder gets its own strip: 60 rows give 60 strips of
        // one row or 20 of three.
        EXPECT_EQ(wave.strips(320, 240).size(), std::size_t((60 + rows - 1) / rows)) << text;
        tovik::kiln::reset_common_skin();
    }
}

// --- brush ---------------------------------------------------------------------------

class BrushPushEffectTest : public PushEffectTest {
protected:
    void brush_skins(const std::string& time, const std::string& box = "position=\"10;10\" dimensions=\"80;40\"",
                     const std::string& data = "") {
        // Without a given file a stroke of 80 x 40 is recorded, the size of the default box. An
        // empty box leaves its element out of the skin altogether.
        const std::string file = data.empty() ? stroke(80, 40) : data;
        skins("", "<BrushPushScreenEffect time=\"" + time + "\" brush_data_fname=\"" + file +
                      "\" brush_shift=\"-2;-3\">" + (box.empty() ? "" : "<box_for_brush " + box + "/>") +
                      "</BrushPushScreenEffect>");
    }
};

TEST_F(BrushPushEffectTest, PaintsTheBoxAlongTheStrokeWithTheBrushOnTop) {
    brush_skins("1");
    Screen screen(system, "menu/dlg");
    BrushPushScreenEffect effect(screen, "menu/BrushPushScreenEffect", &app);
    effect.start();
    EXPECT_EQ(effect.brush_effect().state(), BrushEffect::playing);
    // The rectangle holds two corners and not a size: 10 + 80 = 90 and 10 + 40 = 50.
    EXPECT_EQ(effect.box_for_brush(), (tovik::math::Rectangle2<int>{10, 10, 90, 50}));
    ASSERT_TRUE(effect.brush_effect().image());
    EXPECT_EQ(effect.brush_effect().image()->get_width(), 80);
    EXPECT_EQ(pixel(*effect.brush_effect().image(), 40, 20) >> 24, 0u) << "built up from nothing";

    for (int i = 0; i < 15; ++i) ASSERT_TRUE(effect.update()) << i;
    auto target = window();
    draw(effect, *target);
    // The background at (110, 90); the painted box from (120, 100).
    const auto at = effect.brush_effect().brush_position();
    // The brush point is relative to the box, which starts at (110 + 10, 90 + 10) in the window.
    // The skin's brush shift of (-2, -3) is added to it.
    const int bx = 120 + int(at.x) - 2, by = 100 + int(at.y) - 3;
    EXPECT_EQ(pixel(*target, bx + 1, by + 1), kRed) << "the brush picture at the brush point + shift";
    // The shade's alpha is the truncated 128 × progress + 0.5, and the progress is asked from the
    // effect, so only the drawing is checked here; the two checks below bound the progress itself.
    EXPECT_TRUE(close_to(pixel(*target, 0, 0), darkened(int(std::trunc(128.0f * effect.shade_progress() + 0.5f)))));
    EXPECT_GT(effect.shade_progress(), 0.4f);
    EXPECT_LT(effect.shade_progress(), 0.6f);

    // Not playing: no brush picture.
    effect.brush_effect().stop();
    // Drawn into a new window, since the red of the drawing before would still be in the old one.
    target = window();
    draw(effect, *target);
    EXPECT_NE(pixel(*target, bx + 1, by + 1), kRed);
}

TEST_F(BrushPushEffectTest, RunsItsTimeAndLeavesTheBoxPainted) {
    brush_skins("1");
    Screen screen(system, "menu/dlg");
    BrushPushScreenEffect effect(screen, "menu/BrushPushScreenEffect", &app);
    effect.start();
    int updates = 1;
    while (effect.update()) ASSERT_LT(++updates, 100);
    // A second takes 31 updates of 0.033 s, counting the last one, which returns false. One update
    // either way is allowed.
    EXPECT_GE(updates, 30);
    EXPECT_LE(updates, 32);
    // The stroke must have opened the whole box by now, so its middle shows the dialog's green and
    // stays that way after the effect has ended.
    EXPECT_TRUE(close_to(pixel(*effect.brush_effect().image(), 40, 20), kGreen));
    auto target = window();
    draw(effect, *target);
    EXPECT_TRUE(close_to(pixel(*target, 160, 120), kGreen));
    EXPECT_TRUE(close_to(pixel(*target, 0, 0), darkened(128)));
}

TEST_F(BrushPushEffectTest, NoTimeEndsAtTheFirstStepFullyDarkened) {
    brush_skins("0");
    Screen screen(system, "menu/dlg");
    BrushPushScreenEffect effect(screen, "menu/BrushPushScreenEffect", &app);
    effect.start();
    EXPECT_FALSE(effect.update());
    EXPECT_EQ(effect.shade_progress(), 1.0f);
    auto target = window();
    draw(effect, *target);
    EXPECT_TRUE(close_to(pixel(*target, 0, 0), darkened(128)));
}

TEST_F(BrushPushEffectTest, DisabledDrawsNothingAndEndsAtOnce) {
    brush_skins("1");
    set_config("debug/@BrushPushScreenEffect_disable", "true");
    Screen screen(system, "menu/dlg");
    BrushPushScreenEffect effect(screen, "menu/BrushPushScreenEffect", &app);
    effect.start();
    // start() must leave the stroke unplayed when the effect is disabled.
    EXPECT_EQ(effect.brush_effect().state(), BrushEffect::idle);
    auto target = window();
    draw(effect, *target);
    for (int y = 0; y < 240; y += 7)
        for (int x = 0; x < 320; x += 7) ASSERT_EQ(pixel(*target, x, y), white) << x << ',' << y;
    // The screen waits for the effect to end, so a disabled one must still end, and does so at its
    // first update.
    EXPECT_FALSE(effect.update());
}

TEST_F(BrushPushEffectTest, ABoxLeavingThePictureIsReportedAndClipped) {
    brush_skins("1", "position=\"60;30\" dimensions=\"80;40\"");
    Screen screen(system, "menu/dlg");
    BrushPushScreenEffect effect(screen, "menu/BrushPushScreenEffect", &app);
    // Opened after the effect is created and before start(), so the reports found below come from
    // start().
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    effect.start();
    EXPECT_NE(errors.text().find("m_box_for_brush.position().x() + m_box_for_brush.dimensions().lx() <= "
                                 "screen_image->GetWidth()"),
              std::string::npos);
    EXPECT_NE(errors.text().find("m_box_for_brush.position().y() + m_box_for_brush.dimensions().ly() <= "
                                 "screen_image->GetHeight()"),
              std::string::npos);
    // The box would reach 60 + 80 = 140 and 30 + 40 = 70, but the picture ends at 100 and 60.
    // Clipped, it is 40 x 30.
    EXPECT_EQ(effect.box_for_brush(), (tovik::math::Rectangle2<int>{60, 30, 100, 60}));
    EXPECT_EQ(effect.brush_effect().image()->get_width(), 40);
    EXPECT_EQ(effect.brush_effect().image()->get_height(), 30);
    while (effect.update()) {
    }
    auto target = window();
    draw(effect, *target);
    // The point (80, 45) of the picture lies inside the clipped box, so the part that is left must
    // still be painted.
    EXPECT_TRUE(close_to(pixel(*target, 110 + 80, 90 + 45), kGreen));
}

TEST_F(BrushPushEffectTest, ADamagedStrokeKeepsItsTimeAndPaintsNothing) {
    kiln_test::write_file(dir.file("damaged.dat"), "not a stroke");
    // A file with wrong contents and a file that does not exist must behave alike: a report, the
    // full time and an unpainted box.
    for (const std::string& file : {dir.file("damaged.dat"), dir.file("missing.dat")}) {
        skin_test::ScopedPropertyManagers fresh;  // values once read stay as properties
        brush_skins("0.1", "", file);
        Screen screen(system, "menu/dlg");
        BrushPushScreenEffect effect(screen, "menu/BrushPushScreenEffect", &app);
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        effect.start();
        EXPECT_NE(errors.text().find("EXPECT: brush data"), std::string::npos) << errors.text();
        // Three steps make 0.099 s, still under the 0.1 s of the skin, and the fourth passes it.
        // The time comes from the skin, so it runs without a stroke.
        EXPECT_TRUE(effect.update());
        EXPECT_TRUE(effect.update());
        EXPECT_TRUE(effect.update());
        EXPECT_FALSE(effect.update()) << "0.132 s of 0.1";
        auto target = window();
        draw(effect, *target);
        EXPECT_TRUE(close_to(pixel(*target, 110, 90), kGreen)) << "the background";
        EXPECT_TRUE(close_to(pixel(*target, 160, 120), kGreen)) << "nothing painted over it";
        // The box's image stays transparent, which is why the background shows through in the
        // drawing above.
        EXPECT_EQ(pixel(*effect.brush_effect().image(), 50, 30) >> 24, 0u) << file;
        tovik::kiln::reset_common_skin();
    }
}

TEST_F(BrushPushEffectTest, WithoutABackgroundThePictureSitsAtTheWindowsCorner) {
    brush_skins("0", "");
    // There is neither a background nor a box in the skin, so the image to paint takes the
    // screen's own size, 50 wide, and the box stays the default rectangle.
    Screen screen(system, "menu/plain");  // 50 x 40, no background
    BrushPushScreenEffect effect(screen, "menu/BrushPushScreenEffect", &app);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    effect.start();
    EXPECT_NE(errors.text().find("EXPECT: m_screen_background_image"), std::string::npos);
    EXPECT_FALSE(effect.update());
    EXPECT_EQ(effect.box_for_brush(), (tovik::math::Rectangle2<int>{}));
    EXPECT_EQ(effect.brush_effect().image()->get_width(), 50);
}

}  // namespace

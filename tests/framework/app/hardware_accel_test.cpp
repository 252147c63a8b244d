// The questions at the end of a session whether to keep hardware
// acceleration, and what they store as "Is3D".
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "tests/support/test_support.h"
#include "window_test_support.h"

namespace {

using kiln_test::WindowApp;

// Stands in for the display: the test sets the flags that the code under test reads, and set_3d
// records the last choice in use_3d, where the test can read it back.
struct AccelDisplay : kiln_test::ScriptedDisplay {
    bool clean_test = false;
    bool frame_failed = false;
    bool test_3d_clean() const override { return clean_test; }
    // Handing over the flag also clears it, so one failed frame is reported once and a second call
    // gets false.
    bool take_3d_frame_failed() override { return std::exchange(frame_failed, false); }
    void set_3d(bool on) override { use_3d = on; }
};

TEST(HardwareAcceleration, QuestionsAtTheEndOfTheSession) {
    struct Case {
        const char* what;
        bool switched_on, stored_before, clean_test, is_3d, frame_failed;
        std::deque<int> answers;
        int boxes;           // questions asked
        int stored;          // "Is3D" afterwards, -1: none
        bool is_3d_after;
    };
    // The two "turned off" rows differ. After switching on, IDNO leaves no "Is3D" and takes the
    // display out of 3D at once. After a failed frame, IDNO stores 0 while the running display
    // stays in 3D.
    const Case cases[] = {
        {"nothing happened: no question", false, false, false, true, false, {}, 0, -1, true},
        {"switched on, setting exists: stored silently", true, true, false, true, false, {}, 0, 1, true},
        {"switched on, clean test: stored silently", true, false, true, false, false, {}, 0, 0, false},
        {"switched on in 3D, kept", true, false, false, true, false, {platform::IDYES}, 1, 1, true},
        {"switched on in 3D, turned off", true, false, false, true, false, {platform::IDNO}, 1, -1, false},
        {"switched on without 3D: nothing asked", true, false, false, false, false, {}, 0, -1, false},
        {"a 3D frame failed, turned off", false, false, false, true, true, {platform::IDNO}, 1, 0, true},
        {"a 3D frame failed, kept", false, false, false, true, true, {platform::IDYES}, 1, -1, true},
        {"asked already: no second question", true, false, false, true, true, {platform::IDYES}, 1, 1, true},
    };
    for (const Case& c : cases) {
        kiln_test::TempDir dir;
        // A fresh file for each case, so an "Is3D" stored by one row can't decide the next.
        platform::set_registry_file(dir.file("registry.dat"));
        {
            // The inner scope destroys the app before the registry file is reset and the temporary
            // folder goes.
            WindowApp app;
            app.m_registry_key = "Kavrosta17\\Acceleration Test";
            auto display = std::make_unique<AccelDisplay>();
            // Taken before the pointer is moved away. It is read for the last time before
            // set_display(nullptr) below.
            AccelDisplay& d = *display;
            d.use_3d = c.is_3d;
            d.clean_test = c.clean_test;
            d.frame_failed = c.frame_failed;
            app.set_display(std::move(display));
            // 7 is a value no row expects, so the 1 expected in the second row shows that the old
            // setting was overwritten.
            if (c.stored_before) app.registry_write_dword("Is3D", 7);
            app.m_3d_switched_on = c.switched_on;
            app.boxes.answers = c.answers;

            app.ask_hardware_acceleration_questions();

            EXPECT_EQ(static_cast<int>(app.boxes.shown.size()), c.boxes) << c.what;
            if (!app.boxes.shown.empty()) {
                EXPECT_NE(app.boxes.shown[0].title.find("Hardware Acceleration Confirmation"), std::string::npos);
            }
            // A failed read is turned back into -1, whatever it left in the variable.
            std::int32_t stored = -1;
            if (!app.registry_read_dword("Is3D", stored)) stored = -1;
            EXPECT_EQ(stored, c.stored) << c.what;
            EXPECT_EQ(d.use_3d, c.is_3d_after) << c.what;
            app.set_display(nullptr);  // nothing more to ask when it goes
        }
        platform::set_registry_file("");
    }
}

}  // namespace

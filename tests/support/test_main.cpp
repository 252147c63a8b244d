// The entry of every test program. Tests run headless and never touch the
// user's real settings or saves, however they are started (through CTest or
// by hand): SDL gets its dummy drivers and HOME and the XDG folders point into
// a private folder of the build tree. The display of the desktop the tests
// were started from is hidden from them: with one and no session bus, the
// desktop-bus library that SDL loads would try to start a bus for it and
// leave what it allocated behind at exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    // KILN_TEST_REAL_VIDEO keeps the display it was given (the screenshot
    // script runs the tests in a real window on a virtual X server).
    const char* real_video = std::getenv("KILN_TEST_REAL_VIDEO");
    if (!real_video || !*real_video) {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
    }
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
#ifdef KILN_BINARY_DIR
    const std::string home = std::string(KILN_BINARY_DIR) + "/test-home";
#else
    const std::string home = "/tmp/kiln-test-home";
#endif
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

/*
 * Checks how D3DTester reaches its verdict on a 3D card, and how that verdict is stored in the
 * registry and reused. The fixture tests set up the platform's global display and 3D environments,
 * run a tester for 6 and 14 MB of video memory, then read back the failure, the warning and the
 * stored values. Since a stored pass makes the next run skip its test, cases that need a real run
 * switch to another registry file first. Two tests without the fixture cover the test image's
 * pixel conversion and the record's string format directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display_fixture.h"
#include "framework/display/d3d_interface.h"
#include "framework/display/d3d_tester.h"
#include "framework/display/display_test_records.h"
#include "platform/d3d_device.h"
#include "platform/registry.h"
#include "tests/support/test_support.h"

using namespace Kiln;
using namespace platform;

namespace {

// A tester on the platform's device, with its own settings store and working
// folder (for the card lists).
class D3DTesterTest : public ::testing::Test {
protected:
    // The environments, injected faults and registry file are global state, so they are reset
    // before a test as well as after it; the limits one test sets would otherwise shape the next
    // verdict.
    void SetUp() override {
        display_environment() = DisplayEnvironment{};
        display_environment().desktop_width = 1024;
        display_environment().desktop_height = 768;
        clear_dd_faults();
        reset_d3d_environment();
        set_registry_file(dir.file("registry.dat"));
    }
    void TearDown() override {
        set_registry_file("");
        reset_d3d_environment();
        clear_dd_faults();
    }

    struct Verdict {
        std::string failure, warning;
        bool fresh;
    };
    // Builds a new tester each time, so only the registry and the global environments carry over
    // between runs. Despite its trailing backslash, the path leads to the same Test3D key that
    // key() opens.
    Verdict run() {
        D3DTester tester("Kiln\\TestGame\\");
        tester.run_test(&window, nullptr, 6, 14);
        return {tester.failure_reason(), tester.warning(), tester.verdict_fresh()};
    }
    // Opens the key, or creates it if it does not exist yet; the caller must close the handle.
    // EXPECT is used because a gtest ASSERT cannot return from a function with a result.
    HKEY key() {
        HKEY k = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Kiln\\TestGame\\Test3D", 0, "", 0, KEY_ALL_ACCESS,
                                  nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        return k;
    }
    // Gives an empty vector when the value cannot be read. A stored empty string differs from
    // that: it comes back as one zero byte.
    std::vector<std::uint8_t> value(const char* name) {
        HKEY k = key();
        std::vector<std::uint8_t> bytes(8192);
        DWORD length = DWORD(bytes.size());
        if (RegQueryValueExA(k, name, nullptr, nullptr, bytes.data(), &length) != ERROR_SUCCESS) length = 0;
        RegCloseKey(k);
        bytes.resize(length);
        return bytes;
    }

    // Must stay declared before cwd, which is built from dir.path(). Members are destroyed in
    // reverse order, so cwd also goes first.
    kiln_test::TempDir dir;
    kiln_test::ScopedCwd cwd{dir.path()};
    kiln_test::FakeWindow window;
};

}  // namespace

// The five render tests pass on the platform's device, and the verdict is
// stored as the Test3D record.
TEST_F(D3DTesterTest, PassesOnThePlatformDeviceAndStoresTheVerdict) {
    const Verdict v = run();
    EXPECT_EQ(v.failure, "");
    EXPECT_EQ(v.warning, "");
    EXPECT_TRUE(v.fresh);
    // Numbers are stored as four bytes, lowest first, so the 6 MB minimum reads back as 6, 0, 0,
    // 0.
    EXPECT_EQ(value("Version"), (std::vector<std::uint8_t>{2, 0, 0, 0}));
    EXPECT_EQ(value("MinVidMemory"), (std::vector<std::uint8_t>{6, 0, 0, 0}));
    EXPECT_EQ(value("RecVidMemory"), (std::vector<std::uint8_t>{14, 0, 0, 0}));
    const auto guid = value("DisplayGUID");
    ASSERT_EQ(guid.size(), 16u);
    EXPECT_EQ(std::memcmp(guid.data(), d3d_environment().adapter.device_guid, 16), 0);
    EXPECT_EQ(value("FailureReason"), std::vector<std::uint8_t>{0});
}

// Only a cached pass for the same thresholds and adapter skips the test.
TEST_F(D3DTesterTest, CachedVerdictIsReusedOnlyWhenItPassedForTheSameAdapter) {
    struct Case {
        const char* name;
        std::string stored_failure;
        bool other_guid;
        bool test_runs;
    };
    const Case cases[] = {
        {"same adapter, passed", "", false, false},
        {"other adapter", "", true, true},
        {"cached failure", "Additive blend not supported.", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A store of its own for each case, so that the verdict written by the case before cannot
        // be found.
        set_registry_file(dir.file(std::string(c.name) + ".dat"));
        Test3DRecord stored;
        // The same thresholds as in run(), so that only the GUID or the stored failure can decide
        // whether the record is reused.
        stored.min_video_mb = 6;
        stored.recommended_video_mb = 14;
        std::memcpy(stored.display_guid, d3d_environment().adapter.device_guid, 16);
        // Flipping one bit is enough to make the GUID differ from the adapter's, whatever its
        // value.
        if (c.other_guid) stored.display_guid[0] ^= 1;
        stored.failure_reason = c.stored_failure;
        stored.warning = "";
        HKEY k = key();
        stored.write(k);
        RegCloseKey(k);
        // A device that cannot be made shows whether the test ran.
        inject_d3d_fault(D3DCall::CreateDevice, DDERR_NO3D);
        const Verdict v = run();
        // When the cached verdict is used, no device is created and the fault stays pending, so it
        // must be cleared before the next case.
        clear_d3d_faults();
        if (c.test_runs) {
            EXPECT_EQ(v.failure, "DXError - CreateDevice: DDERR_NO3D");
            EXPECT_TRUE(v.fresh);
            // The new text takes 34 characters and its NUL, 35 bytes. The old "Additive blend not
            // supported." took 30, so the size also shows that the record was overwritten.
            EXPECT_EQ(value("FailureReason").size(), v.failure.size() + 1);
        } else {
            EXPECT_EQ(v.failure, "");
            EXPECT_FALSE(v.fresh);
            EXPECT_EQ(value("FailureReason"), std::vector<std::uint8_t>{0});
        }
    }
}

TEST_F(D3DTesterTest, OldDriversAndCardListsGiveTheUnsupportedCardWarning) {
    struct Case {
        int year;
        const char* description;
        const char* accepted;  // vhw.dat, null: none
        const char* refused;   // vhwb.dat, null: none
        bool warned;
    };
    // Without lists, a 2001 driver is warned about unless the description has a known name, while
    // 2002 is new enough. With an accepted list, a line has to occur in the description, ignoring
    // case and outer blanks: "  generic  " matches "Generic Graphics". A match in the refused list
    // wins over an accepted one.
    const Case cases[] = {
        {2001, "Some RADEON 7000", nullptr, nullptr, false},
        {2001, "Rage by ATItech", nullptr, nullptr, true},  // "ati" without a blank after it
        {2001, "ATi Rage 128", nullptr, nullptr, false},
        {2001, "Generic Graphics", nullptr, nullptr, true},
        {2002, "Generic Graphics", nullptr, nullptr, false},
        {2010, "Generic Graphics", "  generic  \nother\n", nullptr, false},
        {2010, "Generic Graphics", "other\n", nullptr, true},
        {2010, "Generic Graphics", "generic\n", "GRAPHICS\n", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description + std::string(" ") + std::to_string(c.year));
        // Adapter GUID and thresholds stay the same over the cases, so a pass left in a shared
        // store would skip the next test.
        set_registry_file(dir.file("cards" + std::to_string(n++) + ".dat"));
        // The relative names work because cwd makes dir the working folder; without the removal, a
        // list from the case before would still apply.
        std::remove("vhw.dat");
        std::remove("vhwb.dat");
        if (c.accepted) kiln_test::write_file(dir.file("vhw.dat"), c.accepted);
        if (c.refused) kiln_test::write_file(dir.file("vhwb.dat"), c.refused);
        d3d_environment().builtin_driver_year = c.year;
        d3d_environment().adapter.description = c.description;
        const Verdict v = run();
        EXPECT_EQ(v.failure, "");
        EXPECT_EQ(v.warning, c.warned ? "Unsupported video card: " + std::string(c.description) : "");
    }
}

TEST_F(D3DTesterTest, MachineShortcomingsBecomeTheVerdict) {
    {
        SCOPED_TRACE("16-bit textures only");
        d3d_environment().offers_a8r8g8b8 = false;
        D3DTester tester("Kiln\\TestGame");
        tester.run_test(&window, nullptr, 6, 14);
        EXPECT_EQ(tester.failure_reason(), "");
        EXPECT_EQ(tester.warning(), "A8R8G8B8 texture format not supported.");
        EXPECT_FALSE(tester.uses_32bit_textures());
    }
    // The block above ended in a pass, with only a warning; a new store keeps that pass from being
    // reused.
    set_registry_file(dir.file("b.dat"));
    {
        SCOPED_TRACE("no alpha texture format");
        // offers_a8r8g8b8 is still false from the first block, so now both alpha formats are
        // missing and the warning becomes a failure.
        d3d_environment().offers_a4r4g4b4 = false;
        EXPECT_EQ(run().failure, "A4R4G4B4 and A8R8G8B8 texture formats not supported.");
    }
    set_registry_file(dir.file("c.dat"));
    reset_d3d_environment();
    {
        SCOPED_TRACE("little video memory");
        // 4 shifted left by 20 is 4 MB in bytes, below the 6 MB minimum that run() asks for.
        display_environment().video_memory_bytes = std::uint64_t(4) << 20;
        const Verdict v = run();
        EXPECT_EQ(v.failure, "Not enough video memory.");
        EXPECT_TRUE(v.fresh);
    }
    set_registry_file(dir.file("d.dat"));
    display_environment() = DisplayEnvironment{};
    {
        SCOPED_TRACE("no DirectDrawCreateEx");
        display_environment().has_create_ex = false;
        EXPECT_EQ(run().failure, "No DirectDrawCreateEx");
    }
}

TEST(D3DTestImage, ReadBackDepthsAndJudging) {
    // 24 bits cannot be tested; unknown depths are refused.
    D3DTestImage image;
    image.allocate(2, 1);
    std::uint8_t bytes[8] = {};
    DDSURFACEDESC desc;
    desc.width = 2;
    desc.height = 1;
    // Bytes per row: two 32-bit pixels. The 16-bit cases below use only the first four bytes of
    // the row.
    desc.pitch = 8;
    desc.surface = bytes;
    desc.pixel_format = DDPIXELFORMAT{32, DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0};
    // The inner catch checks the message and throws again, so that EXPECT_THROW can still check
    // the type.
    EXPECT_THROW(
        try { copy_surface_to_test_image(desc, image); } catch (const D3DTestException& e) {
            EXPECT_STREQ(e.what(), "Can't test 24-bit mode.");
            throw;
        },
        D3DTestException);
    desc.pixel_format.bit_count = 8;
    EXPECT_THROW(
        try { copy_surface_to_test_image(desc, image); } catch (const D3DTestException& e) {
            EXPECT_STREQ(e.what(), "Invalid Color Depth");
            throw;
        },
        D3DTestException);

    // 5-6-5 and 5-5-5 words: channels at the top of their bytes, low bits 0.
    const std::uint16_t words[2] = {0xFFFF, 0x7C1F};
    std::memcpy(bytes, words, 4);
    desc.pixel_format = pixel_format_565;
    copy_surface_to_test_image(desc, image);
    // Full 5-bit channels become 31 * 8 = 248 (F8) and the full 6-bit green 63 * 4 = 252 (FC);
    // alpha is set to FF.
    EXPECT_EQ(image.pixel(0, 0), 0xFFF8FCF8u);
    desc.pixel_format = pixel_format_555;
    copy_surface_to_test_image(desc, image);
    // In 5-5-5, 0x7C1F is red 31, green 0 and blue 31, which gives F8, 00 and F8.
    EXPECT_EQ(image.pixel(1, 0), 0xFFF800F8u);

    // Distance threshold: 15 off in two channels passes, 31 off fails.
    image.allocate(10, 10);
    int count = -1;
    image.fill(0xFF700070);
    EXPECT_TRUE(image.count_differing(0x7F007F, count, 10, 10));
    EXPECT_EQ(count, 0);
    image.fill(0xFF600060);
    // One pixel is a single step closer, 30 off in red and 31 in blue. It still counts as
    // differing, so the count is all 10 * 10 pixels.
    image.pixels()[5] = 0xFF610060;
    EXPECT_FALSE(image.count_differing(0x7F007F, count, 10, 10));
    EXPECT_EQ(count, 100);
}

TEST(D3DTestRecord, StringsAreWrittenWithTheirNulAndReadFromTheReturnedLength) {
    kiln_test::TempDir dir;
    set_registry_file(dir.file("registry.dat"));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\K\\Test3D", 0, "", 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    Test3DRecord record;
    record.min_video_mb = 6;
    record.recommended_video_mb = 14;
    record.failure_reason = "x";
    record.write(key);
    std::uint8_t bytes[16];
    DWORD length = sizeof bytes;
    ASSERT_EQ(RegQueryValueExA(key, "FailureReason", nullptr, nullptr, bytes, &length), ERROR_SUCCESS);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(bytes[0], 'x');
    EXPECT_EQ(bytes[1], 0);
    // The query takes the buffer size in and gives the value's length out, so after the first read
    // it holds 2 and must be set again.
    length = sizeof bytes;
    ASSERT_EQ(RegQueryValueExA(key, "Warning", nullptr, nullptr, bytes, &length), ERROR_SUCCESS);
    EXPECT_EQ(length, 1u);

    // A stored text filling the whole 4096 bytes, without a terminator.
    const std::string full(4096, 'w');
    // With no NUL among the 4096 bytes, a reader looking for one would run past the text; the
    // length returned by the query has to end it.
    RegSetValueExA(key, "Warning", 0, REG_SZ, reinterpret_cast<const std::uint8_t*>(full.data()), 4096);
    Test3DRecord back;
    const std::uint8_t guid[16] = {};
    ASSERT_TRUE(back.read_matching(key, 6, 14, guid));
    EXPECT_EQ(back.failure_reason, "x");
    EXPECT_EQ(back.warning, full);
    // One MB more in the recommended threshold is enough to refuse the record.
    EXPECT_FALSE(back.read_matching(key, 6, 15, guid));
    RegCloseKey(key);
    set_registry_file("");
}

TEST_F(D3DTesterTest, RenderFailuresAndDemoPlaybackDecideTheVerdict) {
    {
        SCOPED_TRACE("a draw that fails");
        inject_d3d_fault(D3DCall::DrawPrimitive, DDERR_SURFACELOST, 2);  // the additive test's first draw
        const Verdict v = run();
        EXPECT_EQ(v.failure, "DXError - DrawPrimitive: DDERR_SURFACELOST");
        EXPECT_TRUE(v.fresh);
    }
    {
        SCOPED_TRACE("demo playback: the recorded verdict, no test");
        D3DTester tester("Kiln\\TestGame");
        tester.playing_back = [] { return true; };
        int strings = 0;
        // The first string asked for is the failure reason; later ones get an empty text. A change
        // in the order of these calls would put the recorded failure in the wrong place.
        tester.sync_string = [&](std::string& text) { text = ++strings == 1 ? "recorded failure" : ""; };
        tester.sync_bool = [](bool& fresh) { fresh = false; };
        inject_d3d_fault(D3DCall::CreateDevice, DDERR_NO3D);
        tester.run_test(&window, nullptr, 6, 14);
        EXPECT_EQ(tester.failure_reason(), "recorded failure");
        EXPECT_FALSE(tester.verdict_fresh());
        // The device was never asked for.
        D3DTester again("Kiln\\Other");
        // This tester has no playback callback, so it runs the real test and meets the fault that
        // is still pending from before the playback.
        again.run_test(&window, nullptr, 6, 14);
        EXPECT_EQ(again.failure_reason(), "DXError - CreateDevice: DDERR_NO3D");
    }
}

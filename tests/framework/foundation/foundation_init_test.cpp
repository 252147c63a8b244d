/*
 * Runs application start-up inside a temporary working directory, where the archive is looked up
 * as main.pak. With the archive present, the effects are read back through the pak reader, the
 * data folder and both random generators. Without it, reads must fall through to the disk.
 */
#include "framework/foundation/foundation_init.h"

#include <gtest/gtest.h>

#include "framework/foundation/framework_utils.h"
#include "framework/foundation/pak_archive.h"
#include "framework/foundation/pak_interface.h"
#include "framework/foundation/path_utils.h"
#include "platform/crt_rand.h"
#include "tests/support/test_support.h"

namespace {

using kiln_test::ScopedCwd;
using kiln_test::TempDir;
using kiln_test::write_file;

TEST(FoundationInit, AddsTheMainArchiveSeedsAndSetsTheDataFolder) {
    TempDir dir;
    ScopedCwd cwd(dir.path());
    std::string archive;
    ASSERT_TRUE(build_pak_archive({{"startup\\init_only.txt", "from the archive", {}}}, archive));
    write_file(dir.file("main.pak"), archive);

    foundation_init_app(1234, "shared");

    EXPECT_EQ(pak_read_whole_file("startup/init_only.txt").value_or("<none>"), "from the archive");
    EXPECT_EQ(data_folder(), "shared\\");
    EXPECT_EQ(random_state().words[0], 1234u);
    // This draw has to precede the reseed: matching first values show that start-up had already
    // seeded this generator with 1234.
    const int first = platform::crt_rand();
    platform::crt_srand(1234);
    EXPECT_EQ(platform::crt_rand(), first);
    // The data folder is global state, so it is cleared for later tests.
    set_data_folder("");
}

TEST(FoundationInit, AMissingArchiveLeavesFilesToTheDisk) {
    TempDir dir;
    ScopedCwd cwd(dir.path());
    write_file(dir.file("plain.txt"), "disk");
    EXPECT_FALSE(foundation_add_main_archive());
    EXPECT_EQ(pak_read_whole_file("plain.txt").value_or("<none>"), "disk");
}

}  // namespace

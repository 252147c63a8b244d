/*
 * Feeds log configuration texts to the parser and then asks channels whether a message of a given
 * kind and level passes. The rules live in global records found by name, with "*" answering for
 * names that have no record of their own. A channel therefore feels a parsed text without being
 * touched itself, and the levels have to be reset between cases. The other tests cover loading
 * from a file, reports on the error channel and what a blocked message does with inserted text.
 */
#include "tovik/log_config.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/exception.h"
#include "tovik/log.h"

namespace {

using tovik::log_error;
using tovik::log_info;
using tovik::log_warning;

class LogConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: the reset drops whatever the program's file has set, so each test
        // starts with every message passing.
        tovik::read_log_config();  // the program's own file (if any) is read before the case
        tovik::reset_log_levels();
    }
    void TearDown() override { tovik::reset_log_levels(); }
};

// The names tie these channels to the sections in the texts below. The kind given here is the one
// used by begin(); the probes pass a kind of their own.
tovik::LogChannel g_exception("exception", log_error);
tovik::LogChannel g_profiles("Core.Profiles", log_info);
tovik::LogChannel g_io("tovik.io", log_info);

struct Probe {
    tovik::LogChannel* channel;
    tovik::LogKind kind;
    int level;
    bool passes;
};

// "+N" lets levels up to and including N pass, while "-N" lets only those below N pass: after
// "error +3" level 3 passes and 4 does not, after "info -1" only level 0 does. "+*" and "-*" open
// or close all levels. Values without a kind in front apply to all kinds.
TEST_F(LogConfigTest, WholeFilesAgainstChannelKindAndLevel) {
    // Later sections win: "[*] -*" after "[exception] +*" closes that channel too, so general
    // rules belong first. "[!]" reaches channels it does not name. Quotes around a name and a
    // backslash within it are dropped. At the very end of the text "-*" still takes effect, but
    // "-3" is lost unless something follows it.
    struct Case {
        const char* file;
        std::vector<Probe> probes;
    } cases[] = {
        {"", {{&g_exception, log_error, 0, true}, {&g_io, log_info, 1000, true}}},
        {"[*] -*\n", {{&g_exception, log_error, 0, false}, {&g_profiles, log_info, 0, false}}},
        {"[*] -*\n[exception] +*\n",
         {{&g_exception, log_error, 0, true}, {&g_exception, log_info, 7, true}, {&g_profiles, log_info, 0, false}}},
        {"[exception] +*\n[*] -*\n", {{&g_exception, log_error, 0, false}, {&g_profiles, log_info, 0, false}}},
        {"[*] -*\n[Core.Profiles] +*\n", {{&g_profiles, log_info, 0, true}, {&g_exception, log_error, 0, false}}},
        {"[tovik.io] error +* warning +* info -1\n",
         {{&g_io, log_info, 0, true},
          {&g_io, log_info, 1, false},
          {&g_io, log_warning, 5, true},
          {&g_io, log_error, 9, true},
          {&g_exception, log_info, 9, true}}},
        {"[!] info -*\n",
         {{&g_profiles, log_info, 0, false}, {&g_io, log_info, 0, false}, {&g_exception, log_error, 0, true}}},
        {"; a remark\n", {{&g_exception, log_error, 0, true}, {&g_profiles, log_info, 5, true}}},
        // A keyword selects one kind for the value right after it only.
        {"[exception] -* error +3 +5\n",
         {{&g_exception, log_error, 5, true}, {&g_exception, log_info, 5, true}, {&g_exception, log_info, 6, false}}},
        {"[exception] -1 error +3\n",
         {{&g_exception, log_error, 3, true}, {&g_exception, log_error, 4, false}, {&g_exception, log_warning, 0, true},
          {&g_exception, log_warning, 1, false}}},
        // Digits alone do nothing; "=" acts like "+".
        {"[exception] -* 5 = 2\n", {{&g_exception, log_error, 2, true}, {&g_exception, log_error, 3, false}}},
        {"[exception] -* 7\n", {{&g_exception, log_error, 0, false}}},
        // The last value needs something after it.
        {"[exception] -*", {{&g_exception, log_error, 0, false}}},
        {"[exception] -3", {{&g_exception, log_error, 5, true}}},
        {"[exception] = 0\n", {{&g_exception, log_error, 0, true}, {&g_exception, log_error, 1, false}}},
        {"['Core.Profiles'] -*\n// [Core.Profiles] +*\n#define x\n",
         {{&g_profiles, log_info, 0, false}, {&g_exception, log_error, 0, true}}},
        {"[Core.Prof\\iles] -*\n", {{&g_profiles, log_info, 0, false}}},
    };
    for (const Case& c : cases) {
        // Without this the rules of one text would stay in the records and decide the probes of
        // the next.
        tovik::reset_log_levels();
        tovik::parse_log_config(c.file);
        for (const Probe& p : c.probes) {
            EXPECT_EQ(p.channel->enabled(p.kind, p.level), p.passes)
                << "file \"" << c.file << "\", channel " << p.channel->name() << ", kind " << p.kind << ", level "
                << p.level;
        }
    }
}

TEST_F(LogConfigTest, UnsupportedTokenIsReportedNotThrown) {
    kiln_test::TempDir dir;
    // The middle line holds the unsupported "+=", placed between two valid sections to show that
    // reading goes on after it.
    kiln_test::write_file(dir.file("game.log.ini"), "[exception] -*\n[Core.Profiles] += 3\n[*] ;\n");
    tovik_test::CapturedChannel log(tovik::unnamed_error_channel());
    bool loaded = false;
    EXPECT_NO_THROW(loaded = tovik::load_log_config(dir.file("game.log.ini")));
    EXPECT_TRUE(loaded);
    EXPECT_FALSE(g_exception.enabled(log_error, 0));  // the rest of the file still applies
    EXPECT_TRUE(g_profiles.enabled(log_info, 3));
    // The whole captured text is compared, so exactly one report is allowed, with the file's name
    // in it.
    EXPECT_EQ(log.text(), "log configuration '" + dir.file("game.log.ini") + "': \"+=\" NOT IMPLEMENTED, ignored\n");
    // The suspend depth on the "!" record must be back at zero once loading ends, even when a
    // token was refused.
    EXPECT_EQ(tovik::log_level_record("!").suspend_depth, 0);
}

TEST_F(LogConfigTest, MissingFileLeavesEverythingPassing) {
    kiln_test::TempDir dir;
    // A missing file is reported by the result false alone; the levels stay open and the suspend
    // depth must be zero here too.
    EXPECT_FALSE(tovik::load_log_config(dir.file("none.log.ini")));
    EXPECT_TRUE(g_profiles.enabled(log_info, 1000));
    EXPECT_EQ(tovik::log_level_record("!").suspend_depth, 0);
}

TEST_F(LogConfigTest, DisabledMessageHasNoStream) {
    tovik::parse_log_config("[Core.Profiles] -*\n");
    // The channel does have a stream here, so the message below is empty because of its level and
    // not for want of a place to write.
    tovik_test::CapturedChannel log(g_profiles);
    tovik::LogMessage message = g_profiles.begin();
    EXPECT_FALSE(message);
    // Inserting into a blocked message, std::endl included, must be harmless, so callers need not
    // test the message first.
    message << "dropped" << 5 << std::endl;
    EXPECT_EQ(log.text(), "");

    // A name given at the call uses its own record, else "*".
    tovik_test::CapturedChannel info(tovik::unnamed_info_channel());
    // The unnamed channel itself is open; the record of the name given in the call blocks this
    // line. "UndoBug" has no record and falls back to "*", which lets it pass.
    tovik::unnamed_info_channel().begin_named("Core.Profiles", 0) << "hidden" << std::endl;
    tovik::unnamed_info_channel().begin_named("UndoBug", 0) << "shown" << std::endl;
    EXPECT_EQ(info.text(), "shown\n");
}

}  // namespace

// Runs without the fixture and so relies on the error channel being open, which the fixture's
// TearDown leaves behind. The text given to begin_log_message comes before whatever is inserted.
TEST(LogMessageTest, EndLineEndsTheMessageWithALineFeed) {
    tovik_test::CapturedChannel log(tovik::unnamed_error_channel());
    tovik::begin_log_message(tovik::unnamed_error_channel(), "a handler threw: ") << "oops" << tovik::end_line;
    EXPECT_EQ(log.text(), "a handler threw: oops\n");
}

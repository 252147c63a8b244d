// The log configuration that goes beside the program (amber_vale.log.ini):
// errors and ordinary lines reach the log, debug lines only when the player
// or a developer asks for them in that file.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"
#include "tovik/file.h"
#include "tovik/log.h"
#include "tovik/log_config.h"
#include "tovik/log_file.h"

namespace {

const std::string shipped_config = std::string(KILN_PROGRAM_DIR) + "/amber_vale.log.ini";

// A log file of its own with the channels of a debug line (every file
// opened), an error and an ordinary line routed into it.
class ShippedLogConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        tovik::read_log_config();  // this test program's own file (if any) before the case
        tovik::reset_log_levels();
        m_buffer.set_file(m_dir.file("game.log"), std::ios_base::out | std::ios_base::trunc);
        for (tovik::LogChannel* channel : {&tovik::io_info_channel(), &tovik::unnamed_error_channel(), &m_profiles}) {
            m_routed.emplace_back(channel, channel->stream());
            channel->set_stream(&m_stream);
        }
        kiln_test::write_file(m_dir.file("levels.txt"), "level 1");
    }
    void TearDown() override {
        for (auto& [channel, stream] : m_routed) channel->set_stream(stream);
        tovik::reset_log_levels();
    }

    // Opens a file (a debug line), writes an error and an ordinary line, and
    // gives what reached the log file.
    std::string write_lines() {
        tovik::File file;
        EXPECT_TRUE(file.open(m_dir.file("levels.txt"), std::ios_base::in));
        tovik::unnamed_error_channel().begin() << "the level cannot start" << std::endl;
        m_profiles.begin() << "loaded 3 profiles" << std::endl;
        m_stream.flush();
        return kiln_test::read_file(m_dir.file("game.log"));
    }

    kiln_test::TempDir m_dir;
    tovik::LogFileBuf m_buffer;
    tovik::LogStream m_stream{&m_buffer};
    tovik::LogChannel m_profiles{"Core.Profiles", tovik::log_info};
    std::vector<std::pair<tovik::LogChannel*, tovik::LogStream*>> m_routed;
};

TEST_F(ShippedLogConfigTest, DebugLinesStayOutOfTheLog) {
    ASSERT_TRUE(tovik::load_log_config(shipped_config));
    const std::string log = write_lines();
    EXPECT_NE(log.find("error: the level cannot start\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Core.Profiles] loaded 3 profiles\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("file opened"), std::string::npos) << log;
    // Below the debug level everything passes, whatever the channel and kind.
    for (tovik::LogKind kind : {tovik::log_error, tovik::log_warning, tovik::log_info}) {
        EXPECT_TRUE(m_profiles.enabled(kind, tovik::log_debug_level - 1)) << kind;
        EXPECT_FALSE(m_profiles.enabled(kind, tovik::log_debug_level)) << kind;
        EXPECT_FALSE(tovik::io_info_channel().enabled(kind, tovik::log_debug_level + 10)) << kind;
    }
}

// The file tells how to ask for debug lines: the line it offers, taken in.
TEST_F(ShippedLogConfigTest, TheOfferedLineLetsDebugLinesIn) {
    std::string text = kiln_test::read_file(shipped_config);
    const std::string offered = "; [*] +*";
    const std::size_t at = text.find(offered);
    ASSERT_NE(at, std::string::npos) << text;
    text.erase(at, 2);
    kiln_test::write_file(m_dir.file("debug.log.ini"), text);
    ASSERT_TRUE(tovik::load_log_config(m_dir.file("debug.log.ini")));
    const std::string log = write_lines();
    EXPECT_NE(log.find("[tovik.io] '" + m_dir.file("levels.txt") + "' file opened.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("error: the level cannot start\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Core.Profiles] loaded 3 profiles\n"), std::string::npos) << log;
}

}  // namespace

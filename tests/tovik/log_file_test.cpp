/*
 * Checks what log channels leave on disk. Text goes from a channel's message through a stream and
 * a file buffer into a log in a temporary folder, and the tests compare the resulting bytes. The
 * fixture redirects channels, among them ones the library owns, and gives them back their former
 * streams after each test. The plain tests build their own buffer to check when the file is opened
 * and what becomes of an earlier log.
 */
#include "tovik/log_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/paths.h"
#include "tests/support/test_support.h"
#include "tovik/exception.h"

namespace {

// A log file in a private folder with the given channels writing into it.
class LogFileFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_buffer.set_file(m_dir.file("game.log"), std::ios_base::out | std::ios_base::trunc);
    }
    // A channel that lives until the routes are undone.
    tovik::LogChannel& channel(const char* name, tovik::LogKind kind) {
        m_channels.push_back(std::make_unique<tovik::LogChannel>(name, kind));
        return *m_channels.back();
    }
    void route(tovik::LogChannel& channel) {
        // The old stream is saved before it is replaced. Route a channel only once per test:
        // TearDown restores in routing order, so a second entry would put back a pointer to
        // m_stream, which is about to be destroyed.
        m_routed.push_back({&channel, channel.stream()});
        channel.set_stream(&m_stream);
    }
    void TearDown() override {
        for (auto& r : m_routed) r.first->set_stream(r.second);
    }
    // Flushes first, so that text still held in the buffer is in the file when it is read.
    std::string contents() {
        m_stream.flush();
        return kiln_test::read_file(m_dir.file("game.log"));
    }

    // Members are destroyed from last to first, so the order matters: channels go before their
    // stream, the stream before its buffer, and the buffer before the folder that holds its file.
    kiln_test::TempDir m_dir;
    tovik::LogFileBuf m_buffer;
    tovik::LogStream m_stream{&m_buffer};
    std::vector<std::unique_ptr<tovik::LogChannel>> m_channels;
    std::vector<std::pair<tovik::LogChannel*, tovik::LogStream*>> m_routed;
};

TEST_F(LogFileFixture, ExceptionRecordIsThreeIndentedLines) {
    route(tovik::exception_channel());
    tovik::report_exception({"tovik/level.cpp", 88, "tovik::game::Level::load"},
                            std::runtime_error("Can't open level"));
    // The prefix "[exception] error: " is 19 characters wide, and the further lines of a record
    // sit 4 columns deeper: 19 + 4 = 23.
    const std::string indent(23, ' ');
    EXPECT_EQ(contents(), "[exception] error: std::runtime_error\n" + indent +
                              "tovik/level.cpp(88) : tovik::game::Level::load : \n" + indent +
                              "Can't open level\n");
}

}  // namespace

namespace {

TEST_F(LogFileFixture, ContinuationLinesAndChannelSwitches) {
    tovik::LogChannel& profiles = channel("Core.Profiles", tovik::log_info);
    tovik::LogChannel& warn = channel("Tarnex.ObjRenderer", tovik::log_warning);
    route(tovik::exception_channel());
    route(profiles);
    route(warn);
    route(tovik::unnamed_error_channel());

    tovik::exception_channel().begin() << "one\ntwo\nthree" << std::endl;
    // Text without a line end stays pending until another channel begins.
    profiles.begin() << "pending";
    // The switch of channel adds no line end, so this prefix follows "pending" on the same line.
    warn.begin() << "slow" << std::endl;
    tovik::expect(false, "player");
    const std::string indent(19, ' ');
    EXPECT_EQ(contents(), "[exception] error: one\n" + indent + "two\n" + indent + "three\n" +
                              "[Core.Profiles] pending"
                              "[Tarnex.ObjRenderer] warning: slow\n"
                              "error: EXPECT: player\n");
}

// The log file is for people: Russian texts of the code page (a soft
// check's) and the system's own bytes of a path come out as UTF-8 letters.
TEST_F(LogFileFixture, TextIsWrittenAsUtf8) {
    tovik::LogChannel& paths = channel("Core.Paths", tovik::log_info);
    route(tovik::unnamed_error_channel());
    route(paths);
    tovik::expect(false, "\xCF\xF0\xEE\xE2\xE5\xF0\xEA\xE0");  // "Проверка" in Windows-1251
    // The two bytes of the accented letter must come out unchanged. Taken for Windows-1251 they
    // would turn into two characters, four bytes in UTF-8.
    paths.begin() << platform::narrow_path(std::string("/home/h\xC3\xA9/x")) << std::endl;
    EXPECT_EQ(contents(), "error: EXPECT: \xD0\x9F\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB5\xD1\x80\xD0\xBA\xD0\xB0\n"
                          "[Core.Paths] /home/h\xC3\xA9/x\n");
}

TEST(LogFileTest, RunWithoutMessagesLeavesTheOldLogUntouched) {
    kiln_test::TempDir dir;
    kiln_test::write_file(dir.file("game.log"), "previous run\n");
    {
        tovik::LogFileBuf buffer;
        buffer.set_file(dir.file("game.log"), std::ios_base::out | std::ios_base::trunc);
        tovik::LogStream stream(&buffer);
        // A flush without any text must not open the file, because the truncating mode would wipe
        // the old log.
        stream.flush();
    }
    EXPECT_EQ(kiln_test::read_file(dir.file("game.log")), "previous run\n");
    EXPECT_FALSE(tovik::File::exists(dir.file("game.prev.log").c_str()));
}

TEST(LogFileTest, FirstTextKeepsThePreviousLog) {
    kiln_test::TempDir dir;
    kiln_test::write_file(dir.file("game.log"), "previous run\n");
    kiln_test::write_file(dir.file("game.prev.log"), "older run\n");
    {
        tovik::LogFileBuf buffer;
        buffer.set_file(dir.file("game.log"), std::ios_base::out | std::ios_base::trunc);
        tovik::LogStream stream(&buffer);
        tovik::LogChannel channel("Core.Session_Impl_", tovik::log_info, 0, nullptr);
        channel.set_stream(&stream);
        channel.begin() << "started" << std::endl;
        EXPECT_EQ(buffer.file_name(), dir.file("game.log"));
    }
    EXPECT_EQ(kiln_test::read_file(dir.file("game.log")), "[Core.Session_Impl_] started\n");
    EXPECT_EQ(kiln_test::read_file(dir.file("game.prev.log")), "previous run\n");
}

TEST(LogFileTest, BufferWithoutFileFailsAndStaysSilent) {
    tovik::LogFileBuf buffer;
    tovik::LogStream stream(&buffer);
    stream << "no file set" << std::endl;
    EXPECT_TRUE(stream.fail());
    // Clearing resets the stream's state only. The buffer still has no file, so the next write
    // fails again.
    stream.clear();
    stream << "still nothing" << std::endl;
    EXPECT_TRUE(stream.fail());
}

TEST(LogFileTest, NamesFollowTheModule) {
    EXPECT_EQ(tovik::log_file_path(), "test_tovik.log");
    EXPECT_EQ(tovik::log_ini_path(), "test_tovik.log.ini");
}

}  // namespace

#include <thread>

namespace {

TEST_F(LogFileFixture, MessagesOfTwoThreadsNeverInterleave) {
    tovik::LogChannel& a = channel("Thread.A", tovik::log_info);
    tovik::LogChannel& b = channel("Thread.B", tovik::log_info);
    route(a);
    route(b);
    auto writer = [](tovik::LogChannel& channel, char letter) {
        for (int i = 0; i < 200; ++i) {
            // One message object lives for the whole pass, which ties the 20 inserts and the line
            // end together. A begin() for each letter would write a new prefix each time.
            tovik::LogMessage message = channel.begin();
            // Items of one message go in one by one, as writers do.
            for (int k = 0; k < 20; ++k) message << letter;
            message << std::endl;
        }
    };
    // std::thread copies its arguments, so the channel has to be wrapped to reach the writer's
    // reference parameter.
    std::thread first(writer, std::ref(a), 'a');
    std::thread second(writer, std::ref(b), 'b');
    first.join();
    second.join();

    const std::string text = contents();
    const std::string line_a = "[Thread.A] " + std::string(20, 'a') + "\n";
    const std::string line_b = "[Thread.B] " + std::string(20, 'b') + "\n";
    std::size_t pos = 0, count_a = 0, count_b = 0;
    // Each step must match one whole line at pos, 11 + 20 + 1 = 32 bytes, so 400 intact lines make
    // 12800 bytes. Anything else ends the test through FAIL, which returns and so stops the loop.
    while (pos < text.size()) {
        if (text.compare(pos, line_a.size(), line_a) == 0) {
            ++count_a;
            pos += line_a.size();
        } else if (text.compare(pos, line_b.size(), line_b) == 0) {
            ++count_b;
            pos += line_b.size();
        } else {
            FAIL() << "mixed text at " << pos << ": " << text.substr(pos, 60);
        }
    }
    EXPECT_EQ(count_a, 200u);
    EXPECT_EQ(count_b, 200u) << text.substr(0, 300) << "..." << text.size();
}

}  // namespace

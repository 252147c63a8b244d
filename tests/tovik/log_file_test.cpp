#include "tovik/log_file.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/support/test_support.h"
#include "tovik/exception.h"

namespace {

// A log file in a private folder with the given channels writing into it.
class LogFileFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_buffer.set_file(m_dir.file("game.log"), std::ios_base::out | std::ios_base::trunc);
    }
    void route(tovik::LogChannel& channel) {
        m_routed.push_back({&channel, channel.stream()});
        channel.set_stream(&m_stream);
    }
    void TearDown() override {
        for (auto& r : m_routed) r.first->set_stream(r.second);
    }
    std::string contents() {
        m_stream.flush();
        return kiln_test::read_file(m_dir.file("game.log"));
    }

    kiln_test::TempDir m_dir;
    tovik::LogFileBuf m_buffer;
    tovik::LogStream m_stream{&m_buffer};
    std::vector<std::pair<tovik::LogChannel*, tovik::LogStream*>> m_routed;
};

TEST_F(LogFileFixture, ExceptionRecordIsThreeIndentedLines) {
    route(tovik::exception_channel());
    tovik::report_exception({"tovik/level.cpp", 88, "tovik::game::Level::load"},
                            std::runtime_error("Can't open level"));
    const std::string indent(23, ' ');
    EXPECT_EQ(contents(), "[exception] error: std::runtime_error\n" + indent +
                              "tovik/level.cpp(88) : tovik::game::Level::load : \n" + indent +
                              "Can't open level\n");
}

}  // namespace

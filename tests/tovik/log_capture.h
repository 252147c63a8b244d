// Points a log channel at an in-memory stream for the object's lifetime, so a
// test sees exactly the items a writer inserts (without the file's prefixes).
#pragma once

#include <sstream>
#include <string>

#include "tovik/log.h"

namespace tovik_test {

class CapturedChannel {
public:
    explicit CapturedChannel(tovik::LogChannel& channel)
        : m_channel(channel), m_previous(channel.stream()), m_stream(&m_buffer) {
        m_channel.set_stream(&m_stream);
    }
    ~CapturedChannel() { m_channel.set_stream(m_previous); }
    CapturedChannel(const CapturedChannel&) = delete;
    CapturedChannel& operator=(const CapturedChannel&) = delete;

    std::string text() const { return m_buffer.str(); }

private:
    tovik::LogChannel& m_channel;
    tovik::LogStream* m_previous;
    std::stringbuf m_buffer;
    tovik::LogStream m_stream;
};

}  // namespace tovik_test

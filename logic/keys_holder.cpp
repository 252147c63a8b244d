/*
 * Keeps a sorted set of distinct strings that can be saved to a stream, restored from it and
 * listed in the log. write and read share one byte layout, so a change to either needs the
 * matching change in the other. The log channel is a function-local static, built by the first
 * call of log_channel.
 */
#include "logic/keys_holder.h"

#include <cstdint>

#include "tovik/exception.h"
#include "tovik/log.h"
#include "tovik/stream.h"

namespace tovik::game::logic {

LogChannel& KeysHolder::log_channel() {
    static LogChannel channel("Logic.KeysHolder", log_info, 0);
    return channel;
}

namespace {

// The channel exists from static initialisation on, like every channel.
[[maybe_unused]] const LogChannel& g_keys_channel = KeysHolder::log_channel();

}  // namespace

void KeysHolder::add(std::string_view key) {
    // The set's transparent comparison looks the view up as it is, so a std::string is built only
    // for a new key.
    if (m_keys.find(key) == m_keys.end()) m_keys.emplace(key);
}

bool KeysHolder::contains_all_of(const KeysHolder& other) const {
    for (const std::string& key : other.m_keys) {
        if (m_keys.find(key) == m_keys.end()) return false;
    }
    return true;
}

void KeysHolder::assign(const KeysHolder& other) {
    if (&other != this) m_keys = other.m_keys;
}

void KeysHolder::write(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    out.write_dword(static_cast<std::uint32_t>(m_keys.size()));
    for (const std::string& key : m_keys) {
        if (!out.ok()) break;
        out.write_string(key);
    }
}

void KeysHolder::read(io::IStream& in) {
    std::uint8_t version = 0;
    in.read_byte(version);
    // Cleared before the stream is tested, so a failure at the version byte leaves the set empty
    // instead of holding its former keys.
    m_keys.clear();
    if (!in.ok()) return;
    std::uint32_t count = 0;
    if (!in.read_dword(count)) return;
    std::string key;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!in.read_string(key)) return;
        m_keys.insert(key);
    }
}

void KeysHolder::dump() const {
    {
        LogMessage first = begin_log_message(log_channel(), "Dumping keys...");
        end_line(first);
    }
    for (const std::string& key : m_keys) {
        LogMessage line = log_channel().begin();
        line << key;
        end_line(line);
    }
}

}  // namespace tovik::game::logic

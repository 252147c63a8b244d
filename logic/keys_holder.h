// KeysHolder: a sorted set of distinct key texts. Keys name what a player or
// an object has or needs (collected items, the keys a place asks for, the
// keys a picture carries). Keys are Windows-1251 byte strings ordered byte by
// byte as unsigned values, a prefix before the longer text.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

namespace tovik {
class LogChannel;
}
namespace tovik::io {
class IStream;
class OStream;
}  // namespace tovik::io

namespace tovik::game::logic {

class KeysHolder {
public:
    // std::string's ordering compares char_traits<char>, which compares as
    // unsigned char: exactly the byte order the keys need.
    using Keys = std::set<std::string, std::less<>>;
    using const_iterator = Keys::const_iterator;

    KeysHolder() = default;
    KeysHolder(const KeysHolder&) = default;
    KeysHolder& operator=(const KeysHolder&) = default;

    // Inserts a copy of the key; a key already present stays once.
    void add(std::string_view key);
    void add(const char* key) { add(std::string_view(key ? key : "")); }
    // The key's entry, or end().
    const_iterator find(std::string_view key) const { return m_keys.find(key); }
    // True when every key of `other` is here (so an empty `other` gives true).
    bool contains_all_of(const KeysHolder& other) const;
    // Replaces the keys by a copy of the other's.
    void assign(const KeysHolder& other);
    void clear() { m_keys.clear(); }

    bool operator==(const KeysHolder& other) const { return m_keys == other.m_keys; }

    std::size_t size() const { return m_keys.size(); }
    bool empty() const { return m_keys.empty(); }
    const_iterator begin() const { return m_keys.begin(); }
    const_iterator end() const { return m_keys.end(); }
    const Keys& keys() const { return m_keys; }

    // Stream form: version byte 0, a u32 count, then each key as a stream
    // text, in order. Writing stops at the first key after which the stream
    // has failed.
    void write(io::OStream& out) const;
    // Ignores the version byte, empties the set and reads the keys; a failure
    // keeps the keys that were complete (the stream reports it). Repeated
    // keys collapse into one.
    void read(io::IStream& in);

    // "Dumping keys..." and then one line per key, in order, on the info
    // channel "Logic.KeysHolder".
    void dump() const;
    // That channel.
    static LogChannel& log_channel();

private:
    Keys m_keys;
};

}  // namespace tovik::game::logic

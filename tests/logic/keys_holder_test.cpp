/*
 * Checks the key set by its sorted content, its set comparisons and the exact bytes it writes and
 * reads. Small helpers build a holder from literals, flatten it to a vector or serialise it to a
 * string, so the tests compare plain values. The reading cases start from a holder that already
 * has a key, which shows that a read discards the old content even when it fails.
 */
#include "logic/keys_holder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/tovik/log_capture.h"
#include "tests/logic/stream_bytes.h"
#include "tovik/exception.h"
#include "tovik/stream.h"

namespace {

using tovik::game::logic::KeysHolder;

std::vector<std::string> keys_of(const KeysHolder& holder) { return {holder.begin(), holder.end()}; }

KeysHolder holder_of(std::initializer_list<const char*> keys) {
    KeysHolder holder;
    for (const char* key : keys) holder.add(key);
    return holder;
}

std::string written(const KeysHolder& holder) {
    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    holder.write(out);
    return buffer.str();
}

using logic_test::u32;
// A key in the stream is a 32-bit length followed by the raw bytes, with no terminator.
std::string text(const std::string& s) { return u32(static_cast<std::uint32_t>(s.size())) + s; }

TEST(KeysHolderTest, DuplicatesCollapseAndTheStreamFollowsByteOrder) {
    const KeysHolder holder = holder_of({"b", "a", "b"});
    EXPECT_EQ(keys_of(holder), (std::vector<std::string>{"a", "b"}));
    // The count after the version byte is 2, not 3: it counts stored keys, after the second "b"
    // has collapsed.
    EXPECT_EQ(written(holder), std::string(1, '\0') + u32(2) + text("a") + text("b"));
}

TEST(KeysHolderTest, OrderIsUnsignedByteOrderWithPrefixesFirst) {
    // As a signed char \xC0 is negative and would sort before "a"; as an unsigned byte it is 192
    // and comes last.
    const KeysHolder holder = holder_of({"\xC0", "b", "ab", "z", "a"});
    EXPECT_EQ(keys_of(holder), (std::vector<std::string>{"a", "ab", "b", "z", "\xC0"}));
}

TEST(KeysHolderTest, ContainsAllOfAndEquality) {
    const KeysHolder empty;
    const KeysHolder ab = holder_of({"a", "b"});
    EXPECT_TRUE(ab.contains_all_of(empty));
    EXPECT_TRUE(empty.contains_all_of(empty));
    EXPECT_FALSE(empty.contains_all_of(ab));
    EXPECT_TRUE(ab.contains_all_of(holder_of({"b"})));
    EXPECT_FALSE(ab.contains_all_of(holder_of({"b", "c"})));
    EXPECT_TRUE(ab == holder_of({"b", "a"}));
    EXPECT_FALSE(ab == holder_of({"a"}));
    EXPECT_NE(ab.find("a"), ab.end());
    EXPECT_EQ(ab.find("c"), ab.end());

    KeysHolder copy;
    copy.assign(ab);
    // Assigning a holder to itself must keep its keys; clearing the target before copying would
    // lose them here.
    copy.assign(copy);
    EXPECT_EQ(keys_of(copy), keys_of(ab));
    copy.clear();
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(ab.size(), 2u);  // a copy has keys of its own
}

// Returns the holder after a Failure as well, so the caller can see what a partial read left
// behind.
KeysHolder read_from(const std::string& bytes, bool& failed) {
    std::stringbuf buffer(bytes);
    tovik::io::IStream in(&buffer);
    KeysHolder holder = holder_of({"old"});
    failed = false;
    try {
        holder.read(in);
    } catch (const tovik::io::Failure&) {
        failed = true;
    }
    return holder;
}

TEST(KeysHolderTest, ReadingKeepsWhatWasCompleteAndIgnoresTheVersion) {
    // In "key cut short" the second key promises 5 bytes but has 2, so only "a" stays. In "hostile
    // count" nothing follows the count, so the read must end in Failure and not in a huge
    // allocation.
    struct Case {
        const char* label;
        std::string bytes;
        std::vector<std::string> keys;
        bool failed;
    } cases[] = {
        {"round trip", written(holder_of({"\xC0", "key"})), {"key", "\xC0"}, false},
        {"version 1 reads like 0", std::string(1, '\1') + u32(1) + text("x"), {"x"}, false},
        {"repeated key", std::string(1, '\0') + u32(3) + text("k") + text("k") + text("k"), {"k"}, false},
        {"count promises more", std::string(1, '\0') + u32(3) + text("a") + text("b"), {"a", "b"}, true},
        {"key cut short", std::string(1, '\0') + u32(2) + text("a") + u32(5) + "ab", {"a"}, true},
        {"hostile count", std::string(1, '\0') + u32(0xFFFFFFFF), {}, true},
        {"no count", std::string(1, '\0'), {}, true},
    };
    for (const Case& c : cases) {
        bool failed = false;
        const KeysHolder holder = read_from(c.bytes, failed);
        EXPECT_EQ(keys_of(holder), c.keys) << c.label;
        EXPECT_EQ(failed, c.failed) << c.label;
    }
}

TEST(KeysHolderTest, DumpWritesTheKeysInOrder) {
    tovik_test::CapturedChannel captured(KeysHolder::log_channel());
    holder_of({"b", "a"}).dump();
    EXPECT_EQ(captured.text(), "Dumping keys...\na\nb\n");
    EXPECT_STREQ(KeysHolder::log_channel().name(), "Logic.KeysHolder");
}

}  // namespace

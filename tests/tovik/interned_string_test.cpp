/*
 * Checks that equal texts end up as one stored copy, compared by what stored() returns, whichever
 * constructor or thread made them. The first test also covers order and hashing; the second
 * interns from two threads at once.
 */
#include "tovik/interned_string.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

using tovik::StrDup;

TEST(InternedStringTest, EqualTextsShareOneStoredCopy) {
    const char buffer[] = "level_01 and more";
    std::string built = "level_";
    built += "01";
    // Length 8 ends the text at "level_01", so the rest of the buffer plays no part.
    StrDup from_chars(buffer, 8);
    StrDup from_string(built);
    StrDup from_view(std::string_view("xlevel_01x").substr(1, 8));
    StrDup other("level_02", 8);
    StrDup copy = from_chars;

    EXPECT_EQ(from_chars.stored(), from_string.stored());
    EXPECT_EQ(from_chars.stored(), from_view.stored());
    EXPECT_EQ(copy.stored(), from_chars.stored());
    EXPECT_TRUE(from_chars == from_string);
    EXPECT_NE(from_chars.stored(), other.stored());
    EXPECT_TRUE(from_chars != other);
    EXPECT_NE(static_cast<const void*>(from_chars.c_str()), static_cast<const void*>(buffer));
    EXPECT_EQ(from_chars.str(), "level_01");

    StrDup empty_a, empty_b("", 0), empty_c{std::string()};
    EXPECT_EQ(empty_a.stored(), empty_b.stored());
    EXPECT_EQ(empty_a.stored(), empty_c.stored());
    EXPECT_EQ(empty_a.str(), "");

    // The given length counts, not the zero byte: all three bytes are kept and the value stays
    // apart from "a".
    const std::string with_zero("a\0b", 3);
    StrDup zero(with_zero);
    EXPECT_EQ(zero.str(), with_zero);
    EXPECT_NE(zero.stored(), StrDup("a", 1).stored());

    // from_chars and from_string are equal and collapse into one element.
    std::unordered_set<StrDup> set = {from_chars, from_string, other};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(from_chars < other);
    EXPECT_FALSE(other < from_chars);
    EXPECT_FALSE(from_chars < from_string);
}

TEST(InternedStringTest, ValuesFromAWorkerThreadShareTheMainThreadsCopies) {
    std::vector<StrDup> main_values;
    for (int i = 0; i < 200; ++i) main_values.emplace_back("level_" + std::to_string(i));
    std::vector<StrDup> worker_values;
    std::thread worker([&] {
        // Counting down puts the text of main_values[i] at index 199 - i, so sharing cannot rest
        // on creation order.
        for (int i = 199; i >= 0; --i) worker_values.emplace_back("level_" + std::to_string(i));
    });
    // Both threads intern at the same time: the table must stay whole.
    std::vector<StrDup> more;
    for (int i = 0; i < 200; ++i) more.emplace_back("extra_" + std::to_string(i));
    // worker_values may be read only after the join, which ends the worker's writes to it.
    worker.join();
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(worker_values[199 - i].stored(), main_values[i].stored());
        EXPECT_EQ(worker_values[199 - i].str(), "level_" + std::to_string(i));
    }
}

}  // namespace

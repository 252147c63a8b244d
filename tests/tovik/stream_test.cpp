/*
 * Checks the plain values of the stream format, the limits on stored counts and the error state.
 * Values are written to a memory buffer and compared with exact bytes, or read back in the order
 * they were written. Counts that promise more than the data holds must raise a failure, by
 * comparison with what is left if the buffer can tell, and otherwise by reading in bounded pieces
 * until the data ends. The state tests cover the exception mask, which decides whether an error
 * throws or is only recorded, and show that a failed stream neither reads nor writes.
 */
#include "tovik/stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tovik/stream_test_types.h"
#include "tovik/stream_buf.h"

namespace {

using stream_test::Bytes;
using stream_test::contents;
using stream_test::Input;
using tovik::io::IStream;
using tovik::io::MemBuf;
using tovik::io::OStream;
using tovik::io::Stream;

TEST(StreamValuesTest, EachValueIsStoredLittleEndianInItsWidth) {
    struct Case {
        const char* label;
        std::function<void(OStream&)> write;
        // Expected bytes that contain zeros are built with an explicit length, because a plain
        // literal would end at the first zero.
        std::string expected;
    } cases[] = {
        {"byte", [](OStream& o) { o.write_byte(std::uint8_t{0xAB}); }, "\xAB"},
        {"bool", [](OStream& o) { o.write_bool(true); }, "\x01"},
        {"dword", [](OStream& o) { o.write_dword(0x01020304u); }, "\x04\x03\x02\x01"},
        {"negative int", [](OStream& o) { o.write_int(-2); }, "\xFE\xFF\xFF\xFF"},
        {"float", [](OStream& o) { o.write_dword(1.0f); }, std::string("\x00\x00\x80\x3F", 4)},
        {"double", [](OStream& o) { o.write_qword(1.0); }, std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8)},
        {"pair", [](OStream& o) { o.write_8(1, -1); }, std::string("\x01\x00\x00\x00\xFF\xFF\xFF\xFF", 8)},
        {"text", [](OStream& o) { o.write_string("ab"); }, std::string("\x02\x00\x00\x00" "ab", 6)},
        {"empty text", [](OStream& o) { o.write_string(""); }, std::string(4, '\0')},
    };
    for (const Case& c : cases) {
        MemBuf buffer;
        OStream out(&buffer);
        c.write(out);
        EXPECT_TRUE(out.good()) << c.label;
        EXPECT_EQ(contents(buffer), c.expected) << c.label;
    }
}

TEST(StreamValuesTest, ValuesReadBackAsWritten) {
    MemBuf buffer;
    OStream out(&buffer);
    out.write_bool(true);
    out.write_byte('z');
    out.write_int(-123456);
    out.write_dword(0.25f);
    out.write_qword(-2.5);
    out.write_8(3.5f, -4.0f);
    // The explicit length 3 keeps the zero inside the text, which must survive since texts are
    // stored by length and not by terminator.
    out.write_string(std::string("a\0b", 3));
    ASSERT_TRUE(out.good());

    IStream in(&buffer);
    bool b = false;
    char c = 0;
    std::int32_t i = 0;
    float f = 0, x = 0, y = 0;
    double d = 0;
    std::string s;
    // The && chain fixes the order of the reads, which has to be the order of the writes, and
    // stops at the first one that fails.
    EXPECT_TRUE(in.read_bool(b) && in.read_byte(c) && in.read_int32(i) && in.read_dword(f) && in.read_qword(d) &&
                in.read_8(x, y) && in.read_string(s));
    // Exact comparison is fine for these floating-point values, as each is a short sum of powers
    // of two.
    EXPECT_EQ(std::make_tuple(b, c, i, f, d, x, y, s),
              std::make_tuple(true, 'z', -123456, 0.25f, -2.5, 3.5f, -4.0f, std::string("a\0b", 3)));
    EXPECT_TRUE(in.good());
}

TEST(StreamValuesTest, TextAndContainerCounts) {
    // 0xFFFFFFFF as a text count is an empty text; 0xFFFFFFFE as a
    // container count announces the real count.
    Input input(Bytes{}
                    .u32(0xFFFFFFFF)
                    .u32(0xFFFFFFFE).u32(3).u32(10).u32(20).u32(30)
                    .u32(0)
                    .str("end")
                    .data);
    IStream in(&input.buffer);
    // The text and both containers start with old content, so the test also shows that reading
    // replaces it and does not append.
    std::string text = "old";
    EXPECT_TRUE(in.read_string(text));
    EXPECT_EQ(text, "");

    auto read_u32 = [](IStream& s, std::uint32_t& v) { return s.read_dword(v); };
    std::vector<std::uint32_t> values{1};
    EXPECT_TRUE(tovik::io::read_container(in, values, read_u32, 4));
    EXPECT_EQ(values, (std::vector<std::uint32_t>{10, 20, 30}));
    std::list<std::uint32_t> none{7};
    EXPECT_TRUE(tovik::io::read_container(in, none, read_u32, 4));
    EXPECT_TRUE(none.empty());
    // Reads properly only if the counts and elements before it took exactly their own bytes.
    EXPECT_TRUE(in.read_string(text));
    EXPECT_EQ(text, "end");
}

TEST(StreamValuesTest, ContainersRoundTrip) {
    MemBuf buffer;
    OStream out(&buffer);
    const std::vector<std::string> names{"one", "", "three"};
    tovik::io::write_container(out, names, [](OStream& o, const std::string& s) { o.write_string(s); });
    IStream in(&buffer);
    std::vector<std::string> back;
    // Even an empty string takes four bytes for its length, so 4 is the right minimum for an
    // element here.
    EXPECT_TRUE(tovik::io::read_container(in, back, [](IStream& s, std::string& e) { return s.read_string(e); }, 4));
    EXPECT_EQ(back, names);
}

TEST(StreamValuesTest, CountsBeyondTheDataFailBeforeAnythingIsAllocated) {
    // The escaped container shows why the element size matters: 3 elements of 4 bytes need 12, but
    // only 8 are left. The text one past the end promises 4 characters and has 3, the closest miss
    // there is.
    struct Case {
        const char* label;
        std::string bytes;
        std::function<void(IStream&)> read;
        const char* message;
    } cases[] = {
        {"text", Bytes{}.u32(0xFFFFFFF0).text("abc").data,
         [](IStream& in) { std::string s; in.read_string(s); }, "Invalid text length (4294967280)."},
        {"text one past the end", Bytes{}.u32(4).text("abc").data,
         [](IStream& in) { std::string s; in.read_string(s); }, "Invalid text length (4)."},
        {"container", Bytes{}.u32(0xFFFFFFF0).u32(1).data,
         [](IStream& in) { std::uint32_t n; in.read_count(n); }, "Invalid element count (4294967280)."},
        {"escaped container", Bytes{}.u32(0xFFFFFFFE).u32(3).u32(1).u32(2).data,
         [](IStream& in) { std::uint32_t n; in.read_count(n, 4); }, "Invalid element count (3)."},
    };
    for (const Case& c : cases) {
        Input input(c.bytes);
        // Declared outside the try because its state is checked after the failure: raising must
        // not clear the fail state.
        IStream in(&input.buffer);
        try {
            c.read(in);
            ADD_FAILURE() << c.label << ": no failure";
        } catch (const tovik::io::Failure& e) {
            EXPECT_EQ(std::string(e.what()), std::string(c.message) + " ('tovik::io::MemBuf')") << c.label;
        }
        EXPECT_TRUE(in.fail()) << c.label;
    }
}

// A buffer that cannot tell how much it holds, noting the largest read
// asked of it.
struct UnmeasuredBuf : std::stringbuf {
    explicit UnmeasuredBuf(const std::string& bytes) : std::stringbuf(bytes) {}
    // Sees the size of each block the stream asks for, whatever the buffer can deliver, and leaves
    // the reading to the base class.
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        largest = std::max(largest, n);
        return std::stringbuf::xsgetn(s, n);
    }
    std::streamsize largest = 0;
};

TEST(StreamValuesTest, SizesABufferCannotVouchForAreReadInPieces) {
    struct Case {
        const char* label;
        std::string bytes;
        std::function<void(IStream&)> read;
    } cases[] = {
        {"text", Bytes{}.u32(0xFFFFFFF0).text("abc").data, [](IStream& in) { std::string s; in.read_string(s); }},
        {"raw block", Bytes{}.u32(2).u32(0).str("long").u32(0xFFFFFFF0).text("abc").data,
         [](IStream& in) { EXPECT_EQ(in.read_raw_object(), nullptr); }},
    };
    for (const Case& c : cases) {
        UnmeasuredBuf buffer(c.bytes);
        IStream in(&buffer);
        // The data ends after three characters, so the read must fail; the point is how much was
        // asked for by then.
        EXPECT_THROW(c.read(in), tovik::io::Failure) << c.label;
        // A reader that believed the stored size would ask for almost 4 GB in one call, after
        // allocating as much.
        EXPECT_LE(buffer.largest, 64 * 1024) << c.label;
    }
}

TEST(StreamStateTest, FailuresRaiseUnderTheMaskAndOnlyThen) {
    {
        Input input("ab");
        IStream in(&input.buffer);
        std::uint32_t v = 0;
        // Four bytes are wanted and two are there, so both the end and the failure are recorded.
        // The mask a new stream starts with makes that an exception.
        EXPECT_THROW(in.read_dword(v), tovik::io::Failure);
        EXPECT_EQ(in.rdstate(), Stream::eofbit | Stream::failbit);
    }
    {
        Input input("ab");
        IStream in(&input.buffer);
        // With an empty mask the same short read only returns false and sets the same two bits.
        in.exceptions(0);
        std::uint32_t v = 0;
        EXPECT_FALSE(in.read_dword(v));
        EXPECT_EQ(in.rdstate(), Stream::eofbit | Stream::failbit);
        // Once failed, a stream reads nothing more, and a mask that meets the
        // state raises at once.
        std::uint8_t b = 0;
        EXPECT_FALSE(in.read_byte(b));
        try {
            // Setting the mask is itself the call that throws here, since the fail bit is already
            // set.
            in.exceptions(Stream::failbit);
            ADD_FAILURE() << "no failure";
        } catch (const tovik::io::Failure& e) {
            EXPECT_STREQ(e.what(), "i/o error ('tovik::io::MemBuf')");
        }
    }
    {
        // Without a buffer the stream starts out bad, yet the constructor does not throw.
        IStream none(nullptr);
        EXPECT_EQ(none.rdstate(), Stream::badbit);
        EXPECT_FALSE(none.good());
        // good() wants a clear state, while ok() accepts the bad bit alone, so the two cannot be
        // swapped.
        EXPECT_TRUE(none.ok());
        EXPECT_THROW(none.exceptions(Stream::badbit), tovik::io::Failure);
    }
}

TEST(StreamStateTest, WritingOnAFailedStreamTouchesNothing) {
    MemBuf buffer;
    OStream out(&buffer);
    // Has to come before setstate, which would otherwise be able to throw instead of just marking
    // the stream as failed.
    out.exceptions(0);
    out.write_int(1);
    out.setstate(Stream::failbit);
    const std::uint32_t state = out.rdstate();
    out.write_int(2);
    out.write_string("text");
    out.write_object(nullptr);
    EXPECT_EQ(out.rdstate(), state);
    // Just the four bytes of the first write_int; the three later calls added nothing.
    EXPECT_EQ(contents(buffer), Bytes{}.u32(1).data);
}

}  // namespace

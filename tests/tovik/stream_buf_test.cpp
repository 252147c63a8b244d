/*
 * Checks the two stream buffers, FileBuf on real files in a temporary folder and MemBuf in memory.
 * For files, the reported position must fit what the caller has read or written, while the buffer
 * holds bytes not yet written or read ahead; the tests therefore compare tell() with the real file
 * size or with known data. For memory, they follow growth and the separate positions for reading
 * and writing.
 */
#include "tovik/stream_buf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

using tovik::io::FileBuf;
using tovik::io::MemBuf;

// Sees just the bytes that have reached the file, not those waiting in a buffer. Gives -1 when the
// file can't be examined.
long file_size(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// Moves by nothing from the current position, the usual way to ask a streambuf where it is. Gives
// -1 when the buffer has no file open.
std::streamoff tell(std::streambuf& buffer) {
    return buffer.pubseekoff(0, std::ios_base::cur, std::ios_base::in | std::ios_base::out);
}

// The period of 23 doesn't divide the page size of 4096, so data from the wrong page shows up:
// byte 4096 is 'c', whereas byte 0 is 'a'.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 23);
    return s;
}

TEST(StreamFileBufTest, TellCountsPendingOutputAndRepositioningWritesItOut) {
    kiln_test::TempDir dir;
    const std::string path = dir.file("out.bin");
    FileBuf buffer;
    ASSERT_NE(buffer.open(path, std::ios_base::out | std::ios_base::binary), nullptr);
    EXPECT_EQ(buffer.name(), path);

    EXPECT_EQ(tell(buffer), 0);
    ASSERT_EQ(buffer.sputn("0123456789", 10), 10);
    EXPECT_EQ(tell(buffer), 10);
    EXPECT_EQ(file_size(path), 0) << "nothing reaches the file before it must";

    // Going back to patch a byte writes the pending ones first.
    EXPECT_EQ(buffer.pubseekpos(3), 3);
    EXPECT_EQ(file_size(path), 10);
    buffer.sputc('X');
    // Seeking to the end also writes out the pending X. The end stays at 10, since the X replaced
    // a byte and added none.
    EXPECT_EQ(buffer.pubseekoff(0, std::ios_base::end), 10);
    ASSERT_NE(buffer.close(), nullptr);
    EXPECT_EQ(kiln_test::read_file(path), "012X456789");
    EXPECT_EQ(buffer.close(), nullptr) << "closing a closed buffer is no success";
}

TEST(StreamFileBufTest, TellInInputModeSubtractsTheBytesReadAhead) {
    kiln_test::TempDir dir;
    const std::string path = dir.file("in.bin");
    const std::string data = pattern(10000);
    kiln_test::write_file(path, data);

    FileBuf buffer(path, std::ios_base::in | std::ios_base::binary);
    ASSERT_TRUE(buffer.is_open());
    EXPECT_EQ(buffer.bytes_left(), 10000);

    // The steps stop inside the first page, exactly at its end, one byte into the second page and
    // then in the third, where an error in counting the bytes read ahead would show.
    struct Step {
        std::streamsize read;
        std::streamoff position;
    } steps[] = {{5, 5}, {4091, 4096}, {1, 4097}, {5000, 9097}};
    for (const Step& step : steps) {
        std::string got(static_cast<std::size_t>(step.read), '\0');
        const std::streamoff before = tell(buffer);
        ASSERT_EQ(buffer.sgetn(got.data(), step.read), step.read);
        EXPECT_EQ(got, data.substr(static_cast<std::size_t>(before), static_cast<std::size_t>(step.read)));
        EXPECT_EQ(tell(buffer), step.position);
        EXPECT_EQ(buffer.bytes_left(), 10000 - step.position);
    }

    // Relative moves count from the position the reader sees.
    EXPECT_EQ(buffer.pubseekoff(-97, std::ios_base::cur), 9000);
    EXPECT_EQ(buffer.sgetc(), data[9000]);
    EXPECT_EQ(buffer.pubseekoff(-1, std::ios_base::beg), -1);
}

// Two bytes are put back in front of a page whose predecessor is no longer in memory. They come
// out again in reverse order, Q then P, before reading goes on in the page. The position counts
// them like ordinary bytes: 4096 less two is 4094, and 4097 after three reads.
TEST(StreamFileBufTest, PutBackAtTheStartOfABufferUsesThePutBackArea) {
    kiln_test::TempDir dir;
    const std::string path = dir.file("in.bin");
    const std::string data = pattern(5000);
    kiln_test::write_file(path, data);
    FileBuf buffer(path, std::ios_base::in | std::ios_base::binary);

    std::string first(4096, '\0');
    ASSERT_EQ(buffer.sgetn(first.data(), 4096), 4096);
    ASSERT_EQ(buffer.sgetc(), data[4096]);  // the second page is now the buffer
    ASSERT_EQ(buffer.sbumpc(), data[4096]);
    ASSERT_EQ(buffer.sungetc(), data[4096]);  // inside the page: no put-back area
    ASSERT_EQ(buffer.sputbackc('P'), 'P');     // at its start: the put-back area
    ASSERT_EQ(buffer.sputbackc('Q'), 'Q');
    EXPECT_EQ(tell(buffer), 4094);
    EXPECT_EQ(buffer.sbumpc(), 'Q');
    EXPECT_EQ(buffer.sbumpc(), 'P');
    EXPECT_EQ(buffer.sbumpc(), data[4096]);
    EXPECT_EQ(tell(buffer), 4097);
}

TEST(StreamFileBufTest, CallerBuffersTakeEffectOnlyBeforeTheFirstTransfer) {
    kiln_test::TempDir dir;
    // Lent to the buffers made in the loop below, so it must outlive each of them.
    char memory[4];
    struct Case {
        const char* label;
        char* buffer;
        std::streamsize size;
        bool after_first_transfer;
        long in_file;  // after writing 10 bytes
    } cases[] = {
        {"own page buffer", nullptr, 1, false, 0},
        {"unbuffered", nullptr, 0, false, 9},
        {"caller's 4 bytes", memory, 4, false, 8},
        {"too late", memory, 4, true, 0},
    };
    // The file size after ten bytes tells which buffer is in use. A page holds all ten back, four
    // bytes are written out twice and leave two pending, and without a buffer one byte is still
    // held. In the last case the earlier sputc has already fixed the page buffer, so the caller's
    // memory is ignored. The position is 10 in each case.
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string(c.label) + ".bin");
        FileBuf buffer(path, std::ios_base::out | std::ios_base::binary);
        if (c.after_first_transfer) buffer.sputc('x');
        buffer.pubsetbuf(c.buffer, c.size);
        buffer.sputn("0123456789", c.after_first_transfer ? 9 : 10);
        EXPECT_EQ(file_size(path), c.in_file) << c.label;
        EXPECT_EQ(tell(buffer), 10) << c.label;
    }
}

// Without the binary flag, a carriage return and line feed are read as one line feed. The position
// still counts both bytes, so it goes from 1 to 3 over the line end.
TEST(StreamFileBufTest, TextModeTellCountsLineFeedsAsTwoBytes) {
    kiln_test::TempDir dir;
    kiln_test::write_file(dir.file("text.txt"), "a\r\nb\r\nc");
    FileBuf buffer(dir.file("text.txt"), std::ios_base::in);
    EXPECT_EQ(buffer.sbumpc(), 'a');
    EXPECT_EQ(tell(buffer), 1);
    EXPECT_EQ(buffer.sbumpc(), '\n');
    EXPECT_EQ(tell(buffer), 3);
    EXPECT_EQ(buffer.sbumpc(), 'b');
    EXPECT_EQ(tell(buffer), 4);
}

TEST(StreamFileBufTest, OpeningFailuresAndModes) {
    kiln_test::TempDir dir;
    FileBuf missing;
    // Opening for output creates the file but not its folder, so the missing folder makes this
    // fail.
    EXPECT_EQ(missing.open(dir.file("none/x.bin"), std::ios_base::out), nullptr);
    ASSERT_NE(missing.error_info(), nullptr);
    EXPECT_EQ(tell(missing), -1);

    // A file opened for reading takes no output and the other way round.
    kiln_test::write_file(dir.file("a.bin"), "abc");
    FileBuf reading(dir.file("a.bin"), std::ios_base::in);
    EXPECT_EQ(reading.sputc('x'), std::char_traits<char>::eof());
    FileBuf writing(dir.file("b.bin"), std::ios_base::out);
    EXPECT_EQ(writing.sgetc(), std::char_traits<char>::eof());
}

// The device accepts an open and refuses each write for lack of space. The three bytes fit in the
// buffer, so the failure first shows at the sync; from then on output is refused and close reports
// failure too.
TEST(StreamFileBufTest, ShortWritesPutTheBufferIntoErrorMode) {
    FileBuf full("/dev/full", std::ios_base::out | std::ios_base::binary);
    if (!full.is_open()) GTEST_SKIP() << "no /dev/full here";
    ASSERT_EQ(full.sputn("abc", 3), 3);
    EXPECT_EQ(full.pubsync(), -1);
    EXPECT_TRUE(full.in_error_mode());
    EXPECT_EQ(full.sputc('x'), std::char_traits<char>::eof());
    EXPECT_EQ(full.close(), nullptr);
}

// No memory is taken before the first write. The first 4096 bytes fill one page exactly, and the
// next write doubles it to 8192. Growing must keep the earlier bytes and both positions.
TEST(StreamMemBufTest, GrowsByDoublingAndReadsBackEverythingWritten) {
    MemBuf buffer;
    EXPECT_EQ(buffer.capacity(), 0u);
    const std::string data = pattern(5000);
    ASSERT_EQ(buffer.sputn(data.data(), 4096), 4096);
    EXPECT_EQ(buffer.capacity(), 4096u);
    ASSERT_EQ(buffer.sputn(data.data() + 4096, 904), 904);
    EXPECT_EQ(buffer.capacity(), 8192u);
    EXPECT_EQ(buffer.written(), 5000u);

    std::string back(5000, '\0');
    ASSERT_EQ(buffer.sgetn(back.data(), 5000), 5000);
    EXPECT_EQ(back, data);
    EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof());
    // The reader has already met the end here, so its readable range must grow along with later
    // output.
    buffer.sputc('!');
    EXPECT_EQ(buffer.sgetc(), '!') << "what is written later is readable";
}

TEST(StreamMemBufTest, Positioning) {
    MemBuf buffer;
    buffer.sputn("abcdefgh", 8);
    const auto in = std::ios_base::in;
    const auto out = std::ios_base::out;
    struct Case {
        const char* label;
        std::streamoff offset;
        std::ios_base::seekdir dir;
        std::ios_base::openmode which;
        std::streamoff result;
    } cases[] = {
        {"absolute get", 2, std::ios_base::beg, in, 2},
        {"relative get", 3, std::ios_base::cur, in, 5},
        {"absolute put", 1, std::ios_base::beg, out, 1},
        {"relative put uses the put position", 2, std::ios_base::cur, out, 3},
        {"negative", -1, std::ios_base::beg, in, -1},
        {"beyond what was written", 9, std::ios_base::beg, out, -1},
        {"end", -2, std::ios_base::end, in, 6},
    };
    // The cases run in order on one buffer and build on each other: reading goes to 2 and then 3
    // further to 5, writing to 1 and then 2 further to 3. The refused moves give -1, and 9 is
    // refused because only 8 bytes were written.
    for (const Case& c : cases)
        EXPECT_EQ(buffer.pubseekoff(c.offset, c.dir, c.which), c.result) << c.label;

    buffer.pubseekpos(3, out);
    // Overwrites the 'd' at position 3. The write position goes back to 8 afterwards, so the whole
    // text is read.
    buffer.sputc('X');
    buffer.pubseekpos(0, in);
    std::string back(8, '\0');
    buffer.pubseekpos(8, out);
    ASSERT_EQ(buffer.sgetn(back.data(), 8), 8);
    EXPECT_EQ(back, "abcXefgh");
    EXPECT_EQ(tovik::io::bytes_left(&buffer), 0);
}

}  // namespace

/*
 * Checks the sound decoders by handing them small files held in memory and comparing the format
 * and bytes that come out. The WAVE and Sun audio cases are table rows: check_table passes each
 * row to decode, which wraps the bytes in a MemorySource and calls the given decoder, so both
 * formats share one set of checks. A refusal must return false and also leave the output without
 * bytes. The MP3 and Ogg tests check format, length and signal level instead of exact rows. The
 * seek callback steps share one source, so their order matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/app/sound_decode.h"
#include "tests/framework/app/sound_test_helpers.h"

using namespace Kiln;
using namespace sound_test;

namespace {

// The size and offset fields are written as given and never derived from data, so a row can
// declare more bytes than it carries. The default offset of 24 is the length of the six 4-byte
// header fields; a larger one needs the extra bytes at the front of data.
std::string au(std::uint32_t size, std::uint32_t encoding, std::uint32_t rate, std::uint32_t channels,
               const std::string& data, std::uint32_t offset = 24) {
    return ".snd" + u32be(offset) + u32be(size) + u32be(encoding) + u32be(rate) + u32be(channels) + data;
}

// A template, so that any callable taking a source and a PcmSound fits. Each call makes a new
// source, so no read position carries over between decodes.
template <typename Decoder>
bool decode(Decoder decoder, const std::string& bytes, PcmSound& out) {
    MemorySource source(bytes.data(), bytes.size());
    return decoder(source, out);
}

std::string bytes_of(const PcmSound& s) { return std::string(s.bytes.begin(), s.bytes.end()); }

// One row of a decoder table: the decoder's answer, and on success the format
// and bytes it produced; on failure nothing at all.
struct DecodeCase {
    const char* what;
    std::string file;
    bool ok;
    // Compared only when ok is true, which is why the refused rows can leave it as {}.
    platform::PcmFormat format;
    std::string data;
};

template <typename Decoder>
void check_table(Decoder decoder, const std::vector<DecodeCase>& cases) {
    for (const auto& c : cases) {
        // A new output for each row, so bytes from an earlier success cannot make a later row pass
        // or fail.
        PcmSound out;
        EXPECT_EQ(decode(decoder, c.file, out), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(out.format.channels, c.format.channels) << c.what;
            EXPECT_EQ(out.format.rate, c.format.rate) << c.what;
            EXPECT_EQ(out.format.bits, c.format.bits) << c.what;
            EXPECT_EQ(bytes_of(out), c.data) << c.what;
        } else {
            EXPECT_TRUE(out.bytes.empty()) << c.what;
        }
    }
}

// A silent MPEG-1 layer III frame: 128 kbit/s, 44100 Hz, stereo, no CRC;
// all-zero side information decodes to silence.
std::string silent_mp3(int frames) {
    // A layer III frame takes 144 * bit rate / sample rate bytes: 144 * 128000 / 44100 is 417.9,
    // cut to 417 for a frame without padding. With another length the next header would not be
    // where a decoder looks for it.
    std::string frame(417, '\0');
    frame[0] = '\xFF';
    frame[1] = '\xFB';
    frame[2] = '\x90';
    frame[3] = '\x00';
    std::string out;
    for (int i = 0; i < frames; ++i) out += frame;
    return out;
}

}  // namespace

// The dep rows look up files by relative name, so these tests need the fixture's private working
// folder.
class WaveReader : public SoundFixture {};

TEST_F(WaveReader, ChunkLayouts) {
    write("source.ogg", "x");
    // Read back after the write, because the dep rows must carry exactly the time the file system
    // reports.
    const std::uint64_t source_time = file_last_write_time("source.ogg");
    // The body is a 16-bit name length, the name without a terminator, then the 64-bit time as two
    // 32-bit halves, low half first.
    const auto dep = [](const std::string& name, std::uint64_t time) {
        return chunk("dep ", u16(static_cast<std::uint32_t>(name.size())) + name + u32(static_cast<std::uint32_t>(time)) +
                                 u32(static_cast<std::uint32_t>(time >> 32)));
    };
    // Rows without a fmt chunk expect the 16-bit mono 22050 Hz default. In the xor row the key
    // 0x0F turns 0x0F 0xF0 into 0x00 0xFF; the expected string needs its explicit length of 2
    // because it begins with a zero byte. The row with oversized data keeps the first 16 bytes, up
    // to and including the data tag, and puts a false size after them.
    check_table(read_wave, {
        {"no fmt: 16-bit mono at 22050 Hz", wave({chunk("data", samples16({1, -1}))}), true, {1, 22050, 16},
         samples16({1, -1})},
        {"fmt longer than 16 bytes", wave({fmt(2, 44100, 16, 1, u16(0) + "zz"), chunk("data", "abcd")}), true,
         {2, 44100, 16}, "abcd"},
        {"odd chunk followed at once by the next", wave({fmt(1, 8000, 8), chunk("junk", "odd"), chunk("data", "\x80\x7F")}),
         true, {1, 8000, 8}, "\x80\x7F"},
        {"xor before data unscrambles", wave({chunk("xor ", "\x0F"), chunk("data", "\x0F\xF0")}), true, {1, 22050, 16},
         std::string("\x00\xFF", 2)},
        {"xor after data does nothing", wave({chunk("data", "\x0F\xF0"), chunk("xor ", "\x0F")}), true, {1, 22050, 16},
         "\x0F\xF0"},
        {"dep naming an unchanged source", wave({dep("source.ogg", source_time), chunk("data", "ab")}), true,
         {1, 22050, 16}, "ab"},
        {"dep naming a missing file with time 0", wave({dep("gone.ogg", 0), chunk("data", "ab")}), true, {1, 22050, 16},
         "ab"},
        {"dep whose source changed", wave({dep("source.ogg", source_time + 1), chunk("data", "ab")}), false, {}, ""},
        {"dep of a file that is gone", wave({dep("gone.ogg", 5), chunk("data", "ab")}), false, {}, ""},
        {"not PCM", wave({fmt(1, 44100, 16, 3), chunk("data", "ab")}), false, {}, ""},
        {"three channels", wave({fmt(3, 44100, 16), chunk("data", "abcdef")}), false, {}, ""},
        {"24 bits", wave({fmt(1, 44100, 24), chunk("data", "abc")}), false, {}, ""},
        {"rate below 100 Hz", wave({fmt(1, 99, 16), chunk("data", "ab")}), false, {}, ""},
        {"rate above 100000 Hz", wave({fmt(1, 100001, 16), chunk("data", "ab")}), false, {}, ""},
        {"fmt cut short", wave({chunk("fmt ", u16(1) + u16(1)), chunk("data", "ab")}), false, {}, ""},
        {"no data chunk", wave({fmt(1, 44100, 16)}), false, {}, ""},
        {"data larger than the file", wave({chunk("data", "ab")}).substr(0, 16) + "\xFF\xFF\xFF\x7F" + "ab", false, {},
         ""},
        {"a chunk reaching past the end", wave({fmt(1, 44100, 16)}) + "junk" + u32(1000), false, {}, ""},
        {"not RIFF", "RIFX" + wave({chunk("data", "ab")}).substr(4), false, {}, ""},
        {"not WAVE", wave({chunk("data", "ab")}).replace(8, 4, "AVI "), false, {}, ""},
        {"empty file", "", false, {}, ""},
    });
}

// The values fit ((m * 8 + 128) << e) - 128, where e is the 3-bit exponent and m the 4-bit
// mantissa of the inverted byte. 0xD0 inverts to 0x2F, so e = 2 and m = 15, giving 248 * 4 - 128 =
// 864. A byte with its top bit clear gives the negative value.
TEST(SunAudio, MuLawSamples) {
    const struct {
        std::uint8_t byte;
        std::int16_t sample;
    } cases[] = {
        {0xFF, 0},     {0x7F, 0},      {0xF0, 120},    {0x70, -120},   {0xE0, 368},    {0xD0, 864},
        {0xC0, 1856},  {0xB0, 3840},   {0xA0, 7808},   {0x90, 15744},  {0x81, 30592},  {0x80, 31616},
        {0x00, -31616},
    };
    // The cast to int makes a failure print the byte as a number and not as a character.
    for (const auto& c : cases) EXPECT_EQ(mu_law_sample(c.byte), c.sample) << int(c.byte);
}

TEST(SunAudio, Files) {
    // Linear samples are signed in the file and unsigned in the output, so the top bit flips: 0x10
    // becomes 0x90 and 0xF0 becomes 0x70. Size 0xFFFFFFFF means unknown and reads to the end,
    // while 0xFFFFFFF0 counts as a real size and is refused.
    check_table(decode_au, {
        {"mu-law becomes 16 bits", au(2, 1, 8000, 1, "\xF0\x70"), true, {1, 8000, 16}, samples16({120, -120})},
        {"linear 8 bits becomes unsigned", au(2, 2, 11025, 2, "\x10\xF0"), true, {2, 11025, 8}, "\x90\x70"},
        {"unknown size runs to the end", au(0xFFFFFFFFu, 2, 8000, 1, "abc"), true, {1, 8000, 8}, "\xE1\xE2\xE3"},
        {"data after a longer header", au(1, 2, 8000, 1, "note\x80", 28), true, {1, 8000, 8},
         std::string("\x00", 1)},
        {"size beyond the file", au(4, 2, 8000, 1, "abc"), false, {}, ""},
        {"huge size", au(0xFFFFFFF0u, 1, 8000, 1, "abc"), false, {}, ""},
        {"unknown encoding", au(2, 3, 8000, 1, "ab"), false, {}, ""},
        {"three channels", au(3, 2, 8000, 3, "abc"), false, {}, ""},
        {"rate 0", au(2, 2, 0, 1, "ab"), false, {}, ""},
        {"offset beyond the file", au(2, 2, 8000, 1, "ab", 1000), false, {}, ""},
        {"wrong magic", ".snX" + au(2, 2, 8000, 1, "ab").substr(4), false, {}, ""},
        {"header cut short", au(2, 2, 8000, 1, "").substr(0, 20), false, {}, ""},
    });
}

TEST(CompressedSound, Mp3DecodesAndGarbageIsRefused) {
    PcmSound out;
    ASSERT_TRUE(decode(decode_mp3, silent_mp3(12), out));
    EXPECT_EQ(out.format.channels, 2);
    EXPECT_EQ(out.format.rate, 44100u);
    EXPECT_EQ(out.format.bits, 16);
    ASSERT_FALSE(out.bytes.empty());
    // Two channels of 2 bytes each make 4 bytes per sample frame, so a remainder would mean a
    // frame cut in half.
    EXPECT_EQ(out.bytes.size() % 4, 0u);
    // ASSERT ends the test at the first wrong byte, where EXPECT could report thousands.
    for (std::uint8_t b : out.bytes) ASSERT_EQ(b, 0);

    const std::string garbage[] = {"", "not a sound at all", std::string(4000, '\x55'), "OggS" + std::string(100, '\0')};
    // On the first pass out still holds the MP3 samples from above, so the emptiness check also
    // shows that a refusal drops an earlier result.
    for (const std::string& g : garbage) {
        EXPECT_FALSE(decode(decode_mp3, g, out)) << g.size();
        EXPECT_FALSE(decode(decode_ogg, g, out)) << g.size();
        EXPECT_TRUE(out.bytes.empty());
    }
    // Content decides the decoder of a whole file in memory.
    std::string w = wave({chunk("data", "ab")});
    EXPECT_TRUE(decode_sound_memory(reinterpret_cast<const std::uint8_t*>(w.data()), w.size(), out));
    EXPECT_EQ(bytes_of(out), "ab");
}

TEST(OggSeekCallback, UsesTheLowThirtyTwoBitsOfTheOffset) {
    const std::string bytes(100, 'x');
    MemorySource source(bytes.data(), bytes.size());
    // Each step starts from the position the one before it left: 20 from the second row plus 5
    // gives 25 in the third. The second offset is 2^32 + 20, of which only the 20 counts. Refused
    // rows repeat 90 because the position must not move.
    const struct {
        std::int64_t offset;
        int origin;
        int result;
        std::uint64_t position;
    } cases[] = {
        {10, SEEK_SET, 0, 10},
        {(std::int64_t{1} << 32) + 20, SEEK_SET, 0, 20},
        {5, SEEK_CUR, 0, 25},
        {-10, SEEK_END, 0, 90},
        {1, SEEK_END, -1, 90},   // past the end: refused, position kept
        {-1, SEEK_SET, -1, 90},
        {0, 7, -1, 90},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pak_seek_callback(&source, c.offset, c.origin), c.result) << c.offset;
        EXPECT_EQ(source.tell(), c.position) << c.offset;
    }
    EXPECT_EQ(pak_seek_callback(nullptr, 0, SEEK_SET), -1);
}

TEST(CompressedSound, OggDecodesToItsFullLength) {
    const std::string ogg = kiln_test::read_file(kiln_test::test_data_dir() + "sound/tone_mono_22050.ogg");
    ASSERT_FALSE(ogg.empty());
    PcmSound out;
    ASSERT_TRUE(decode(decode_ogg, ogg, out));
    EXPECT_EQ(out.format.channels, 1);
    EXPECT_EQ(out.format.rate, 22050u);
    EXPECT_EQ(out.format.bits, 16);
    // 2205 samples of 2 bytes, a tenth of a second at 22050 Hz.
    EXPECT_EQ(out.bytes.size(), 2205u * 2);
    int peak = 0;
    for (std::size_t i = 0; i + 1 < out.bytes.size(); i += 2) {
        // Joins the low and high byte, then narrows to 16 bits to recover the sign: 0x00 0xC0
        // gives 0xC000, which is -16384. Keeping v as an int lets -32768 be negated without
        // overflow.
        int v = static_cast<std::int16_t>(out.bytes[i] | (out.bytes[i + 1] << 8));
        peak = std::max(peak, v < 0 ? -v : v);
    }
    EXPECT_GT(peak, 8000);  // a half-scale tone, give or take the coding
    EXPECT_LT(peak, 24000);

    // Cut inside its headers, the stream does not open.
    EXPECT_FALSE(decode(decode_ogg, ogg.substr(0, 60), out));
    // The full decode above filled out, so this shows that a failed open empties it.
    EXPECT_TRUE(out.bytes.empty());
    EXPECT_TRUE(decode_sound_memory(reinterpret_cast<const std::uint8_t*>(ogg.data()), ogg.size(), out));
}

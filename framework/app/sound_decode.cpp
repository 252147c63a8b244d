/*
 * Turns WAVE, Ogg Vorbis, Sun audio and MP3 data into PcmSound and copies the result into mixer
 * buffers. Each decoder here clears the output, builds a local sound and moves it out only after
 * its last check, which keeps failures from leaking partial data. The formats read through
 * ByteSource, either directly, through the Ogg callbacks or, for MP3, by loading all remaining
 * bytes first. decode_sound_memory picks a decoder by the leading bytes.
 */
#include "framework/app/sound_decode.h"

#include <mpg123.h>
#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "framework/app/sound_cache.h"

namespace Kiln {

namespace {

// A short read counts as failure, so the callers need no separate check for a truncated file.
bool read_exact(ByteSource& s, void* buffer, std::size_t n) { return s.read(buffer, n) == n; }

bool read_u16(ByteSource& s, std::uint16_t& v) {
    std::uint8_t b[2];
    if (!read_exact(s, b, 2)) return false;
    v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    return true;
}

bool read_u32(ByteSource& s, std::uint32_t& v) {
    std::uint8_t b[4];
    if (!read_exact(s, b, 4)) return false;
    // The top byte is widened first because a byte of 0x80 or more shifted by 24 would overflow a
    // signed int.
    v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return true;
}

bool read_u32_big(ByteSource& s, std::uint32_t& v) {
    std::uint8_t b[4];
    if (!read_exact(s, b, 4)) return false;
    v = (static_cast<std::uint32_t>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    return true;
}

// Tags are four raw characters with no terminator, so string comparison would read past the array.
bool tag_is(const char (&tag)[4], const char* text) { return std::memcmp(tag, text, 4) == 0; }

}  // namespace

bool read_wave(ByteSource& source, PcmSound& out) {
    out = PcmSound{};
    char tag[4];
    std::uint32_t riff_size;
    if (!read_exact(source, tag, 4) || !tag_is(tag, "RIFF") || !read_u32(source, riff_size)) return false;
    if (!read_exact(source, tag, 4) || !tag_is(tag, "WAVE")) return false;

    PcmSound sound;  // the defaults: 16-bit mono at 22050 Hz
    std::uint8_t scramble = 0;
    // Walks the chunks until "data", which ends the search with success. Thus "fmt ", "dep " and
    // "xor " count only when they come before it; running out of chunks is a failure.
    while (!source.at_end()) {
        std::uint32_t size;
        if (!read_exact(source, tag, 4) || !read_u32(source, size)) break;
        // The start of the chunk's body, kept so that the seek at the loop's end does not depend
        // on how much a branch has read.
        const std::uint64_t start = source.tell();
        if (tag_is(tag, "fmt ")) {
            std::uint16_t format_tag, channels, block_align, bits;
            std::uint32_t rate, bytes_per_second;
            if (size < 16 || !read_u16(source, format_tag) || !read_u16(source, channels) ||
                !read_u32(source, rate) || !read_u32(source, bytes_per_second) ||
                !read_u16(source, block_align) || !read_u16(source, bits)) {
                return false;
            }
            // Format tag 1 is plain PCM; compressed WAVE data is refused.
            if (format_tag != 1) return false;
            sound.format = {channels, rate, bits};
            if (!sound.format.valid()) return false;
        } else if (tag_is(tag, "dep ")) {
            std::uint16_t length;
            if (!read_u16(source, length)) return false;
            std::string name(std::min<std::uint16_t>(length, 255), '\0');
            std::uint8_t time[8];
            if (!read_exact(source, name.data(), name.size()) || !read_exact(source, time, 8)) return false;
            std::uint64_t stored = 0;
            // The time is stored low byte first, so the loop starts at the last byte and shifts
            // each earlier one in below it.
            for (int i = 7; i >= 0; --i) stored = (stored << 8) | time[i];
            // A source that is missing gives 0, which matches only a stored time of 0. Any other
            // difference rejects the file.
            if (file_last_write_time(name) != stored) return false;
        } else if (tag_is(tag, "xor ")) {
            if (!read_exact(source, &scramble, 1)) return false;
        } else if (tag_is(tag, "data")) {
            // Checked before the resize, so that a false size cannot cause a large allocation.
            if (size > source.remaining()) return false;
            sound.bytes.resize(size);
            if (!read_exact(source, sound.bytes.data(), size)) return false;
            if (scramble != 0) {
                for (std::uint8_t& b : sound.bytes) b ^= scramble;
            }
            out = std::move(sound);
            return true;
        }
        // Also skips unknown chunks and extra bytes in known ones: an 18-byte "fmt " has 16 read
        // and 2 passed over. The 64-bit start keeps the sum from wrapping.
        if (!source.seek(start + size)) break;
    }
    return false;
}

// --- Ogg Vorbis ---

namespace {

// Follows fread: the result counts whole items, not bytes, and an item size of 0 must return
// before the division.
std::size_t ogg_read(void* buffer, std::size_t size, std::size_t count, void* source) {
    if (size == 0) return 0;
    return static_cast<ByteSource*>(source)->read(buffer, size * count) / size;
}

int ogg_seek(void* source, ogg_int64_t offset, int origin) { return pak_seek_callback(source, offset, origin); }

long ogg_tell(void* source) { return static_cast<long>(static_cast<ByteSource*>(source)->tell()); }

}  // namespace

bool decode_ogg(ByteSource& source, PcmSound& out) {
    out = PcmSound{};
    OggVorbis_File file;
    // The source is closed by its owner, not through the decoder.
    ov_callbacks callbacks{&ogg_read, &ogg_seek, nullptr, &ogg_tell};
    if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) < 0) return false;

    bool ok = false;
    vorbis_info* info = ov_info(&file, -1);
    ogg_int64_t total = ov_pcm_total(&file, -1);
    PcmSound sound;
    // A negative total is the decoder's error value, for instance when the stream cannot be
    // sought.
    if (info && total >= 0) {
        sound.format = {info->channels, static_cast<std::uint32_t>(info->rate), 16};
        if (sound.format.valid()) {
            // The total counts samples per channel, so 1000 of them in 16-bit stereo want 1000 * 4
            // = 4000 bytes.
            const std::uint64_t wanted = static_cast<std::uint64_t>(static_cast<std::uint32_t>(total)) *
                                         static_cast<std::uint64_t>(sound.format.block_align());
            // The length is what the stream claims; the bytes are only what it
            // really decodes to, so a false claim costs no memory.
            char chunk[8192];
            int section = 0;
            while (sound.bytes.size() < wanted) {
                // The last request is cut to what is still wanted, so the size can reach the total
                // exactly but not pass it.
                int ask = static_cast<int>(std::min<std::uint64_t>(sizeof chunk, wanted - sound.bytes.size()));
                long r = ov_read(&file, chunk, ask, &section);
                // 0 is the end of the stream and a negative result an error or a gap in the data.
                // Both stop here, and the size check below refuses a sound that came out short.
                if (r <= 0) break;
                sound.bytes.insert(sound.bytes.end(), chunk, chunk + r);
            }
            ok = sound.bytes.size() == wanted;
        }
    }
    // Reached on success and failure alike once the open succeeded; it frees the decoder's memory
    // and leaves the source open.
    ov_clear(&file);
    if (ok) out = std::move(sound);
    return ok;
}

// --- Sun audio ---

std::int16_t mu_law_sample(std::uint8_t byte) {
    // Setting the top bit folds both signs onto one set of segments; the sign is taken from the
    // original byte below. 0xF0 gives (0xFF - 0xF0) * 2 = 30, times 4 = 120, and 0x70 gives -120.
    const int c = byte | 0x80;
    int magnitude;
    if (c > 0xEF) magnitude = (0xFF - c) * 2;
    else if (c > 0xDF) magnitude = (0xF7 - c) * 4;
    else if (c > 0xCF) magnitude = (0xEB - c) * 8;
    else if (c > 0xBF) magnitude = (0xDD - c) * 16;
    else if (c > 0xAF) magnitude = (0xCE - c) * 32;
    else if (c > 0x9F) magnitude = 12192 - c * 64;
    else if (c > 0x8F) magnitude = 22368 - c * 128;
    else magnitude = 40672 - c * 256;  // 0x80 continues the last segment
    const int sign = byte >= 0x80 ? 1 : -1;
    return static_cast<std::int16_t>(sign * magnitude * 4);
}

bool decode_au(ByteSource& source, PcmSound& out) {
    out = PcmSound{};
    char magic[4];
    std::uint32_t offset, size, encoding, rate, channels;
    if (!read_exact(source, magic, 4) || std::memcmp(magic, ".snd", 4) != 0) return false;
    if (!read_u32_big(source, offset) || !read_u32_big(source, size) || !read_u32_big(source, encoding) ||
        !read_u32_big(source, rate) || !read_u32_big(source, channels)) {
        return false;
    }
    if (encoding != 1 && encoding != 2) return false;
    if (channels < 1 || channels > 2) return false;
    PcmSound sound;
    sound.format = {static_cast<int>(channels), rate, encoding == 1 ? 16 : 8};
    // The seek must come before remaining(), which then counts only the bytes from the sample data
    // on.
    if (!sound.format.valid() || !source.seek(offset)) return false;
    // All ones means "up to the end of the file"; any other size must be
    // there in full.
    const std::uint64_t available = source.remaining();
    if (size == 0xFFFFFFFFu) size = static_cast<std::uint32_t>(std::min<std::uint64_t>(available, 0xFFFFFFFEu));
    if (size > available) return false;

    std::vector<std::uint8_t> raw(size);
    if (!read_exact(source, raw.data(), size)) return false;
    // Encoding 2 keeps one byte per sample; encoding 1 doubles the size, writing each decoded
    // sample low byte first.
    if (encoding == 2) {
        // Sun's linear 8-bit samples are signed; ours are unsigned.
        for (std::uint8_t& b : raw) b ^= 0x80;
        sound.bytes = std::move(raw);
    } else {
        sound.bytes.resize(static_cast<std::size_t>(size) * 2);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            auto v = static_cast<std::uint16_t>(mu_law_sample(raw[i]));
            sound.bytes[i * 2] = static_cast<std::uint8_t>(v & 0xFF);
            sound.bytes[i * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    out = std::move(sound);
    return true;
}

// --- MP3 ---

bool decode_mp3(ByteSource& source, PcmSound& out) {
    out = PcmSound{};
    static std::once_flag init;
    // The library's global setup must run once before the first handle is made, even when several
    // threads decode at the same time.
    std::call_once(init, [] { mpg123_init(); });

    std::vector<std::uint8_t> input(static_cast<std::size_t>(source.remaining()));
    if (!read_exact(source, input.data(), input.size())) return false;

    int error = 0;
    mpg123_handle* decoder = mpg123_new(nullptr, &error);
    if (!decoder) return false;
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // 16-bit signed output at whatever rate and channel count the stream has.
    mpg123_format_none(decoder);
    const long* rates = nullptr;
    std::size_t rate_count = 0;
    mpg123_rates(&rates, &rate_count);
    // The list was just emptied, so only the formats added here can come out; this is why the code
    // below can take 16 bits for granted.
    for (std::size_t i = 0; i < rate_count; ++i) {
        mpg123_format(decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }

    PcmSound sound;
    bool ok = mpg123_open_feed(decoder) == MPG123_OK &&
              mpg123_feed(decoder, input.data(), input.size()) == MPG123_OK;
    bool have_format = false;
    std::uint8_t chunk[16384];
    // All input was fed up front, so a request for more means the end of the stream, not a wait.
    // Errors leave through ok rather than a return, so that the decoder is deleted.
    while (ok) {
        std::size_t done = 0;
        int r = mpg123_read(decoder, chunk, sizeof chunk, &done);
        if (r == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(decoder, &rate, &channels, &encoding);
            // One sound has one format: a stream that changes it is not taken.
            platform::PcmFormat format{channels, static_cast<std::uint32_t>(rate), 16};
            // A new format is still accepted while no samples have been kept; after that, only the
            // same rate and channel count pass.
            if (!format.valid() || (have_format && !sound.bytes.empty() &&
                                    (format.channels != sound.format.channels || format.rate != sound.format.rate))) {
                ok = false;
                break;
            }
            sound.format = format;
            have_format = true;
            continue;
        }
        sound.bytes.insert(sound.bytes.end(), chunk, chunk + done);
        if (r == MPG123_NEED_MORE || r == MPG123_DONE) break;
        if (r != MPG123_OK) ok = false;
    }
    mpg123_delete(decoder);
    if (!ok || !have_format || sound.bytes.empty()) return false;
    // Drops an incomplete last frame: 4099 bytes of 16-bit stereo become 4096. The format check
    // above ensures that a valid block size is in place.
    sound.bytes.resize(sound.bytes.size() - sound.bytes.size() % static_cast<std::size_t>(sound.format.block_align()));
    out = std::move(sound);
    return true;
}

bool decode_sound_memory(const std::uint8_t* data, std::size_t size, PcmSound& out) {
    MemorySource source(data, size);
    // The size test guards the comparison, which would otherwise read beyond data shorter than
    // four bytes.
    if (size >= 4 && std::memcmp(data, "RIFF", 4) == 0) return read_wave(source, out);
    if (size >= 4 && std::memcmp(data, "OggS", 4) == 0) return decode_ogg(source, out);
    return decode_mp3(source, out);
}

std::shared_ptr<platform::SoundBuffer> make_sound_buffer(platform::AudioMixer& mixer, const PcmSound& sound) {
    if (sound.bytes.size() > 0xFFFFFFFFu) return nullptr;  // beyond the platform's 32-bit lengths
    auto buffer = mixer.create_buffer(sound.format, static_cast<std::uint32_t>(sound.bytes.size()));
    // An empty sound still gets its buffer, but the lock and copy are skipped.
    if (buffer && !sound.bytes.empty()) {
        std::memcpy(buffer->lock(), sound.bytes.data(), sound.bytes.size());
        buffer->unlock();
    }
    return buffer;
}

}  // namespace Kiln

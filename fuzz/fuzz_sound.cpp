// Sound files: the input is a selector byte and a file. Selector 0: RIFF
// WAVE from memory; 1: Sun audio; 2: a whole file by its content (WAVE, Ogg
// Vorbis, MP3); 3: WAVE read from a file through the archive layer, as the
// decoded-sound cache reads its files (with their "dep " and "xor " chunks).
#include <string>

#include "framework/app/sound_cache.h"
#include "framework/app/sound_decode.h"
#include "framework/app/sound_source.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/test_support.h"

using kiln_fuzz::le16;
using kiln_fuzz::le32;

namespace {

std::string be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// Silent MPEG-1 layer III frames (128 kbit/s, 44100 Hz, no CRC): all-zero
// side information decodes to silence. `mode` is the header's channel mode
// bits (0x00 stereo, 0xC0 mono).
std::string silent_mp3(int frames, char mode) {
    std::string frame(417, '\0');
    frame[0] = '\xFF';
    frame[1] = '\xFB';
    frame[2] = '\x90';
    frame[3] = mode;
    std::string out;
    for (int i = 0; i < frames; ++i) out += frame;
    return out;
}

std::string au_file(std::uint32_t encoding, std::uint32_t rate, std::uint32_t channels, const std::string& data) {
    return ".snd" + be32(28) + be32(std::uint32_t(data.size())) + be32(encoding) + be32(rate) + be32(channels) +
           "note" + data;
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    const std::string samples = "\x00\x10\xFF\x7F\x00\x80\x34\x12";
    const std::string dir = work_dir();
    platform::PcmFormat mono16;
    platform::PcmFormat stereo8{2, 11025, 8};
    kiln_fuzz::put_file("source.ogg", std::string("not really"));
    Kiln::write_effect_cache_file(dir + "effect.wav", mono16, reinterpret_cast<const std::uint8_t*>(samples.data()),
                                  std::uint32_t(samples.size()), dir + "source.ogg");
    Kiln::write_plain_wave_file(dir + "plain.wav", stereo8, reinterpret_cast<const std::uint8_t*>(samples.data()),
                                std::uint32_t(samples.size()));
    const std::string effect = read_whole(dir + "effect.wav");
    const std::string plain = read_whole(dir + "plain.wav");
    for (char selector : {'\0', '\2', '\3'}) {
        seeds.add(std::string("effect") + char('0' + selector) + ".wav", selector + effect);
        seeds.add(std::string("plain") + char('0' + selector) + ".wav", selector + plain);
    }
    seeds.add("mulaw.au", '\1' + au_file(1, 8000, 1, "\x00\x7F\x80\xFF\x12"));
    seeds.add("linear8.au", '\1' + au_file(2, 22050, 2, "\x00\x7F\x80\xFF"));
    const std::string ogg = read_whole(kiln_test::test_data_dir() + "/sound/tone_mono_22050.ogg");
    if (!ogg.empty()) seeds.add("tone.ogg", '\2' + ogg);
    seeds.add("stereo.mp3", '\2' + silent_mp3(12, '\x00'));
    seeds.add("mono.mp3", '\2' + silent_mp3(6, '\xC0'));
    // An ID3v2 tag of 10 bytes before the frames.
    seeds.add("tagged.mp3", '\2' + std::string("ID3\x03\0\0\0\0\0\x0A", 10) + std::string(10, 'T') +
                                silent_mp3(4, '\x00'));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int selector = data[0] & 3;
    ++data;
    --size;
    Kiln::PcmSound sound;
    bool decoded = false;
    switch (selector) {
    case 0: {
        Kiln::MemorySource source(data, size);
        decoded = Kiln::read_wave(source, sound);
        break;
    }
    case 1: {
        Kiln::MemorySource source(data, size);
        decoded = Kiln::decode_au(source, sound);
        break;
    }
    case 2: decoded = Kiln::decode_sound_memory(data, size, sound); break;
    default: {
        Kiln::PakFileSource source(kiln_fuzz::put_file("cached.wav", data, size));
        decoded = source.is_open() && Kiln::read_wave(source, sound);
        break;
    }
    }
    // A decoded sound has a format the mixer takes; a failed one is empty.
    if (decoded ? !sound.format.valid() : !sound.bytes.empty()) __builtin_trap();
    return 0;
}

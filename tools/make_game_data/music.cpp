/*
 * Synthesises short two-voice tunes from note tables and stores each as a 16-bit mono WAVE file. A
 * track's melody and bass are added into one buffer of floating-point samples, sized beforehand
 * for the longer voice, and the finished mix is turned into bytes behind a header built by hand. A
 * track is known by its place in the table, which ties its file name to its samples.
 */
#include "tools/make_game_data/music.h"
#include "tools/make_game_data/canvas.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace game_data {
namespace {

constexpr int kRate = 22050;

struct Note {
    int semitone;  // from A4; -100 is a rest
    int eighths;   // length in eighth notes
};

struct Track {
    const char* name;
    double eighth_seconds;
    std::vector<Note> melody;
    std::vector<Note> bass;
};

const std::vector<Track>& tracks() {
    static const std::vector<Track> all = {
        {"meadow.wav",
         0.25,
         {{3, 2}, {7, 2}, {10, 2}, {7, 2}, {5, 2}, {3, 2}, {2, 4}, {0, 2}, {3, 2}, {7, 4}, {5, 2}, {2, 2}, {3, 4}},
         {{-21, 8}, {-16, 8}, {-19, 8}, {-21, 8}}},
        {"brook.wav",
         0.2,
         {{0, 1}, {4, 1}, {7, 1}, {12, 1}, {7, 1}, {4, 1}, {0, 2}, {-100, 2}, {2, 1}, {5, 1}, {9, 1}, {14, 1},
          {9, 1}, {5, 1}, {2, 2}, {-100, 2}, {0, 4}},
         {{-24, 8}, {-22, 8}, {-24, 4}}},
    };
    return all;
}

// Twelve semitones double the pitch, so 3 gives about 523 Hz and -24 gives 110 Hz.
double frequency(int semitone) { return 440.0 * std::pow(2.0, semitone / 12.0); }

// Adds one voice to the mix: each note a sine with its first overtone, a
// 10 ms attack and a release over its last fifth.
void add_voice(std::vector<double>& mix, const std::vector<Note>& notes, double eighth_seconds, double level) {
    std::size_t start = 0;
    for (const Note& note : notes) {
        const std::size_t length = static_cast<std::size_t>(note.eighths * eighth_seconds * kRate);
        if (note.semitone != -100) {
            const double f = frequency(note.semitone);
            const std::size_t attack = kRate / 100;
            const std::size_t release = length / 5;
            for (std::size_t i = 0; i < length && start + i < mix.size(); ++i) {
                double envelope = 1.0;
                if (i < attack) envelope = double(i) / double(attack);
                // Fades to 1 / release on the last sample, so the next note starts without a
                // click. A note under five samples has a release of 0, but then this test never
                // holds and nothing is divided by it.
                if (i + release > length) envelope *= double(length - i) / double(release);
                const double t = double(i) / kRate;
                mix[start + i] += level * envelope * (std::sin(2 * kPi * f * t) + 0.3 * std::sin(4 * kPi * f * t));
            }
        }
        // Rests advance the position too, which keeps the two voices in step.
        start += length;
    }
}

// Must cut each note to whole samples exactly as add_voice does; a smaller total would cut off the
// end of the voice.
std::size_t voice_length(const std::vector<Note>& notes, double eighth_seconds) {
    std::size_t total = 0;
    for (const Note& note : notes) total += static_cast<std::size_t>(note.eighths * eighth_seconds * kRate);
    return total;
}

void put16(std::string& out, std::uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    // Low half first, as WAVE is little-endian: 22050 (0x5622) becomes the bytes 22 56 00 00.
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

std::vector<std::string> music_track_names() {
    std::vector<std::string> names;
    for (const Track& track : tracks()) names.emplace_back(track.name);
    return names;
}

std::string music_track(int index) {
    // An index outside the table throws std::out_of_range; a negative one does too, as the cast
    // makes it huge.
    const Track& track = tracks().at(static_cast<std::size_t>(index));
    // The voices may differ in length: brook.wav has 24 eighths of melody over 20 of bass, so its
    // last 0.8 s is melody alone.
    std::vector<double> mix(std::max(voice_length(track.melody, track.eighth_seconds),
                                     voice_length(track.bass, track.eighth_seconds)),
                            0.0);
    add_voice(mix, track.melody, track.eighth_seconds, 0.35);
    add_voice(mix, track.bass, track.eighth_seconds, 0.25);

    const std::uint32_t data_size = static_cast<std::uint32_t>(mix.size() * 2);
    std::string out = "RIFF";
    // This size leaves out the first 8 bytes of the file: 36 more header bytes follow, then the
    // samples.
    put32(out, 36 + data_size);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, kRate);
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, data_size);
    for (double sample : mix) {
        // Clamping comes before the narrowing cast, so a louder mix flattens instead of wrapping
        // round; 32000 stays below the 16-bit limit of 32767.
        const double clamped = std::max(-1.0, std::min(1.0, sample));
        put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(clamped * 32000.0))));
    }
    return out;
}

void write_music_tracks(const std::string& music_folder) {
    std::filesystem::create_directories(music_folder);
    const std::vector<std::string> names = music_track_names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string path = (std::filesystem::path(music_folder) / names[i]).string();
        const std::string bytes = music_track(static_cast<int>(i));
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file) throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace game_data

// Shared pieces of the sound tests: WAVE files built chunk by chunk, and a
// fixture that runs in a private working folder with the null audio device.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "framework/app/sound_cache.h"
#include "framework/foundation/path_utils.h"
#include "platform/audio_device.h"
#include "tests/support/test_support.h"

namespace sound_test {

inline std::string u16(std::uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
inline std::string u32(std::uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); }
// Big-endian, as in Sun audio headers.
inline std::string u32be(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 8) & 0xFF),
            static_cast<char>(v & 0xFF)};
}

// The window handle the sound devices are opened for.
inline void* const kWindow = reinterpret_cast<void*>(1);

inline std::string chunk(const std::string& tag, const std::string& body) { return tag + u32(static_cast<std::uint32_t>(body.size())) + body; }

inline std::string fmt(int channels, std::uint32_t rate, int bits, int tag = 1, const std::string& extra = "") {
    const std::uint32_t align = static_cast<std::uint32_t>(channels * bits / 8);
    return chunk("fmt ", u16(static_cast<std::uint32_t>(tag)) + u16(static_cast<std::uint32_t>(channels)) + u32(rate) +
                             u32(rate * align) + u16(align) + u16(static_cast<std::uint32_t>(bits)) + extra);
}

inline std::string wave(std::initializer_list<std::string> chunks) {
    std::string body = "WAVE";
    for (const std::string& c : chunks) body += c;
    return "RIFF" + u32(static_cast<std::uint32_t>(body.size())) + body;
}

// 16-bit little-endian samples as bytes.
inline std::string samples16(std::initializer_list<std::int16_t> values) {
    std::string out;
    for (std::int16_t v : values) out += u16(static_cast<std::uint16_t>(v));
    return out;
}

// A private working folder, the cache under it, and the null audio device
// as the shared device.
class SoundFixture : public ::testing::Test {
protected:
    SoundFixture()
        : cwd(dir.path()), device(std::make_shared<platform::NullAudioDevice>()),
          factory([this] { return device; }) {
        set_data_folder("");
    }

    void write(const std::string& relative, const std::string& bytes) { kiln_test::write_file(dir.file(relative), bytes); }
    std::string read(const std::string& relative) { return kiln_test::read_file(dir.file(relative)); }

    kiln_test::TempDir dir;
    kiln_test::ScopedCwd cwd;
    std::shared_ptr<platform::NullAudioDevice> device;
    platform::ScopedAudioDeviceFactory factory;
};

}  // namespace sound_test

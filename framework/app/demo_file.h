// The demo file: a small header (signature, version, random seed, the
// recording program's version text, a block of named markers, the length in
// updates) followed by the record stream, which runs to the end of the file.
//
// A demo file can come from anywhere ("-demofile" takes any path), so the
// reader trusts none of its lengths: each is checked against the bytes that
// are really left before anything is allocated or copied.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Kiln {

struct DemoMarker {
    std::string name;
    std::int32_t update = 0;
};

constexpr std::uint32_t demo_file_signature = 0x42BEEF78;
constexpr std::uint32_t demo_file_version = 2;
// Of a longer version text only this much takes part in the comparison.
constexpr std::size_t demo_version_text_kept = 255;

struct DemoFileContents {
    std::uint32_t version = demo_file_version;
    std::uint32_t seed = 0;
    bool seed_read = false;
    std::string product_version;
    std::vector<DemoMarker> markers;
    std::int32_t length = 0;
    std::vector<std::uint8_t> stream;
};

// Reads the whole file image. On failure `error` holds the text to show and
// `out` keeps what was read before the fault (the seed, the markers, the
// length). `expected_version` is the running program's version text.
bool parse_demo_file(const std::vector<std::uint8_t>& bytes, const std::string& expected_version,
                     DemoFileContents& out, std::string& error);

// The file image of a recording (always version 2).
std::vector<std::uint8_t> build_demo_file(std::uint32_t seed, const std::string& product_version,
                                          const std::vector<DemoMarker>& markers, std::int32_t length,
                                          const std::uint8_t* stream, std::size_t stream_size);

}  // namespace Kiln

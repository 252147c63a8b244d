/*
 * Converts a map of names and factors to and from a small binary stream, and wraps both directions
 * for whole files. The reader builds a separate map and swaps it in at the end, so a caller sees
 * all the entries or none.
 */
#include "Core/scalings.h"

#include <cstdint>

#include "tovik/file.h"
#include "tovik/file_stream.h"
#include "tovik/stream.h"

namespace tovik::game::core {

namespace {

// An empty name and its factor.
constexpr std::int64_t min_entry_size = 4 + 4;

}  // namespace

void write_scalings(io::OStream& out, const Scalings& scalings) {
    out.write_byte(std::uint8_t{0});
    out.write_dword(static_cast<std::uint32_t>(scalings.size()));
    for (const auto& [name, factor] : scalings) {
        if (!out.ok()) break;
        out.write_string(name);
        out.write_dword(factor);
    }
}

void read_scalings(io::IStream& in, Scalings& scalings) {
    scalings.clear();
    Scalings read;
    std::uint8_t version = 0;
    std::uint32_t count = 0;
    if (!in.read_byte(version) || !in.read_dword(count)) return;
    // The long form of a count, as every container of the streams has it:
    // the escape, then the count.
    if (count == 0xFFFFFFFEu && !in.read_dword(count)) return;
    // A negative value skips the check. Otherwise each entry needs at least 8 bytes: with 80 bytes
    // left, a count of 10 passes and 11 is refused before the loop starts.
    const std::int64_t left = in.bytes_left();
    if (left >= 0 && std::int64_t{count} > left / min_entry_size) {
        const io::InvalidCountError cause("Invalid scalings count", count);
        // The return after this serves streams that only record the failure instead of throwing.
        in.setstate(io::Stream::failbit, &cause);
        return;
    }
    std::string name;
    float factor = 0.0f;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!in.read_string(name) || !in.read_dword(factor)) return;
        // A name that occurs twice keeps its last factor.
        read[name] = factor;
    }
    scalings.swap(read);
}

void write_scalings_file(const std::string& path, const Scalings& scalings) {
    io::OFStream out;
    io::open_creating_directories(out, path);
    write_scalings(out, scalings);
    out.close();
}

void read_scalings_file(const std::string& path, Scalings& scalings) {
    // Cleared before the existence test, so a missing file leaves no old factors behind.
    scalings.clear();
    if (!File::exists(path.c_str())) return;
    io::IFStream in(path);
    read_scalings(in, scalings);
}

}  // namespace tovik::game::core

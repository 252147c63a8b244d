/*
 * Turns the bytes of a demo file into its fields and back, with numbers stored low byte first.
 * Reading moves one cursor forward through the image, gives the marker block a cursor of its own,
 * and stops at the first fault with a message. Writing puts out the fields in the order in which
 * reading takes them, so a change to one side needs the same change on the other.
 */
#include "framework/app/demo_file.h"

#include <algorithm>

namespace Kiln {

namespace {

const char* const invalid_demo = "Invalid demo file.";

// A read cursor over bytes that answers false instead of reading past them.
class ByteReader {
public:
    // Only points at the bytes, which must outlive the reader.
    ByteReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    // Cannot wrap below zero: each method that advances m_pos first checks or limits the step
    // against what is left.
    std::size_t left() const { return m_size - m_pos; }
    std::size_t position() const { return m_pos; }
    bool u16(std::uint16_t& v) {
        if (left() < 2) return false;
        v = static_cast<std::uint16_t>(m_data[m_pos] | m_data[m_pos + 1] << 8);
        m_pos += 2;
        return true;
    }
    bool u32(std::uint32_t& v) {
        if (left() < 4) return false;
        // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
        // more would be shifted into the sign bit.
        v = std::uint32_t(m_data[m_pos]) | std::uint32_t(m_data[m_pos + 1]) << 8 |
            std::uint32_t(m_data[m_pos + 2]) << 16 | std::uint32_t(m_data[m_pos + 3]) << 24;
        m_pos += 4;
        return true;
    }
    // On failure neither the position nor `out` changes.
    bool text(std::size_t n, std::string& out) {
        if (left() < n) return false;
        out.assign(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += n;
        return true;
    }
    const std::uint8_t* here() const { return m_data + m_pos; }
    // Stops at the end instead of failing, so callers that need all n bytes check beforehand.
    void skip(std::size_t n) { m_pos += std::min(n, left()); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low half first, each half low byte first: 0x12345678 is written as 78 56 34 12.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

bool parse_demo_file(const std::vector<std::uint8_t>& bytes, const std::string& expected_version,
                     DemoFileContents& out, std::string& error) {
    ByteReader in(bytes.data(), bytes.size());
    std::uint32_t signature = 0;
    if (!in.u32(signature) || signature != demo_file_signature) {
        error = invalid_demo;
        return false;
    }
    if (!in.u32(out.version) || !in.u32(out.seed)) {
        error = invalid_demo;
        return false;
    }
    // Marked before the later checks, because the loader seeds its random generator from this even
    // when the rest of the file is refused.
    out.seed_read = true;

    std::uint16_t n = 0;
    if (!in.u16(n) || in.left() < n) {
        error = invalid_demo;
        return false;
    }
    // Cannot fail, as n bytes are known to be left. Of a 300-byte text 255 are kept and 45
    // skipped, which puts the cursor on the next field either way.
    in.text(std::min<std::size_t>(n, demo_version_text_kept), out.product_version);
    if (n > demo_version_text_kept) in.skip(n - demo_version_text_kept);
    if (out.product_version != expected_version) {
        error = "This demo file appears to be for '" + out.product_version + "'";
        return false;
    }

    // Files of a version below 2 go straight on to the length field.
    if (out.version >= 2) {
        std::uint32_t m = 0;
        // The block must leave room for the length field and a stream.
        if (!in.u32(m) || m >= in.left()) {
            error = invalid_demo;
            return false;
        }
        // The block's own cursor ends after m bytes, so a wrong count or name length inside cannot
        // run into the length field or the stream. The outer cursor passes the whole block at
        // once, and bytes left over in it are ignored.
        ByteReader block(in.here(), m);
        in.skip(m);
        std::uint32_t raw_count = 0;
        // A block too short to hold a count leaves it at 0, and a count with its top bit set
        // becomes negative below; both read as no markers.
        block.u32(raw_count);
        const auto count = static_cast<std::int32_t>(raw_count);
        std::int32_t read = 0;
        while (read < count && block.left() > 0) {
            std::uint16_t name_length = 0;
            DemoMarker marker;
            std::uint32_t update = 0;
            // A stored length with its top bit set stands for an empty name.
            if (!block.u16(name_length)) break;
            if (name_length & 0x8000) name_length = 0;
            // A marker is added only once its name and update are both complete.
            if (!block.text(name_length, marker.name) || !block.u32(update)) break;
            marker.update = static_cast<std::int32_t>(update);
            out.markers.push_back(std::move(marker));
            ++read;
        }
        // Fewer markers than announced refuses the file, though those already read stay in `out`.
        if (read < count) {
            error = invalid_demo;
            return false;
        }
    }

    std::uint32_t length = 0;
    if (!in.u32(length)) {
        error = invalid_demo;
        return false;
    }
    out.length = static_cast<std::int32_t>(length);
    // A demo without a single byte of stream is refused.
    if (in.left() == 0) {
        error = invalid_demo;
        return false;
    }
    out.stream.assign(in.here(), in.here() + in.left());
    return true;
}

std::vector<std::uint8_t> build_demo_file(std::uint32_t seed, const std::string& product_version,
                                          const std::vector<DemoMarker>& markers, std::int32_t length,
                                          const std::uint8_t* stream, std::size_t stream_size) {
    std::vector<std::uint8_t> out;
    put32(out, demo_file_signature);
    put32(out, demo_file_version);
    put32(out, seed);
    // The length field has 16 bits; a longer text is cut to fit it.
    const std::size_t version_length = std::min<std::size_t>(product_version.size(), 0xFFFF);
    put16(out, static_cast<std::uint32_t>(version_length));
    out.insert(out.end(), product_version.begin(), product_version.begin() + static_cast<long>(version_length));

    // Built apart from the output because its size in bytes has to be written ahead of it. One
    // marker with a four-letter name makes 4 + 2 + 4 + 4 = 14 bytes.
    std::vector<std::uint8_t> block;
    put32(block, static_cast<std::uint32_t>(markers.size()));
    for (const DemoMarker& marker : markers) {
        // Marker names are read back through a signed 16-bit length.
        const std::size_t name_length = std::min<std::size_t>(marker.name.size(), 0x7FFF);
        put16(block, static_cast<std::uint32_t>(name_length));
        block.insert(block.end(), marker.name.begin(), marker.name.begin() + static_cast<long>(name_length));
        put32(block, static_cast<std::uint32_t>(marker.update));
    }
    put32(out, static_cast<std::uint32_t>(block.size()));
    out.insert(out.end(), block.begin(), block.end());
    put32(out, static_cast<std::uint32_t>(length));
    if (stream && stream_size) out.insert(out.end(), stream, stream + stream_size);
    return out;
}

}  // namespace Kiln

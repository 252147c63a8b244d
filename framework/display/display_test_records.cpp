/*
 * Turns locked surfaces into opaque 32-bit pixels, measures how far such a picture strays from a
 * flat colour or a stripe pattern, and keeps a test verdict under a registry key. Both surface
 * readers run one template that clips to the image's present size, so the image must be allocated
 * before it is read. The two counting methods share one colour distance and one tolerance. On the
 * registry side, a stored record is first matched on its identifying values, and its texts are
 * loaded last.
 */
#include "framework/display/display_test_records.h"

#include <algorithm>
#include <cstring>

namespace Kiln {

using namespace platform;

const char* display_result_name(int code) {
    switch (code) {
        case 0: return "RESULT_OK";
        case 1: return "RESULT_FAIL";
        case 2: return "RESULT_DD_CREATE_FAIL";
        case 3: return "RESULT_SURFACE_FAIL";
        case 4: return "RESULT_EXCLUSIVE_FAIL";
        case 5: return "RESULT_DISPCHANGE_FAIL";
        case 6: return "RESULT_INVALID_COLORDEPTH";
        default: return "RESULT_UNKNOWN";
    }
}

// --- The test image ---

void D3DTestImage::allocate(int w, int h) {
    // Clearing alone would keep the vector's capacity; the shrink request lets the old storage go.
    // A size that is zero or negative leaves an empty image with both dimensions 0.
    m_pixels.clear();
    m_pixels.shrink_to_fit();
    m_width = m_height = 0;
    if (w > 0 && h > 0) {
        m_pixels.resize(std::size_t(w) * std::size_t(h));
        m_width = w;
        m_height = h;
    }
}

void D3DTestImage::fill(std::uint32_t colour) { std::fill(m_pixels.begin(), m_pixels.end(), colour); }

void D3DTestImage::fill_stripes() {
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            m_pixels[std::size_t(y) * std::size_t(m_width) + std::size_t(x)] = (x & 1) ? 0xFFFFFFFFu : 0xFF000000u;
}

namespace {

// Squared distance over the three low bytes. The top byte takes no part, so 0x00FFFFFF and
// 0xFFFFFFFF are 0 apart. The largest result, 3 * 255 * 255 = 195075, fits an int easily.
int distance_squared(std::uint32_t a, std::uint32_t b) {
    int sum = 0;
    for (int shift : {16, 8, 0}) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        sum += d * d;
    }
    return sum;
}

}  // namespace

bool D3DTestImage::count_differing(std::uint32_t colour, int& count, int w, int h) const {
    count = 0;
    w = std::min(w, m_width);
    h = std::min(h, m_height);
    // An empty block counts as uniform with no differing pixels. The return also guarantees that
    // pixel 0 exists for the read below.
    if (w <= 0 || h <= 0) return true;
    const std::uint32_t first = m_pixels[0];
    bool uniform = true;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = pixel(x, y);
            // 768 is 3 * 16 * 16: a pixel off by 16 in each channel still passes, while 17, 16 and
            // 16 give 801 and count. The uniformity test below has no such tolerance and compares
            // the top byte too.
            if (distance_squared(p, colour) > 768) ++count;
            if (p != first) uniform = false;
        }
    return uniform;
}

int D3DTestImage::count_stripe_errors(int w, int h, int x0, int y0) const {
    int errors = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int px = x0 + x, py = y0 + y;
            // The block is not clipped here: positions outside the image are errors, so a block
            // hanging over an edge cannot come out as 0.
            if (px < 0 || py < 0 || px >= m_width || py >= m_height) {
                ++errors;
                continue;
            }
            // The parity is that of the block's column, not the image's: with x0 = 3, image column
            // 3 is expected to be black. The top byte can stay 0 because the distance ignores it.
            const std::uint32_t want = (x & 1) ? 0xFFFFFFu : 0u;
            if (distance_squared(pixel(px, py), want) > 768) ++errors;
        }
    return errors;
}

namespace {

// Answers 0 for an empty mask as well as for bit 0 alone. An empty mask does no harm in
// read_surface, since the masked word is then 0 whatever the shift.
int top_bit(std::uint32_t mask) {
    for (int bit = 31; bit >= 1; --bit)
        if (mask & (1u << bit)) return bit;
    return 0;
}

// Shifting by a negative count is undefined in C++, so a negative shift is turned into a right
// shift.
std::uint32_t move_channel(std::uint32_t word, std::uint32_t mask, int shift) {
    const std::uint32_t v = word & mask;
    return shift >= 0 ? v << shift : v >> -shift;
}

template <typename Word>
void read_surface(std::vector<std::uint32_t>& pixels, int width, int height, const DDSURFACEDESC& desc) {
    const DDPIXELFORMAT& f = desc.pixel_format;
    // For 5-6-5 words with masks 0xF800, 0x07E0 and 0x001F the top bits are 15, 10 and 4, giving
    // shifts of 8, 5 and 3. White, 0xFFFF, becomes 0xFFF8FCF8, whose distance from full white is
    // 49 + 9 + 49 = 107, well within the tolerance of 768.
    const int rs = 23 - top_bit(f.red_mask), gs = 15 - top_bit(f.green_mask), bs = 7 - top_bit(f.blue_mask);
    const int w = std::min(width, int(desc.width)), h = std::min(height, int(desc.height));
    const auto* base = static_cast<const std::uint8_t*>(desc.surface);
    for (int y = 0; y < h; ++y) {
        // The pitch is counted in bytes and may exceed the width of a row, so the row is found on
        // the byte pointer before the cast to words.
        const auto* row = reinterpret_cast<const Word*>(base + std::size_t(y) * std::size_t(desc.pitch));
        for (int x = 0; x < w; ++x) {
            const std::uint32_t word = row[x];
            // The target is indexed by the image's full width, not the clipped one. Image pixels
            // beyond the surface keep what they held.
            pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                (move_channel(word, f.red_mask, rs) & 0xFF0000) | (move_channel(word, f.green_mask, gs) & 0xFF00) |
                (move_channel(word, f.blue_mask, bs) & 0xFF) | 0xFF000000u;
        }
    }
}

}  // namespace

void D3DTestImage::read_surface32(const DDSURFACEDESC& desc) {
    read_surface<std::uint32_t>(m_pixels, m_width, m_height, desc);
}

void D3DTestImage::read_surface16(const DDSURFACEDESC& desc) {
    read_surface<std::uint16_t>(m_pixels, m_width, m_height, desc);
}

// --- The Test3D record ---

void Test3DRecord::write(HKEY key) const {
    if (!key) return;
    const auto dword = [&](const char* name, std::uint32_t v) {
        std::uint8_t bytes[4];
        std::memcpy(bytes, &v, 4);
        RegSetValueExA(key, name, 0, REG_DWORD, bytes, 4);
    };
    dword("Version", version);
    dword("MinVidMemory", min_video_mb);
    dword("RecVidMemory", recommended_video_mb);
    RegSetValueExA(key, "DisplayGUID", 0, REG_BINARY, display_guid, 16);
    // The size passed includes the terminating NUL, hence the + 1 here and for the warning.
    RegSetValueExA(key, "FailureReason", 0, REG_SZ, reinterpret_cast<const std::uint8_t*>(failure_reason.c_str()),
                   DWORD(failure_reason.size() + 1));
    RegSetValueExA(key, "Warning", 0, REG_SZ, reinterpret_cast<const std::uint8_t*>(warning.c_str()),
                   DWORD(warning.size() + 1));
}

namespace {

bool read_dword(HKEY key, const char* name, std::uint32_t& out) {
    std::uint8_t bytes[4] = {};
    DWORD length = 4;
    // A value of another size is refused, and `out` is written only on success.
    if (RegQueryValueExA(key, name, nullptr, nullptr, bytes, &length) != ERROR_SUCCESS || length != 4) return false;
    std::memcpy(&out, bytes, 4);
    return true;
}

// The string is made from the bytes the store returned, up to its first NUL:
// a value that fills the whole buffer has no terminator to rely on.
bool read_text(HKEY key, const char* name, std::string& out) {
    std::vector<std::uint8_t> buffer(Test3DRecord::max_text);
    DWORD length = DWORD(buffer.size());
    if (RegQueryValueExA(key, name, nullptr, nullptr, buffer.data(), &length) != ERROR_SUCCESS) return false;
    length = std::min<DWORD>(length, DWORD(buffer.size()));
    const auto end = std::find(buffer.begin(), buffer.begin() + length, std::uint8_t(0));
    out.assign(buffer.begin(), end);
    return true;
}

}  // namespace

bool Test3DRecord::read_matching(HKEY key, std::uint32_t min_mb, std::uint32_t recommended_mb,
                                 const std::uint8_t (&guid)[16]) {
    if (!key) return false;
    std::uint32_t v = 0;
    if (!read_dword(key, "Version", v) || v != version) return false;
    if (!read_dword(key, "MinVidMemory", v) || v != min_mb) return false;
    if (!read_dword(key, "RecVidMemory", v) || v != recommended_mb) return false;
    std::uint8_t stored[16] = {};
    DWORD length = 16;
    if (RegQueryValueExA(key, "DisplayGUID", nullptr, nullptr, stored, &length) != ERROR_SUCCESS || length != 16 ||
        std::memcmp(stored, guid, 16) != 0)
        return false;
    // The fields change only after everything above has matched, so a mismatch leaves the record
    // as it was. A text that cannot be read fails later, when these three are already set.
    min_video_mb = min_mb;
    recommended_video_mb = recommended_mb;
    std::memcpy(display_guid, guid, 16);
    if (!read_text(key, "FailureReason", failure_reason)) return false;
    return read_text(key, "Warning", warning);
}

}  // namespace Kiln

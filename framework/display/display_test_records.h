// Small pieces of the display side: the names of the display's
// initialisation results, the picture the 3D capability test reads back from
// its render target, and the Test3D record in which the test keeps its
// verdict in the settings store.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ddraw.h"
#include "platform/registry.h"

namespace Kiln {

// "RESULT_OK" ... "RESULT_INVALID_COLORDEPTH"; "RESULT_UNKNOWN" for any other.
const char* display_result_name(int code);

// The 3D test's read-back of its render target: opaque 0xFFRRGGBB pixels.
class D3DTestImage {
public:
    virtual ~D3DTestImage() { allocate(0, 0); }

    // Drops the pixels; makes width x height (uncleared) when both are positive.
    void allocate(int w, int h);
    void fill(std::uint32_t colour);
    // Column i white when odd, black when even.
    void fill_stripes();
    // Counts the pixels of the w x h block at the top-left farther than
    // sqrt(768) from `colour`; returns whether the block is uniform.
    bool count_differing(std::uint32_t colour, int& count, int w, int h) const;
    // Wrong pixels of the w x h block at (x, y) against the stripe pattern
    // (channels 255 in odd columns of the block, 0 in even ones).
    int count_stripe_errors(int w, int h, int x, int y) const;
    // Fills the image from a locked surface of 32-bit or 16-bit words: each
    // channel moved so that its mask's top bit lands on the top bit of the
    // channel's byte; no bits filled in below a narrow channel.
    void read_surface32(const platform::DDSURFACEDESC& desc);
    void read_surface16(const platform::DDSURFACEDESC& desc);

    int width() const { return m_width; }
    int height() const { return m_height; }
    std::uint32_t* pixels() { return m_pixels.data(); }
    const std::uint32_t* pixels() const { return m_pixels.data(); }
    std::uint32_t pixel(int x, int y) const { return m_pixels[std::size_t(y) * std::size_t(m_width) + std::size_t(x)]; }

private:
    std::vector<std::uint32_t> m_pixels;
    int m_width = 0, m_height = 0;
};

// The test's failures travel as this exception inside the tester.
class D3DTestException : public std::exception {
public:
    explicit D3DTestException(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// The verdict as the Test3D record holds it.
struct Test3DRecord {
    std::uint32_t min_video_mb = 0;
    std::uint32_t recommended_video_mb = 0;
    std::uint8_t display_guid[16] = {};
    std::string failure_reason;
    std::string warning;

    static constexpr std::uint32_t version = 2;
    // The longest string value read back.
    static constexpr std::uint32_t max_text = 4096;

    // Writes the six values in order; errors are ignored (a null key writes
    // nothing).
    void write(platform::HKEY key) const;
    // True when the record holds version 2 with these thresholds and this
    // adapter; the texts are read then (false when they cannot be).
    bool read_matching(platform::HKEY key, std::uint32_t min_mb, std::uint32_t recommended_mb,
                       const std::uint8_t (&guid)[16]);
};

}  // namespace Kiln

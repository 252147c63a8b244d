// Hit shapes and outlines from an image's alpha.
//
// An object of a level is its picture: a pixel of it is hit when it is
// visible by is_visible_pixel, the one rule every hit test rests on. Contour
// traces the outlines of the visible regions of a picture into rings of
// points (the star effects run along them), and create_contour makes a new
// picture holding a band of a colour around the visible pixels (the object
// outlines of the play field, the contour pictures of the tasks lists).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/graphics/color.h"
#include "framework/graphics/memory_image.h"
#include "tovik/geometry.h"

namespace tovik::game::logic {

// The common skin's "visible_pixel_alpha" of "menu/game", read at the first
// call and kept for the rest of the run. The first reading is locked, so the
// level-loading worker and the main thread may test pixels at once. A skin
// without the value gets an "EXPECT: " line, then the skin's number reading
// raises (and the next call tries again).
float visible_pixel_threshold();
// Forgets the threshold, so that the next test reads it again (for a program
// or a test that replaces the common skin).
void reset_visible_pixel_threshold();

// A pixel 0xAARRGGBB is visible when its alpha is at least
// min((image_alpha_k + 1) * threshold, 255), compared as floats.
bool is_visible_pixel(std::uint32_t pixel, float image_alpha_k);

// The outlines of the visible regions of an image's first cell: one ring per
// 8-connected region, in the row order of the regions' top-left pixels. A
// ring runs clockwise on screen along the region's outer border, starting at
// that pixel, without repeating it at the end; holes get no ring.
class Contour {
public:
    using Ring = std::vector<math::Point2<int>>;

    // Traces the image at once; the image's pixels are read, not kept.
    Contour(Kiln::MemoryImage& image, float image_alpha_k);

    const std::vector<Ring>& rings() const { return m_rings; }
    // The traced cell's size.
    int width() const { return m_width; }
    int height() const { return m_height; }

    // The ring's length as an open polyline (the way back from the last
    // point to the first is not counted); 0 for a ring of one point.
    float ring_length(std::size_t ring) const;
    // The point at arc length `s` from the ring's first point, between the
    // two points of its segment; the last point beyond the whole length.
    math::Point2<float> point_at(std::size_t ring, float s) const;

private:
    const Ring& ring_at(std::size_t ring) const;

    std::vector<Ring> m_rings;
    int m_width = 0;
    int m_height = 0;
};

// The widest band create_contour draws; a wider one asked for is drawn at
// this width (with an "EXPECT: " line).
constexpr unsigned max_contour_width = 64;

// A new image of (width + 2w) x (height + 2w) pixels holding a band of
// `color`'s red, green and blue around the visible pixels of `image` (the
// output pixel (gx, gy) lies over the source pixel (gx - w, gy - w)):
//  - hard: a pixel outside the visible ones at distance d <= w from the
//    nearest visible pixel gets alpha alpha0 + d / w * (alpha1 - alpha0);
//  - soft: distances are weighted by the source pixels' alpha (a weighted
//    distance of 1 gives alpha0, of w gives alpha1) and partly transparent
//    pixels get a band weakened by their own alpha.
// An outline larger than the image readers would build is refused with a
// runtime error.
std::shared_ptr<Kiln::MemoryImage> create_contour(Kiln::MemoryImage& image, float image_alpha_k,
                                                  const Kiln::Color& color, unsigned width, unsigned alpha0,
                                                  unsigned alpha1, bool soft);

}  // namespace tovik::game::logic

// MaskData: a findable object cut out of a painted level picture.
//
// A mask names a source image (an object image of the objects data) and
// keeps one alpha byte per pixel of a rectangle of it; the source pixels of
// that rectangle with their alpha replaced by the bytes make the mask image,
// the object's picture. init enters a static description and a presentation
// of the mask's name into the objects data, so the rest of the game sees an
// ordinary object whose picture (and so whose hit shape) is the cut-out.
//
// A mask is either cropped (the rectangle is the bounding box of its
// non-zero bytes; always so outside the level editor and in the cache file)
// or expanded (the rectangle is the whole image, for painting).
//
// Stream form: version byte 0, name, position (2 f32), image file, image
// position (2 f32), full width and height (2 u32), the byte count (u32, with
// the 0xFFFFFFFE escape) and the bytes, crop x and y (2 i32), crop width and
// height (2 u32). A count other than crop width x height, or a rectangle
// outside the full size, fails the stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/memory_image.h"
#include "tovik/class_names.h"
#include "tovik/factory.h"
#include "tovik/geometry.h"
#include "tovik/stream.h"

namespace tovik::game::core {

class ObjsDataReader;

class MaskData : public io::Object {
public:
    // Painting modes: raise writes a value above the byte, lower one below.
    static constexpr int paint_raise = 0;
    static constexpr int paint_lower = 1;

    // Empty; read fills it.
    MaskData() = default;
    // A new mask over the image file placed at `image_position`, standing
    // at `position`: empty rectangle, no bytes.
    MaskData(std::string name, math::Vector2<float> position, std::string image_file,
             math::Vector2<float> image_position);
    // Field by field; both images are shared.
    MaskData(const MaskData&) = default;
    MaskData& operator=(const MaskData&) = default;

    // Enters the mask's static description and presentation into the
    // reader's objects data (replacing entries of that name), loads the
    // source image, takes its first cell's size as the full size and crops.
    // Without a source image the mask stays inert: no mask image, its bytes
    // kept as they are, and every operation below does nothing.
    void init(ObjsDataReader& reader);

    // Shrinks the rectangle to the bounding box of the non-zero bytes (an
    // empty one when all are 0), rebuilds the image and sets the
    // presentation's junction point to position - (image position + crop
    // corner).
    void crop();
    // Grows the rectangle to the whole image (new bytes 0), rebuilds the
    // image and sets the junction point to position - image position.
    void expand();
    // Makes the mask image: the source's rectangle with its alpha replaced
    // by the bytes.
    void build_image();
    // The level editor's brush at a level point: within the image and the
    // rectangle, mode raise writes `value` over a smaller byte, mode lower
    // over a larger one; the mask image's pixel takes the value as alpha and
    // the presentation's changed area grows to hold the pixel. Anything else
    // changes nothing.
    void paint(ObjsDataReader& reader, math::Point2<int> point, std::uint8_t value, int mode);

    // Crops first, so a stored mask is always cropped.
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;

    const std::string& name() const { return m_name; }
    math::Vector2<float> position() const { return m_position; }
    const std::string& image_file() const { return m_image_file; }
    math::Vector2<float> image_position() const { return m_image_position; }
    std::uint32_t full_width() const { return m_full_width; }
    std::uint32_t full_height() const { return m_full_height; }
    const std::vector<std::uint8_t>& mask() const { return m_mask; }
    std::int32_t crop_x() const { return m_crop_x; }
    std::int32_t crop_y() const { return m_crop_y; }
    std::uint32_t crop_width() const { return m_crop_width; }
    std::uint32_t crop_height() const { return m_crop_height; }
    const std::shared_ptr<Kiln::MemoryImage>& source_image() const { return m_source_image; }
    const std::shared_ptr<Kiln::MemoryImage>& mask_image() const { return m_mask_image; }

    // Replaces the bytes and the rectangle (editor tools and tests); the
    // rectangle is clipped to the full size, bytes missing are 0.
    void set_mask(std::vector<std::uint8_t> bytes, std::int32_t x, std::int32_t y, std::uint32_t width,
                  std::uint32_t height);

private:
    // Sets the junction point of the presentation of the mask's name, when
    // the objects data has it.
    void set_junction_point(math::Vector2<float> point);
    // Keeps only the part of the rectangle inside the full size.
    void clip_to_full_size();

    ObjsDataReader* m_objs_data = nullptr;
    std::string m_name;
    math::Vector2<float> m_position;
    std::string m_image_file;
    math::Vector2<float> m_image_position;
    std::uint32_t m_full_width = 0;
    std::uint32_t m_full_height = 0;
    std::vector<std::uint8_t> m_mask;
    std::int32_t m_crop_x = 0;
    std::int32_t m_crop_y = 0;
    std::uint32_t m_crop_width = 0;
    std::uint32_t m_crop_height = 0;
    std::shared_ptr<Kiln::MemoryImage> m_source_image;
    std::shared_ptr<Kiln::MemoryImage> m_mask_image;
};

}  // namespace tovik::game::core

TOVIK_CLASS_NAME(tovik::game::core::MaskData, tovik::class_names::mask_data)

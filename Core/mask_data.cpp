/*
 * Cuts a picture out of a source image with one alpha byte per pixel and keeps the level's
 * presentation data in step with it. The bytes cover a crop rectangle measured in source image
 * pixels: crop shrinks it to the non-zero bytes, expand widens it to the whole image so that paint
 * can reach every pixel, and both rebuild the masked image and the junction point. These three do
 * nothing until init has found the source image. The code indexes the bytes row by row through the
 * rectangle, so their number has to match its area.
 */
#include "Core/mask_data.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cmath>

#include "Core/objs_data_reader.h"
#include "framework/graphics/graphics.h"
#include "logic/obj_data.h"
#include "logic/presentation_data.h"
#include "tovik/exception.h"

namespace tovik::game::core {

TOVIK_REGISTER_FACTORY(tovik::game::core::MaskData);

namespace {

// Bytes read per step when the stream cannot tell how much data it holds.
constexpr std::size_t read_chunk = 1 << 16;

// The coordinate truncated toward zero; false when it is no number or too
// large for a level.
bool truncated(float value, std::int64_t& out) {
    // The limit lies far inside the 64-bit range, so the cast is defined and paint can add an
    // image size to the result without overflow.
    if (!std::isfinite(value) || std::fabs(value) > 1e15f) return false;
    out = static_cast<std::int64_t>(value);
    return true;
}

}  // namespace

MaskData::MaskData(std::string name, math::Vector2<float> position, std::string image_file,
                   math::Vector2<float> image_position)
    : m_name(std::move(name)),
      m_position(position),
      m_image_file(std::move(image_file)),
      m_image_position(image_position) {}

// The object and the presentation are entered under the mask's name before the picture is looked
// for, so they exist even when it is missing. The presentation must also be there before crop,
// which stores the junction point in it.
void MaskData::init(ObjsDataReader& reader) {
    m_objs_data = &reader;
    auto description = boost::make_shared<logic::StaticObjData>();
    description->set(m_name, m_name);
    reader.data()->objects[m_name] = description;
    auto presentation = boost::make_shared<logic::PresentationData>();
    presentation->file_name = m_name;
    reader.data()->presentations[m_name] = presentation;

    m_source_image = reader.object_image(m_image_file, false);
    m_mask_image.reset();
    if (!m_source_image) return;  // inert: object_image has reported the missing picture
    // A negative cell size becomes 0; converted directly to unsigned it would turn into a huge
    // width.
    m_full_width = std::uint32_t(std::max(m_source_image->cell_width(), 0));
    m_full_height = std::uint32_t(std::max(m_source_image->cell_height(), 0));
    // Has to come before crop, which indexes the bytes by the rectangle without checking their
    // number.
    clip_to_full_size();
    crop();
}

void MaskData::set_mask(std::vector<std::uint8_t> bytes, std::int32_t x, std::int32_t y, std::uint32_t width,
                        std::uint32_t height) {
    // Too few bytes are filled up with 0 and surplus ones dropped. The masked image and junction
    // point stay as they are until the next crop or expand.
    bytes.resize(std::size_t(width) * std::size_t(height), 0);
    m_mask = std::move(bytes);
    m_crop_x = x;
    m_crop_y = y;
    m_crop_width = width;
    m_crop_height = height;
    clip_to_full_size();
}

void MaskData::clip_to_full_size() {
    // The edges are computed in 64 bits, as corner plus size may exceed 32.
    const std::int64_t left = std::max<std::int64_t>(m_crop_x, 0);
    const std::int64_t top = std::max<std::int64_t>(m_crop_y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t(m_crop_x) + m_crop_width, m_full_width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(m_crop_y) + m_crop_height, m_full_height);
    const bool inside = left == m_crop_x && top == m_crop_y && right == std::int64_t(m_crop_x) + m_crop_width &&
                        bottom == std::int64_t(m_crop_y) + m_crop_height;
    // A rectangle inside the image with the wrong number of bytes goes on as well, and is refilled
    // below without a report.
    if (inside && m_mask.size() == std::size_t(m_crop_width) * m_crop_height) return;
    if (!inside)
        begin_expect() << "the mask " << m_name << " lies inside its image " << m_image_file << " ("
                       << m_full_width << "x" << m_full_height << ")" << std::endl;

    // A rectangle wholly outside the image has its right edge at or before its left one (or bottom
    // before top) and gets size 0.
    const std::uint32_t width = right > left ? std::uint32_t(right - left) : 0;
    const std::uint32_t height = bottom > top ? std::uint32_t(bottom - top) : 0;
    std::vector<std::uint8_t> kept(std::size_t(width) * height, 0);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // Maps a kept pixel back to the old rows. With corner x -2 and width 5, left is 0 and
            // the kept width 3, so kept column 0 comes from old column 2.
            const std::size_t from = std::size_t(top - m_crop_y + y) * m_crop_width + std::size_t(left - m_crop_x + x);
            if (from < m_mask.size()) kept[std::size_t(y) * width + x] = m_mask[from];
        }
    m_mask = std::move(kept);
    // Holds the corner within the image even when nothing is left: x 15 in an image 10 wide
    // becomes 10, with width 0.
    m_crop_x = std::int32_t(std::min<std::int64_t>(left, m_full_width));
    m_crop_y = std::int32_t(std::min<std::int64_t>(top, m_full_height));
    m_crop_width = width;
    m_crop_height = height;
}

void MaskData::crop() {
    if (!m_source_image) return;
    const std::uint32_t width = m_crop_width;
    const std::uint32_t height = m_crop_height;
    // The bounds start inside out, so the first non-zero byte sets all four; x1 and y1 are one
    // past the last such byte. Non-zero columns 2 to 4 give x0 = 2 and x1 = 5, a width of 3.
    std::uint32_t x0 = width, y0 = height, x1 = 0, y1 = 0;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            if (m_mask[std::size_t(y) * width + x] != 0) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x + 1);
                y1 = std::max(y1, y + 1);
            }
    if (x1 <= x0 || y1 <= y0) {  // all bytes 0: an empty rectangle
        // x0 and y0 still hold the old width and height, so the corner moves to the far end of the
        // old rectangle.
        x1 = x0;
        y1 = y0;
    }
    std::vector<std::uint8_t> kept(std::size_t(x1 - x0) * (y1 - y0));
    for (std::uint32_t y = y0; y < y1; ++y)
        std::copy_n(m_mask.begin() + std::ptrdiff_t(std::size_t(y) * width + x0), x1 - x0,
                    kept.begin() + std::ptrdiff_t(std::size_t(y - y0) * (x1 - x0)));
    m_mask = std::move(kept);
    // x0 and y0 count from the old corner, so they are added to it rather than stored.
    m_crop_x += std::int32_t(x0);
    m_crop_y += std::int32_t(y0);
    m_crop_width = x1 - x0;
    m_crop_height = y1 - y0;
    build_image();
    // The mask's position measured from the corner of the cropped picture: position x 100, image x
    // 80 and crop x 15 give 100 - 95 = 5. It must follow every change of the corner.
    set_junction_point(m_position - (m_image_position + math::Vector2<float>(float(m_crop_x), float(m_crop_y))));
}

void MaskData::expand() {
    if (!m_source_image) return;
    // Pixels outside the old rectangle start as 0, fully transparent. The row copy below relies on
    // the rectangle lying inside the image; with corner (3, 2) in an image 10 wide, the first row
    // lands at index 23.
    std::vector<std::uint8_t> full(std::size_t(m_full_width) * m_full_height, 0);
    for (std::uint32_t y = 0; y < m_crop_height; ++y)
        std::copy_n(m_mask.begin() + std::ptrdiff_t(std::size_t(y) * m_crop_width), m_crop_width,
                    full.begin() + std::ptrdiff_t((std::size_t(m_crop_y) + y) * m_full_width + std::size_t(m_crop_x)));
    m_mask = std::move(full);
    m_crop_x = 0;
    m_crop_y = 0;
    m_crop_width = m_full_width;
    m_crop_height = m_full_height;
    build_image();
    // The crop corner is now (0, 0), so it drops out of the difference used in crop.
    set_junction_point(m_position - m_image_position);
}

void MaskData::build_image() {
    if (!m_source_image) {
        m_mask_image.reset();
        return;
    }
    auto image = std::make_shared<Kiln::MemoryImage>();
    image->allocate(int(m_crop_width), int(m_crop_height));
    // An empty mask still gets an image object, but nothing is drawn into it.
    if (m_crop_width > 0 && m_crop_height > 0) {
        Kiln::Graphics g(image.get());
        g.draw_image(m_source_image.get(), 0, 0,
                     Kiln::Rect(m_crop_x, m_crop_y, int(m_crop_width), int(m_crop_height)));
    }
    image->has_translucency = true;
    std::uint32_t* pixels = image->pixels();
    // The mask byte replaces the alpha and leaves the colour: 0xFF112233 with byte 0x40 becomes
    // 0x40112233. Alpha from the drawn source is therefore lost.
    for (std::size_t i = 0; i < m_mask.size(); ++i) pixels[i] = (pixels[i] & 0xFFFFFFu) | std::uint32_t(m_mask[i]) << 24;
    image->bits_changed();
    m_mask_image = std::move(image);
}

void MaskData::paint(ObjsDataReader& reader, math::Point2<int> point, std::uint8_t value, int mode) {
    if (!m_source_image) return;
    std::int64_t ix = 0, iy = 0;
    // The fraction of the image position is dropped: an image at 12.7 is hit from pixel 12 on.
    if (!truncated(m_image_position.x, ix) || !truncated(m_image_position.y, iy)) return;
    if (point.x < ix || point.x >= ix + m_full_width || point.y < iy || point.y >= iy + m_full_height) return;
    const std::int64_t lx = point.x - ix;
    const std::int64_t ly = point.y - iy;
    // The rectangle of an expanded mask is the whole image, so its bytes and
    // its image are indexed by (lx, ly); a cropped one is indexed from its corner.
    const std::int64_t rx = lx - m_crop_x;
    const std::int64_t ry = ly - m_crop_y;
    // On a cropped mask, points outside the rectangle are ignored; expand has to be called first
    // to paint there.
    if (rx < 0 || ry < 0 || rx >= m_crop_width || ry >= m_crop_height) return;
    std::uint8_t& byte = m_mask[std::size_t(ry) * m_crop_width + std::size_t(rx)];
    // Raising never lowers a byte and lowering never raises one: raising to 100 leaves 150 alone.
    // An equal value or another mode also ends here, so image and changed area are touched only by
    // real changes.
    const bool write = mode == paint_raise ? byte < value : mode == paint_lower ? byte > value : false;
    if (!write) return;
    byte = value;

    // One pixel is patched instead of rebuilding the image. The index is valid only while the
    // image has the rectangle's size.
    if (m_mask_image && std::uint32_t(m_mask_image->width) == m_crop_width &&
        std::uint32_t(m_mask_image->height) == m_crop_height) {
        std::uint32_t& pixel = m_mask_image->pixels()[std::size_t(ry) * m_crop_width + std::size_t(rx)];
        pixel = (pixel & 0xFFFFFFu) | std::uint32_t(value) << 24;
        m_mask_image->bits_changed();
    }
    const auto found = reader.data()->presentations.find(m_name);
    if (found == reader.data()->presentations.end() || !found->second) return;
    // Kept in whole-image coordinates, not those of the crop rectangle, with exclusive far edges:
    // pixel (3, 4) alone gives 3, 4, 4, 5. An empty area is replaced, so its old corner does not
    // count.
    logic::PresentationData::Area& area = found->second->changed_area;
    const auto x = std::int32_t(lx), y = std::int32_t(ly);
    if (area.x1 <= area.x0 || area.y1 <= area.y0)
        area = {x, y, x + 1, y + 1};
    else
        area.include(x, y, x + 1, y + 1);
}

void MaskData::set_junction_point(math::Vector2<float> point) {
    // Without a reader from init there is no presentation to update.
    if (!m_objs_data) return;
    const auto found = m_objs_data->data()->presentations.find(m_name);
    if (found != m_objs_data->data()->presentations.end() && found->second) found->second->junction_point = point;
}

// Saving changes the mask: an expanded one stays cropped afterwards and must be expanded again
// before painting outside its rectangle. Without a source image crop does nothing, and the bytes
// go out as they are.
void MaskData::write(io::OStream& out) const {
    // A stored mask is always cropped. The mask is never a constant object;
    // write is const only by the stream interface.
    const_cast<MaskData*>(this)->crop();
    out.write_byte(std::uint8_t{0});
    out.write_string(m_name);
    out.write_8(m_position.x, m_position.y);
    out.write_string(m_image_file);
    out.write_8(m_image_position.x, m_image_position.y);
    out.write_8(m_full_width, m_full_height);
    out.write_count(m_mask.size());
    if (!m_mask.empty()) out.write_bytes(m_mask.data(), m_mask.size());
    out.write_8(m_crop_x, m_crop_y);
    out.write_8(m_crop_width, m_crop_height);
}

// Restores the fields in the order of write and stops at the first failure, keeping what was read
// so far. No image is built here; that is left to init.
void MaskData::read(io::IStream& in) {
    std::uint8_t version = 0;
    if (!in.read_byte(version)) return;
    if (!in.read_string(m_name)) return;
    if (!in.read_8(m_position.x, m_position.y)) return;
    if (!in.read_string(m_image_file)) return;
    if (!in.read_8(m_image_position.x, m_image_position.y)) return;
    if (!in.read_8(m_full_width, m_full_height)) return;
    std::uint32_t count = 0;
    if (!in.read_count(count)) return;
    m_mask.clear();
    // The bytes arrive in steps, so a count the stream could not vouch for
    // costs no more memory than the data really holds.
    while (m_mask.size() < count) {
        const std::size_t at = m_mask.size();
        const std::size_t step = std::min<std::size_t>(count - at, read_chunk);
        m_mask.resize(at + step);
        const std::size_t got = in.read_bytes(m_mask.data() + at, step);
        if (got < step) {
            // Only bytes that really arrived are kept.
            m_mask.resize(at + got);
            return;
        }
    }
    if (!in.read_8(m_crop_x, m_crop_y)) return;
    if (!in.read_8(m_crop_width, m_crop_height)) return;
    // The products and sums are 64-bit: 65536 x 65536 would wrap to 0 in 32 bits and pass as an
    // empty mask.
    const bool fits = std::uint64_t(m_crop_width) * m_crop_height == count && m_crop_x >= 0 && m_crop_y >= 0 &&
                      std::uint64_t(m_crop_x) + m_crop_width <= m_full_width &&
                      std::uint64_t(m_crop_y) + m_crop_height <= m_full_height;
    // A mismatch fails the stream, so the caller learns of it through the stream's state; the
    // fields keep the values read.
    if (!fits) {
        const TextualErrorInfo cause("Mask bytes do not fill a crop rectangle inside the image");
        in.setstate(io::Stream::failbit, &cause);
    }
}

}  // namespace tovik::game::core

/*
 * Builds the mask cache and the scale file from their recipes, checking both against the art
 * already painted. make_masks crops a painted layer's coverage to its bounds, turns it into bytes
 * and passes it through a memory stream into a MaskData, which is then written to the cache.
 * make_scalings checks the factors and hands them to the core's own writer. Both collect their
 * entries first and open the output afterwards, so a rejected recipe leaves an existing file
 * untouched.
 */
#include "tools/make_game_data/masks.h"

#include <boost/make_shared.hpp>
#include <cmath>

#include "Core/mask_data.h"
#include "Core/scalings.h"
#include "tovik/boost_io.h"
#include "tovik/file_stream.h"
#include "tovik/stream_buf.h"

namespace game_data {

namespace core = tovik::game::core;

std::vector<std::string> make_masks(const std::string& recipe, const std::string& out_path, const ArtOutput& art,
                                    float visible_alpha) {
    const Element top = read_source(recipe);
    if (top.name != "masks") top.fail("the mask recipe's top element is <masks>");
    // Ordered by name, so the cache and the returned names do not depend on the order of the
    // recipe.
    std::map<std::string, boost::shared_ptr<core::MaskData>> masks;
    for (const Element& e : top.children) {
        if (e.name != "mask") e.fail("unknown element");
        e.allow({"name", "background", "layer", "position", "image_position"});
        const std::string name = e.text("name");
        const std::string background = e.text("background");
        auto painted = art.painted.find(background + "/" + e.text("layer"));
        if (painted == art.painted.end()) e.fail("the art recipe paints no layer " + e.text("layer") + " on " + background);
        const Mask& cover = painted->second;
        float px = 0, py = 0, ix = 0, iy = 0;
        e.pair("position", px, py);
        e.pair("image_position", ix, iy);
        // The threshold is half a byte step, the point where rounding starts to give 1: coverage
        // 0.0019 becomes byte 0, 0.002 becomes 1.
        const Box box = bounds(cover, 0.5f / 255.0f);
        if (box.empty()) e.fail("the layer is empty");
        std::vector<std::uint8_t> bytes;
        for (int y = box.y0; y < box.y1; ++y)
            for (int x = box.x0; x < box.x1; ++x)
                bytes.push_back(std::uint8_t(std::lround(std::clamp(cover.at(x, y), 0.0f, 1.0f) * 255.0f)));
        // The object is hit where it stands.
        const int jx = int(px - ix) - box.x0, jy = int(py - iy) - box.y0;
        if (jx < 0 || jy < 0 || jx >= box.width() || jy >= box.height() ||
            float(bytes[std::size_t(jy) * box.width() + jx]) < visible_alpha)
            e.fail("the position lies on an invisible pixel of the cut-out");

        // The mask's stream form, read back by the mask itself; cropped
        // already, so writing it keeps these bytes.
        tovik::io::MemBuf buffer;
        {
            tovik::io::OStream fields(&buffer);
            // The order and width of these fields must match what MaskData::read takes in; the
            // size comparison after reading back catches a mismatch in the pixel data.
            fields.write_byte(std::uint8_t{0});
            fields.write_string(name);
            fields.write_8(px, py);
            fields.write_string(background);
            fields.write_8(ix, iy);
            fields.write_8(std::uint32_t(cover.width), std::uint32_t(cover.height));
            fields.write_count(bytes.size());
            fields.write_bytes(bytes.data(), bytes.size());
            fields.write_8(std::int32_t(box.x0), std::int32_t(box.y0));
            fields.write_8(std::uint32_t(box.width()), std::uint32_t(box.height()));
        }
        tovik::io::IStream in(&buffer);
        auto mask = boost::make_shared<core::MaskData>();
        mask->read(in);
        if (!in.good() || mask->mask().size() != bytes.size()) e.fail("the mask does not read back");
        if (!masks.emplace(name, mask).second) e.fail("a second mask " + name);
    }

    // The cache: a version byte, then the masks by name.
    tovik::io::OFStream out;
    tovik::io::open_creating_directories(out, out_path);
    if (!out.is_open()) throw std::runtime_error("cannot write " + out_path);
    out.write_byte(std::uint8_t{0});
    out.write_count(masks.size());
    std::vector<std::string> names;
    for (const auto& [name, mask] : masks) {
        out.write_string(name);
        tovik::io::write_shared(out, mask);
        names.push_back(name);
    }
    out.close();
    if (out.fail()) throw std::runtime_error("cannot write " + out_path);
    return names;
}

// Accepts one factor per presentation, and just for pictures the art step has made.
std::map<std::string, float> make_scalings(const std::string& recipe, const std::string& out_path,
                                           const ArtOutput& art) {
    const Element top = read_source(recipe);
    if (top.name != "scalings") top.fail("the scale recipe's top element is <scalings>");
    core::Scalings scalings;
    for (const Element& e : top.children) {
        if (e.name != "scale") e.fail("unknown element");
        e.allow({"presentation", "factor"});
        const std::string name = e.text("presentation");
        if (!art.pictures.count(name)) e.fail("no picture " + name);
        const float factor = e.number("factor");
        // Written as a negation so that NaN is rejected along with zero and negative factors.
        if (!(factor > 0)) e.fail("the factor is not positive");
        if (!scalings.emplace(name, factor).second) e.fail("a second factor for " + name);
    }
    core::write_scalings_file(out_path, scalings);
    return scalings;
}

}  // namespace game_data

/*
 * Turns the recipe's elements, taken in their order, into picture files and into tables that later
 * steps read. make_art hands the picture elements to the makers; a maker has its layers parsed by
 * read_layer, coverage turns each into a mask over a small patch, and lay paints or cuts that
 * patch on a canvas, which is then written out. Carried from one element to the next are the
 * palette, the finished bases that later pictures may copy, and the output tables that refuse a
 * repeated name. Random draws come from one crt_rand sequence, so the code that draws seeds it
 * first.
 */
#include "tools/make_game_data/art.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "framework/foundation/image_lib.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/sys_font.h"
#include "platform/crt_rand.h"
#include "tools/make_game_data/coin.h"

namespace game_data {

namespace {

constexpr float pi = 3.14159265358979f;

// Symbol glyphs of DejaVu Sans drawn through the framework's system font
// (FreeType) into a memory image, kept as coverage masks at one large size.
class Glyphs {
public:
    // A mask is made on the first request and served from the cache afterwards. A std::map does
    // not move its nodes, so references handed out earlier stay valid while more glyphs are added.
    // The font is opened at the first miss, so a recipe without glyphs never asks for it.
    const Mask& get(std::uint32_t code, const Element& where) {
        auto it = m_cache.find(code);
        if (it != m_cache.end()) return it->second;
        if (!m_font) m_font = std::make_unique<Kiln::SysFont>("DejaVu Sans", 96);  // 128 pixels high
        const int h = m_font->height();
        Kiln::MemoryImage image(nullptr);
        // Three font heights by two leave room for signs that overhang their cell. With a height
        // of 128 the image is 384 by 256 and the text starts at x = 64.
        image.allocate(h * 3, h * 2);
        std::fill_n(image.pixels(), image.pixel_count(), 0u);
        image.bits_changed();
        Kiln::Graphics g(&image);
        m_font->draw_string(g, h / 2, m_font->ascent() + h / 4, std::wstring(1, wchar_t(code)),
                            Kiln::Color(255, 255, 255), g.clip);
        Mask m(image.width, image.height);
        const std::uint32_t* p = image.pixels();
        // White text on cleared pixels makes the alpha byte alone the coverage: 0x80 becomes 128 /
        // 255, about 0.5.
        for (std::size_t i = 0; i < m.a.size(); ++i) m.a[i] = float(p[i] >> 24) / 255.0f;
        const Box b = bounds(m, 0.0f);
        // No ink at all counts as a missing glyph, so a blank character such as a space is refused
        // too.
        if (b.empty()) where.fail("DejaVu Sans has no glyph U+" + hex(code));
        // The crop keeps one empty pixel on every side, so that samples near the glyph's edge fade
        // towards nothing. A bounding box of 70 by 90 gives a mask of 72 by 92.
        Mask cropped(b.width() + 2, b.height() + 2);
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) cropped(x + 1, y + 1) = m.at(b.x0 + x, b.y0 + y);
        return m_cache.emplace(code, std::move(cropped)).first->second;
    }

    static std::string hex(std::uint32_t code) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04X", code);
        return buf;
    }

private:
    std::unique_ptr<Kiln::SysFont> m_font;
    std::map<std::uint32_t, Mask> m_cache;
};

Glyphs& glyphs() {
    // Built at the first call and kept until the program ends, which lets coverage hold a
    // reference into the cache while it samples.
    static Glyphs g;
    return g;
}

// One shape or glyph laid on a canvas.
struct Layer {
    // Borrowed for error messages, not owned: the recipe element must outlive the layer.
    const Element* source = nullptr;
    std::string kind;  // glyph, rect, round, ellipse, ring, key, triangle
    enum Shape { glyph, rect, round, ellipse, ring, key, triangle } shape = glyph;
    std::uint32_t code = 0;
    // The centre and the full size in canvas pixels. The centre may lie off the canvas; coverage
    // clips the rest.
    float cx = 0, cy = 0, w = 0, h = 0;
    float angle = 0;  // radians
    // The corner radius of a round, or the thickness of a ring's band; the other shapes ignore it.
    float radius = 0;
    bool mirror = false;
    Rgb fill, shade;
    float opacity = 1;
    std::string mode;  // paint, cut
    float outline = 0;
    Rgb outline_colour;
    std::string id;
};

// Whether the point (x, y), relative to the shape's centre and unrotated,
// lies inside the shape.
bool inside(const Layer& l, float x, float y) {
    const float hw = l.w * 0.5f, hh = l.h * 0.5f;
    if (l.shape == Layer::rect) return std::fabs(x) <= hw && std::fabs(y) <= hh;
    if (l.shape == Layer::round) {
        // The radius is held to half the shorter side, so the corners cannot overlap. For a 20 by
        // 10 shape with radius 8, r is 5; the point (9, 4) lies 4 and 4 beyond the inner
        // rectangle, and 32 > 25 puts it outside.
        const float r = std::min({l.radius, hw, hh});
        const float dx = std::max(std::fabs(x) - (hw - r), 0.0f);
        const float dy = std::max(std::fabs(y) - (hh - r), 0.0f);
        return std::fabs(x) <= hw && std::fabs(y) <= hh && dx * dx + dy * dy <= r * r;
    }
    if (l.shape == Layer::ellipse || l.shape == Layer::ring) {
        const float e = (x * x) / (hw * hw) + (y * y) / (hh * hh);
        if (e > 1.0f) return false;
        if (l.shape == Layer::ellipse) return true;
        // The hole is an ellipse whose half axes are shorter by the band's thickness: 20 with a
        // band of 5 leaves 15. The floor of 0.5 keeps the division below from meeting zero or a
        // negative axis when the band is thicker than the shape.
        const float iw = std::max(hw - l.radius, 0.5f), ih = std::max(hh - l.radius, 0.5f);
        return (x * x) / (iw * iw) + (y * y) / (ih * ih) > 1.0f;
    }
    if (l.shape == Layer::triangle) {  // apex at the top
        if (y < -hh || y > hh) return false;
        // The half width grows linearly from 0 at the apex to hw at the base, so halfway down it
        // is hw / 2.
        const float half = hw * (y + hh) / (2 * hh);
        return std::fabs(x) <= half;
    }
    if (l.shape == Layer::key) {  // bow on the left, bit on the right below the shaft
        // For a key of 100 by 40, r is min(20, 22) = 20 and the bow's centre is at x = -30. The
        // bow is a ring from r / 2 to r, and the shaft starts at x = -14, inside that ring, so the
        // two join without a gap.
        const float r = std::min(hh, l.w * 0.22f);
        const float bx = -hw + r;
        const float d2 = (x - bx) * (x - bx) + y * y;
        if (d2 <= r * r && d2 >= (r * 0.5f) * (r * 0.5f)) return true;
        const float t = std::max(l.h * 0.09f, 1.5f);
        if (x >= bx + r * 0.8f && x <= hw && std::fabs(y) <= t) return true;
        const float tooth = l.w * 0.09f;
        // Two teeth, one tooth's width apart: for a width of 100 they span 41 to 50 and 23 to 32.
        for (float tx : {hw - tooth, hw - 3.0f * tooth})
            if (x >= tx && x <= tx + tooth && y >= 0 && y <= hh * 0.75f) return true;
        return false;
    }
    // Glyphs end here as not inside; coverage samples their masks instead and never asks this
    // function about them.
    return false;
}

// The layer's coverage over the part of a width x height canvas it can
// reach (grown by `pad` on every side); the mask's pixel (0, 0) is the
// canvas pixel (box.x0, box.y0).
struct Patch {
    Box box;
    Mask mask;
};

// Works backwards from the canvas: every sample point is taken relative to the layer's centre,
// turned back by the angle and tested in the shape's own upright frame. Rotation therefore leaves
// no holes, and the shape tests need not know about it.
Patch coverage(const Layer& l, int width, int height, int pad) {
    const float ca = std::cos(l.angle), sa = std::sin(l.angle);
    // Half the diagonal bounds the shape at every angle, so the box need not depend on the
    // rotation. A 30 by 40 layer with a pad of 2 reaches 25 + 2 + 2 = 29 pixels from its centre.
    const float reach = std::sqrt(l.w * l.w + l.h * l.h) * 0.5f + 2.0f + float(pad);
    Patch p;
    p.box.x0 = std::max(0, int(std::floor(l.cx - reach)));
    p.box.x1 = std::min(width, int(std::ceil(l.cx + reach)));
    p.box.y0 = std::max(0, int(std::floor(l.cy - reach)));
    p.box.y1 = std::min(height, int(std::ceil(l.cy + reach)));
    // A layer wholly off the canvas still gets a one-pixel patch, so the callers can run their
    // loops without a special case.
    if (p.box.empty()) p.box = Box{0, 0, 1, 1};
    p.mask = Mask(p.box.width(), p.box.height());
    Mask& m = p.mask;
    if (l.shape == Layer::glyph) {
        const Mask& g = glyphs().get(l.code, *l.source);
        // The smaller ratio fits the whole glyph into the layer without distorting it: a 100 by 50
        // mask in a 50 by 50 layer is scaled by 0.5 and leaves space above and below.
        const float scale = std::min(l.w / float(g.width), l.h / float(g.height));
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x) {
                float acc = 0;
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i) {
                        // Four samples per pixel, a quarter in from its edges: pixel 10 is read at
                        // 10.25 and 10.75.
                        const float px = float(p.box.x0 + x) + 0.25f + 0.5f * float(i) - l.cx;
                        const float py = float(p.box.y0 + y) + 0.25f + 0.5f * float(j) - l.cy;
                        // The inverse rotation, then the division by scale to get mask pixels.
                        // Mirroring comes after it, so the glyph is flipped in its own frame and
                        // the flip does not reverse the angle. The y axis points down, so positive
                        // angles turn clockwise.
                        float rx = (px * ca + py * sa) / scale;
                        const float ry = (-px * sa + py * ca) / scale;
                        if (l.mirror) rx = -rx;
                        acc += g.sample(rx + float(g.width) * 0.5f, ry + float(g.height) * 0.5f);
                    }
                m(x, y) = acc * 0.25f;
            }
        return p;
    }
    // Shapes have hard edges, so smoothness comes from counting 16 points per pixel: 8 hits give a
    // coverage of 0.5.
    constexpr int n = 4;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            int hits = 0;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const float px = float(p.box.x0 + x) + (float(i) + 0.5f) / n - l.cx;
                    const float py = float(p.box.y0 + y) + (float(j) + 0.5f) / n - l.cy;
                    float rx = px * ca + py * sa;
                    const float ry = -px * sa + py * ca;
                    if (l.mirror) rx = -rx;
                    hits += inside(l, rx, ry) ? 1 : 0;
                }
            m(x, y) = float(hits) / float(n * n);
        }
    return p;
}

std::uint32_t parse_code(const Element& e) {
    const std::string t = e.text("code");
    char* end = nullptr;
    const unsigned long v = std::strtoul(t.c_str(), &end, 16);
    // The whole text must be consumed as hexadecimal, and the value must fit 16 bits: "2605"
    // passes, while "1F600" and "26x" fail.
    if (t.empty() || *end != '\0' || v == 0 || v > 0xFFFF) e.fail("\"code\" is not a hexadecimal character: " + t);
    return std::uint32_t(v);
}

Layer read_layer(const Element& e, const Palette& palette, int canvas_w, int canvas_h) {
    e.allow({"code", "x", "y", "w", "h", "size", "angle", "radius", "mirror", "fill", "shade", "opacity", "mode",
             "outline", "outline_colour", "id"});
    Layer l;
    l.source = &e;
    l.kind = e.name;
    static const std::map<std::string, Layer::Shape> shapes = {
        {"glyph", Layer::glyph}, {"rect", Layer::rect},   {"round", Layer::round},      {"ellipse", Layer::ellipse},
        {"ring", Layer::ring},   {"key", Layer::key},     {"triangle", Layer::triangle}};
    auto shape = shapes.find(l.kind);
    if (shape == shapes.end()) e.fail("unknown layer kind");
    l.shape = shape->second;
    if (l.shape == Layer::glyph) l.code = parse_code(e);
    l.cx = e.number("x", float(canvas_w) * 0.5f);
    l.cy = e.number("y", float(canvas_h) * 0.5f);
    // "size" is the fallback for whichever of w and h is absent, and the canvas size is the
    // fallback for both: size 40 with h 60 gives 40 by 60.
    const float size = e.number("size", 0.0f);
    l.w = e.number("w", size > 0 ? size : float(canvas_w));
    l.h = e.number("h", size > 0 ? size : float(canvas_h));
    if (l.w <= 0 || l.h <= 0) e.fail("the layer has no size");
    // The recipe gives degrees; the rest of the code works in radians.
    l.angle = e.number("angle", 0.0f) * pi / 180.0f;
    l.radius = e.number("radius", std::min(l.w, l.h) * 0.15f);
    l.mirror = e.flag("mirror", false);
    l.fill = palette.colour(e, "fill", Rgb{1, 1, 1});
    // Without a shade of its own the layer takes one derived from its fill, so a tinted layer
    // still gets a gradient.
    l.shade = palette.colour(e, "shade", shade_of(l.fill, 0.62f));
    l.opacity = e.number("opacity", 1.0f);
    l.mode = e.text("mode", "paint");
    if (l.mode != "paint" && l.mode != "cut") e.fail("\"mode\" is paint or cut");
    l.outline = e.number("outline", 0.0f);
    l.outline_colour = palette.colour(e, "outline_colour", Rgb{0.12f, 0.08f, 0.05f});
    l.id = e.text("id", "");
    return l;
}

// Lays a layer on the canvas; gives its coverage (outline included) over
// the canvas when `want_mask` is set.
Mask lay(Canvas& c, const Layer& l, bool want_mask = false) {
    // The patch needs a margin as wide as the outline, or the dilated band would be cut off at the
    // patch's border.
    const int pad = int(std::ceil(l.outline)) + 2;
    const Patch p = coverage(l, c.width, c.height, pad);
    const int ox = p.box.x0, oy = p.box.y0;
    Mask result;
    // Copies patch coverage to its place in a canvas-sized mask. Opacity is not applied, so a
    // faint layer still reports its full shape.
    auto keep = [&](const Mask& m) {
        if (!want_mask) return;
        result = Mask(c.width, c.height);
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x) result(ox + x, oy + y) = m.at(x, y);
    };
    if (l.mode == "cut") {
        for (int y = 0; y < p.mask.height; ++y)
            for (int x = 0; x < p.mask.width; ++x) {
                // Scaling all four channels by the same factor fades the pixel towards
                // transparent: full coverage at opacity 0.25 keeps 0.75 of it. An outline has no
                // effect in this mode.
                const float k = 1.0f - std::min(p.mask.at(x, y) * l.opacity, 1.0f);
                float* px = c.at(ox + x, oy + y);
                for (int i = 0; i < 4; ++i) px[i] *= k;
            }
        keep(p.mask);
        return result;
    }
    if (l.outline > 0) {
        // The band goes down first and the fill covers its inner part, leaving only the rim
        // visible.
        const Mask band = dilate(p.mask, l.outline);
        paint_mask(c, band, l.outline_colour, l.outline_colour, l.opacity, ox, oy);
        keep(band);
    } else {
        keep(p.mask);
    }
    paint_mask(c, p.mask, l.fill, l.shade, l.opacity, ox, oy);
    return result;
}

void make_folder(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) throw std::runtime_error("cannot create the folder " + path + ": " + ec.message());
}

// A picture: layers, then a dark outline around all of them.
Canvas compose_picture(const Element& e, const Palette& palette, int w, int h) {
    Canvas c(w, h);
    for (const Element& child : e.children) lay(c, read_layer(child, palette, w, h));
    const float width = e.number("outline", 3.0f);
    if (width <= 0) return c;
    const Rgb ink = palette.colour(e, "outline_colour", Rgb{0.13f, 0.09f, 0.06f});
    // The outline is taken from the joint alpha of all layers, so inner borders between layers get
    // none, while holes made by cut layers get a rim. It needs a second canvas because the ink
    // must lie beneath the finished layers.
    Canvas out(w, h);
    Mask band = dilate(c.alpha(), width);
    paint_mask(out, band, ink, ink);
    out.draw(c, 0, 0);
    return out;
}

// One frame of an animation made by moving the whole picture.
Canvas motion_frame(const Element& e, const Canvas& base, const std::string& motion, int k, int frames) {
    // Dividing by frames, not frames - 1, keeps the last frame one step short of the first, so the
    // loop closes without a doubled frame. Every motion starts at k = 0 in the unmoved pose.
    const float t = float(k) / float(frames);
    const float w = float(base.width), h = float(base.height);
    const float s = std::sin(2 * pi * t);
    // With 8 frames each one turns a further 45 degrees about the centre.
    if (motion == "spin") return transform(base, base.width, base.height, w / 2, h / 2, 1, 2 * pi * t, w / 2, h / 2);
    if (motion == "swing")
        return transform(base, base.width, base.height, w / 2, h * 0.12f, 1, 0.32f * s, w / 2, h * 0.12f);
    // Only the target point moves: a picture 100 high rises 6 pixels at a quarter of the loop and
    // sinks 6 at three quarters.
    if (motion == "bob") return transform(base, base.width, base.height, w / 2, h / 2, 1, 0, w / 2, h / 2 - h * 0.06f * s);
    if (motion == "pulse") return transform(base, base.width, base.height, w / 2, h / 2, 1 + 0.08f * s, 0, w / 2, h / 2);
    // Whole multiples of the loop's period, three swings here and two scale beats in flicker, are
    // what keep the ends joined; a fractional count would make a jump.
    if (motion == "shake")
        return transform(base, base.width, base.height, w / 2, h * 0.9f, 1, 0.07f * std::sin(6 * pi * t), w / 2,
                         h * 0.9f);
    if (motion == "flicker")
        return transform(base, base.width, base.height, w / 2, h * 0.85f, 1 + 0.05f * std::sin(4 * pi * t),
                         0.08f * s, w / 2, h * 0.85f);
    // No value is returned after this call, so the function depends on fail not returning.
    e.fail("unknown motion \"" + motion + "\"");
}


using Bases = std::map<std::string, Canvas>;

void make_picture(const Element& e, const Palette& palette, const std::string& folder, ArtOutput& out,
                  Bases& bases) {
    e.allow({"file", "w", "h", "frames", "motion", "outline", "outline_colour", "representations", "copy", "scale"});
    const std::string file = e.text("file");
    // Glows and backgrounds register in the same table, so a name is unique across all three
    // kinds.
    if (out.pictures.count(file)) e.fail("a second picture " + file);
    const int w = e.integer("w"), h = e.integer("h");
    if (w < 8 || h < 8 || w > 1024 || h > 1024) e.fail("the picture size is out of range");
    const int frames = e.integer("frames", 1);
    if (frames < 1 || frames > 64) e.fail("\"frames\" is out of range");
    Canvas base;
    if (e.has("copy")) {
        // Another picture, scaled about its centre.
        auto it = bases.find(e.text("copy"));
        // Only pictures that were made earlier in the recipe are found here; shadows, glows and
        // backgrounds are not kept as bases.
        if (it == bases.end()) e.fail("no earlier picture " + e.text("copy"));
        const Canvas& o = it->second;
        base = transform(o, w, h, float(o.width) / 2, float(o.height) / 2, e.number("scale", 1.0f), 0, float(w) / 2,
                         float(h) / 2);
    } else {
        base = compose_picture(e, palette, w, h);
    }
    // Kept before any motion is applied, so a copy of an animated picture starts from its resting
    // pose.
    bases[file] = base;

    PictureInfo info;
    info.width = w;
    info.height = h;
    info.frames = frames;
    if (frames == 1) {
        write_canvas(folder + "/" + file, base);
        info.first_frame = base.argb();
    } else {
        const std::string motion = e.text("motion");
        // Frames are stacked downwards, frame k starting at row k * h: four frames of 64 rows make
        // a strip 256 high.
        Canvas strip(w, h * frames);
        for (int k = 0; k < frames; ++k) {
            Canvas f = motion_frame(e, base, motion, k, frames);
            if (k == 0) info.first_frame = f.argb();
            strip.draw(f, 0, k * h);
        }
        write_canvas(folder + "/" + file, strip);
        write_strip_animation(folder + "/" + file, w, h, frames);
    }
    if (e.flag("representations", frames == 1)) {
        write_canvas(folder + "/Representations/Icons/" + file, fit(base, 64, 64, 3));
        // A part: the upper-left piece of the picture, as a torn fragment.
        const Box b = bounds(base.alpha(), 0.02f);
        // Three fifths of the inked bounds, at least one pixel each way: bounds of 50 by 40 give a
        // piece of 30 by 24.
        Box piece{b.x0, b.y0, b.x0 + std::max(1, b.width() * 3 / 5), b.y0 + std::max(1, b.height() * 3 / 5)};
        Canvas part = crop(base, piece);
        // A ragged edge along the cut.
        for (int y = 0; y < part.height; ++y)
            for (int x = 0; x < part.width; ++x) {
                // The distance is 0 at the lower-right corner and grows to the left and upwards,
                // while the wave runs between 0.5 and 5.5. The corner pixel is thus cleared, and
                // ten rows above it on the right edge the distance is already 6, so that pixel
                // stays.
                const float edge = float(part.width - 1 - x) + float(part.height - 1 - y) * 0.6f;
                const float wave = 3.0f + 2.5f * std::sin(float(x + y) * 0.7f);
                if (edge < wave)
                    for (int k = 0; k < 4; ++k) part.at(x, y)[k] = 0.0f;
            }
        write_canvas(folder + "/Representations/Parts/" + file, fit(part, 64, 64, 3));
    }
    out.pictures[file] = std::move(info);
}

// A soft ellipse: the shadows (dark, in shadows/) and the glows of lights
// (coloured, beside the pictures).
void make_shadow(const Element& e, const Palette& palette, const std::string& folder, ArtOutput& out) {
    e.allow({"file", "w", "h", "opacity", "colour"});
    const bool glow = e.name == "glow";
    const std::string file = e.text("file");
    const int w = e.integer("w"), h = e.integer("h");
    if (w < 4 || h < 4 || w > 1024 || h > 1024) e.fail("the shadow size is out of range");
    const float opacity = e.number("opacity", 0.55f);
    const Rgb colour = palette.colour(e, "colour", Rgb{0.05f, 0.04f, 0.03f});
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float dx = (float(x) + 0.5f - float(w) * 0.5f) / (float(w) * 0.5f);
            const float dy = (float(y) + 0.5f - float(h) * 0.5f) / (float(h) * 0.5f);
            const float d = dx * dx + dy * dy;
            // d is the squared distance, 1 at the rim. The test also keeps pow from a negative
            // base, which would give NaN. Halfway out along an axis d is 0.25, so the default
            // opacity of 0.55 falls to about 0.35 for a shadow and 0.29 for a glow, whose steeper
            // power gathers it at the centre.
            if (d < 1.0f) c.blend(x, y, colour, opacity * std::pow(1.0f - d, glow ? 2.2f : 1.6f));
        }
    write_canvas(folder + (glow ? "/" : "/shadows/") + file, c);
    PictureInfo info;
    info.width = w;
    info.height = h;
    info.first_frame = c.argb();
    // Shadows have a table of their own, so a shadow may share its file name with a picture.
    auto& table = glow ? out.pictures : out.shadows;
    if (table.count(file)) e.fail("a second picture " + file);
    table[file] = std::move(info);
}

// Seeded scatter: many small copies of one layer over an area.
void scatter(Canvas& c, const Element& e, const Palette& palette) {
    e.allow({"count", "seed", "area", "size", "aspect", "spread", "angle", "fill", "shade", "opacity", "code", "kind",
             "outline", "outline_colour"});
    const int count = e.integer("count");
    if (count < 0 || count > 5000) e.fail("\"count\" is out of range");
    float ax = 0, ay = 0, aw = 0, ah = 0;
    {
        const std::string area = e.text("area");
        if (std::sscanf(area.c_str(), "%f;%f;%f;%f", &ax, &ay, &aw, &ah) != 4) e.fail("\"area\" is x;y;w;h");
    }
    const float size = e.number("size");
    const float spread = e.number("spread", 0.4f);
    const float aspect = e.number("aspect", 1.0f);
    const float max_angle = e.number("angle", 0.0f);
    // Seeded once before the loop; the copies then depend on the number and order of the draws
    // below. Adding or reordering one changes every scatter in the game's backgrounds.
    platform::crt_srand(std::uint32_t(e.integer("seed")));
    // read_layer gets a cleaned copy of the element: the kind becomes its name, and only
    // attributes that mean the same for a layer are passed on. "size" and "angle" are left out
    // because here they set a range, not one layer's value.
    Element proto = e;
    proto.name = e.text("kind", "ellipse");
    proto.attributes.clear();
    for (const char* key : {"fill", "shade", "opacity", "code", "outline", "outline_colour"})
        if (e.has(key)) proto.attributes[key] = e.text(key);
    for (int i = 0; i < count; ++i) {
        Layer l = read_layer(proto, palette, c.width, c.height);
        const float rx = float(platform::crt_rand()) / 32767.0f, ry = float(platform::crt_rand()) / 32767.0f;
        const float rs = float(platform::crt_rand()) / 32767.0f, ra = float(platform::crt_rand()) / 32767.0f;
        const float ro = float(platform::crt_rand()) / 32767.0f;
        l.cx = ax + rx * aw;
        l.cy = ay + ry * ah;
        // With size 20 and spread 0.4 the widths run from 12 to 28.
        l.w = size * (1.0f - spread + 2.0f * spread * rs);
        l.h = l.w * aspect;
        l.angle = (ra * 2.0f - 1.0f) * max_angle * pi / 180.0f;
        // Each copy keeps between 55 and 100 percent of the recipe's opacity.
        l.opacity *= 0.55f + 0.45f * ro;
        lay(c, l);
    }
}

void make_background(const Element& e, const Palette& palette, const std::string& folder, ArtOutput& out) {
    e.allow({"file", "w", "h", "top", "bottom", "noise", "seed", "vignette"});
    const std::string file = e.text("file");
    if (out.pictures.count(file)) e.fail("a second picture " + file);
    const int w = e.integer("w"), h = e.integer("h");
    // The lower limit also keeps h - 1 above zero for the gradient below.
    if (w < 64 || h < 64 || w > 2048 || h > 2048) e.fail("the background size is out of range");
    Canvas c(w, h);
    const Rgb top = palette.colour(e, "top"), bottom = palette.colour(e, "bottom");
    for (int y = 0; y < h; ++y) {
        const Rgb row = mix(top, bottom, float(y) / float(h - 1));
        for (int x = 0; x < w; ++x) c.blend(x, y, row, 1.0f);
    }
    for (const Element& child : e.children) {
        if (child.name == "scatter") {
            scatter(c, child, palette);
            continue;
        }
        const Layer l = read_layer(child, palette, w, h);
        // Layers with an id leave their mask for later steps. It holds this layer's coverage
        // alone; what later layers paint over it is not subtracted.
        Mask m = lay(c, l, !l.id.empty());
        if (!l.id.empty()) {
            if (out.painted.count(file + "/" + l.id)) child.fail("a second layer " + l.id);
            out.painted[file + "/" + l.id] = std::move(m);
        }
    }
    // Vignette and seeded grain.
    const float vignette = e.number("vignette", 0.35f);
    const float noise = e.number("noise", 0.03f);
    // Seeding again makes the grain independent of how many numbers the scatters above have drawn.
    platform::crt_srand(std::uint32_t(e.integer("seed")));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float dx = (float(x) - float(w) * 0.5f) / (float(w) * 0.5f);
            const float dy = (float(y) - float(h) * 0.5f) / (float(h) * 0.5f);
            // In a corner the squares sum to 2, so the default vignette darkens to 0.65; in the
            // middle of an edge it gives 0.825.
            const float dark = 1.0f - vignette * std::min(1.0f, 0.5f * (dx * dx + dy * dy));
            // One draw serves all three colour channels, so the grain changes brightness and not
            // hue. Alpha is left alone.
            const float grain = (float(platform::crt_rand()) / 32767.0f - 0.5f) * 2.0f * noise;
            float* p = c.at(x, y);
            for (int k = 0; k < 3; ++k) p[k] = std::clamp(p[k] * dark + grain, 0.0f, 1.0f);
        }
    write_canvas(folder + "/" + file, c);
    PictureInfo info;
    info.width = w;
    info.height = h;
    info.background = true;
    info.first_frame = c.argb();
    out.pictures[file] = std::move(info);
}

}  // namespace

void write_canvas(const std::string& path, const Canvas& c) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_picture(path, c.width, c.height, c.argb());
}

void write_sound(const std::string& file, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // A file that could not be opened also ends here, since the stream is then already in a failed
    // state.
    if (!out) throw std::runtime_error("cannot write " + file);
}

// argb must hold width * height pixels, row by row; the size is not checked here.
void write_picture(const std::string& path, int width, int height, const std::vector<std::uint32_t>& argb) {
    ImageLib::Image image;
    image.width = width;
    image.height = height;
    image.pixels = std::make_unique<std::uint32_t[]>(argb.size());
    std::copy(argb.begin(), argb.end(), image.pixels.get());
    // The match is exact and case-sensitive: ".JPG" and ".jpeg" names get PNG data.
    const bool jpeg = path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0;
    const bool ok = jpeg ? ImageLib::write_jpeg_image(path, image) : ImageLib::write_png_image(path, image);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

ArtOutput make_art(const std::string& recipe_path, const std::string& images_folder) {
    const Element recipe = read_source(recipe_path);
    if (recipe.name != "art") recipe.fail("the art recipe's top element is <art>");
    make_folder(images_folder + "/shadows");
    make_folder(images_folder + "/Representations/Icons");
    make_folder(images_folder + "/Representations/Parts");
    Palette palette;
    ArtOutput out;
    Bases bases;
    // One pass in document order, so a colour must stand before the elements that use it and a
    // picture before its copies.
    for (const Element& e : recipe.children) {
        if (e.name == "colour") palette.add(e);
        else if (e.name == "picture") make_picture(e, palette, images_folder, out, bases);
        else if (e.name == "shadow" || e.name == "glow") make_shadow(e, palette, images_folder, out);
        else if (e.name == "background") make_background(e, palette, images_folder, out);
        else e.fail("unknown element");
    }
    return out;
}

}  // namespace game_data

#include "gui/hud/brush_effect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/graphics/memory_image.h"
#include "tovik/exception.h"
#include "tovik/file_stream.h"
#include "tovik/movement.h"
#include "tovik/profiler.h"

namespace tovik::game::gui {

namespace {

// Float to int, fractions dropped toward zero; NaN gives 0 and values
// beyond the int range stop at its ends.
int trunc_to_int(float v) {
    if (!(v == v)) return 0;
    constexpr float low = -2147483520.0f;
    constexpr float high = 2147483520.0f;
    return static_cast<int>(std::clamp(v, low, high));
}

math::Point2<int> trunc_point(const math::Vector2<float>& v) { return {trunc_to_int(v.x), trunc_to_int(v.y)}; }

std::uint32_t alpha_of(std::uint32_t pixel) { return pixel >> 24; }
std::uint32_t with_alpha(std::uint32_t pixel, std::uint32_t alpha) { return (pixel & 0x00FFFFFFu) | (alpha << 24); }

}  // namespace

struct BrushEffect::Impl_ {
    std::shared_ptr<Kiln::MemoryImage> image_orig;
    std::shared_ptr<Kiln::MemoryImage> image_curr;
    g::InterpolatorsManager interpolators;
    g::Movement path;
    Mode mode = reveal;
    State state = idle;
    float record_time = 0.0f;
    float duration = 0.0f;
    math::Point2<float> last_point;
    BrushParams brush;

    bool images_ok() const { return expect(image_orig && image_curr, "m->image_orig && m->image_curr"); }
};

BrushEffect::BrushEffect() : m(std::make_unique<Impl_>()) {}
BrushEffect::~BrushEffect() = default;

void BrushEffect::set_image(const std::shared_ptr<Kiln::MemoryImage>& image) {
    m->image_orig = image;
    m->image_curr = image ? std::make_shared<Kiln::MemoryImage>(*image) : nullptr;
}

const std::shared_ptr<Kiln::MemoryImage>& BrushEffect::image() const { return m->image_curr; }

float BrushEffect::brush_alpha(const BrushParams& brush, float d) {
    const float r = brush.size * 0.5f;
    if (d > r) return 0.0f;
    const float inner = r - brush.smooth_len;
    if (d <= inner) return brush.alpha_max;
    const float t = (d - inner) / brush.smooth_len;
    return brush.alpha_max * (1.0f - t * t);
}

void BrushEffect::paint_segment(const math::Point2<int>& p, const math::Point2<int>& q) {
    Kiln::MemoryImage* curr = m->image_curr.get();
    Kiln::MemoryImage* orig = m->image_orig.get();
    if (!curr) return;
    if (m->mode == reveal) {
        if (!orig) return;
        if (!expect(curr->get_width() == orig->get_width() && curr->get_height() == orig->get_height(),
                    "image_curr.GetWidth() == image_orig.GetWidth() && image_curr.GetHeight() == "
                    "image_orig.GetHeight()"))
            return;
    }
    const double r = double(m->brush.size) * 0.5;
    if (!(r >= 0.0)) return;
    const int w = curr->get_width();
    const int h = curr->get_height();
    std::uint32_t* pixels = curr->pixels();
    const std::uint32_t* source = m->mode == reveal ? orig->pixels() : nullptr;
    if (!pixels || w <= 0 || h <= 0 || (m->mode == reveal && !source)) return;

    // The band of rows and columns the brush can reach, inside the image.
    const double x0 = std::max(0.0, std::floor(double(std::min(p.x, q.x)) - r));
    const double x1 = std::min(double(w - 1), std::ceil(double(std::max(p.x, q.x)) + r));
    const double y0 = std::max(0.0, std::floor(double(std::min(p.y, q.y)) - r));
    const double y1 = std::min(double(h - 1), std::ceil(double(std::max(p.y, q.y)) + r));
    if (x0 > x1 || y0 > y1) return;

    const double dx = double(q.x) - double(p.x);
    const double dy = double(q.y) - double(p.y);
    const double len2 = dx * dx + dy * dy;
    bool reported = false;
    for (int y = int(y0); y <= int(y1); ++y) {
        std::uint32_t* row = pixels + std::size_t(y) * std::size_t(w);
        const std::uint32_t* source_row = source ? source + std::size_t(y) * std::size_t(w) : nullptr;
        for (int x = int(x0); x <= int(x1); ++x) {
            const double px = double(x) - double(p.x);
            const double py = double(y) - double(p.y);
            double d2;
            const double t = len2 > 0.0 ? (px * dx + py * dy) / len2 : 0.0;
            if (t <= 0.0) {
                d2 = px * px + py * py;
            } else if (t >= 1.0) {
                const double qx = double(x) - double(q.x), qy = double(y) - double(q.y);
                d2 = qx * qx + qy * qy;
            } else {
                const double cx = px - t * dx, cy = py - t * dy;
                d2 = cx * cx + cy * cy;
            }
            const double d = std::sqrt(d2);
            if (d > r) continue;
            const float a = brush_alpha(m->brush, float(d));
            if (!(a >= 0.0f && a < 256.0f)) {
                if (!reported) expect(false, "0 <= brush_alpha_ && brush_alpha_ <= 255");
                reported = true;
                continue;
            }
            std::uint32_t b = std::uint32_t(a);
            if (b == 0) continue;
            std::uint32_t& pixel = row[x];
            if (m->mode == reveal) {
                b = std::min(b, alpha_of(source_row[x]));
                if (alpha_of(pixel) < b) pixel = with_alpha(pixel, b);
            } else if (alpha_of(pixel) > 255 - b) {
                pixel = with_alpha(pixel, 255 - b);
            }
        }
    }
    curr->bits_changed();
}

namespace {

void fill_alpha(Kiln::MemoryImage& image, std::uint32_t alpha) {
    std::uint32_t* pixels = image.pixels();
    if (!pixels) return;
    for (std::size_t i = 0, n = image.pixel_count(); i < n; ++i) pixels[i] = with_alpha(pixels[i], alpha);
    image.bits_changed();
}

void copy_alpha(Kiln::MemoryImage& image, Kiln::MemoryImage& mask) {
    if (!expect(image.get_width() == mask.get_width(), "image.GetWidth() == mask.GetWidth()")) return;
    if (!expect(image.get_height() == mask.get_height(), "image.GetHeight() == mask.GetHeight()")) return;
    std::uint32_t* pixels = image.pixels();
    const std::uint32_t* source = mask.pixels();
    if (!pixels || !source) return;
    for (std::size_t i = 0, n = image.pixel_count(); i < n; ++i) pixels[i] = with_alpha(pixels[i], alpha_of(source[i]));
    image.bits_changed();
}

}  // namespace

void BrushEffect::start(Mode mode, float duration) {
    const bool ok = m->images_ok();
    m->mode = mode;
    m->state = playing;
    m->interpolators.set_movement(m->path);
    m->interpolators.restart();
    if (ok) {
        if (mode == reveal)
            fill_alpha(*m->image_curr, 0);
        else
            copy_alpha(*m->image_curr, *m->image_orig);
    }
    m->duration = duration;
}

void BrushEffect::update_play(float dt) {
    ProfileScope scope("BrushEffect::update_play()");
    if (m->state != playing) return;
    const float path_length = path_duration();
    float step;
    if (!(m->duration > 0.0f))
        step = path_length + 1.0f;  // no time to play in: the whole stroke at once
    else if (path_length > 0.0f)
        step = dt * (path_length / m->duration);
    else
        step = dt;  // a stroke of one moment ends with the first step
    const math::Point2<int> prev = trunc_point(m->interpolators.current_position());
    m->interpolators.update(step);
    const math::Point2<int> cur = trunc_point(m->interpolators.current_position());
    paint_segment(prev, cur);
}

void BrushEffect::start_record(const math::Point2<float>& point, const BrushParams& brush) {
    const bool ok = m->images_ok();
    m->brush = brush;
    m->mode = reveal;
    if (ok) fill_alpha(*m->image_curr, 0);
    m->state = recording;
    m->path = g::Movement();
    m->record_time = 0.0f;
    m->path.positions.push_back({0.0f, {point.x, point.y}});
    m->last_point = point;
}

void BrushEffect::record_point(float dt, const math::Point2<float>& point) {
    if (m->state != recording) return;
    m->record_time += dt;
    m->path.positions.push_back({m->record_time, {point.x, point.y}});
    paint_segment({trunc_to_int(m->last_point.x), trunc_to_int(m->last_point.y)},
                  {trunc_to_int(point.x), trunc_to_int(point.y)});
    m->last_point = point;
}

void BrushEffect::stop() { m->state = idle; }
BrushEffect::State BrushEffect::state() const { return m->state; }
BrushEffect::Mode BrushEffect::mode() const { return m->mode; }
bool BrushEffect::is_finished() const { return m->interpolators.finished(); }

math::Point2<float> BrushEffect::brush_position() const {
    if (m->interpolators.positions_empty()) return {0.0f, 0.0f};
    const auto& v = m->interpolators.current_position();
    return {v.x, v.y};
}

float BrushEffect::duration() const { return m->duration; }

float BrushEffect::path_duration() const {
    const auto range = m->path.time_range();
    const float d = range.second - range.first;
    return d > 0.0f ? d : 0.0f;
}

float BrushEffect::elapsed() const {
    const float length = path_duration();
    return length > 0.0f ? m->interpolators.time() * m->duration / length : 0.0f;
}

const BrushParams& BrushEffect::brush() const { return m->brush; }
void BrushEffect::set_brush(const BrushParams& brush) { m->brush = brush; }

std::vector<BrushEffect::Key> BrushEffect::path() const {
    std::vector<Key> keys;
    for (const auto& p : m->path.positions) keys.push_back({p.time, p.position.x, p.position.y});
    return keys;
}

void BrushEffect::save(const std::string& path) const {
    std::int32_t w = 0, h = 0;
    if (expect(bool(m->image_orig), "m->image_orig")) {
        w = m->image_orig->cell_width();
        h = m->image_orig->cell_height();
    }
    io::OFStream out(path);
    out.write_byte(std::uint8_t{0});
    out.write_int(w);
    out.write_int(h);
    out.write_byte(std::uint8_t{2});
    out.write_dword(m->brush.size);
    out.write_dword(m->brush.alpha_max);
    out.write_dword(m->brush.smooth_len);
    g::write_movement(out, m->path);
    out.close();
}

void BrushEffect::load(const std::string& path) {
    io::IFStream in(path);
    std::uint8_t version = 0;
    std::int32_t w = 0, h = 0;
    in.read_byte(version);
    in.read_int32(w);
    in.read_int32(h);
    BrushParams brush;
    std::uint8_t brush_version = 0;
    in.read_byte(brush_version);
    in.read_dword(brush.size);
    if (brush_version >= 1)
        in.read_dword(brush.alpha_max);
    else
        brush.alpha_max = 255.0f;
    if (brush_version >= 2)
        in.read_dword(brush.smooth_len);
    else
        brush.smooth_len = brush.size * 0.5f;
    g::Movement movement;
    g::read_movement(in, movement);
    m->brush = brush;
    m->path = std::move(movement);

    if (!expect(bool(m->image_orig), "m->image_orig")) return;
    const int cw = m->image_orig->cell_width();
    const int ch = m->image_orig->cell_height();
    if (w <= 0 || h <= 0 || (cw == w && ch == h)) return;
    const float sx = float(cw) / float(w);
    const float sy = float(ch) / float(h);
    const float k = std::max(sx, sy);
    m->brush.size *= k;
    m->brush.smooth_len *= k;
    for (auto& p : m->path.positions) {
        p.position.x *= sx;
        p.position.y *= sy;
    }
}

}  // namespace tovik::game::gui

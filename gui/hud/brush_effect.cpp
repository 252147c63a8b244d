/*
 * Paints a timed brush stroke into the alpha channel of an image copy, and records, replays, saves
 * and loads such strokes. An image is set first; the path then comes from start_record with
 * record_point, or from load, and start hands it to the interpolators that update_play moves
 * along. Recording and playback meet in paint_segment, which takes each pixel's distance to a
 * segment and asks brush_weight how strongly it is covered. The brush, path, mode and state are
 * shared through the Impl_ record, so a recorded stroke stays ready for start or save.
 */
#include "gui/hud/brush_effect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/graphics/memory_image.h"
#include "tovik/exception.h"
#include "tovik/file_stream.h"
#include "tovik/kiln/skin.h"
#include "tovik/xml_reader.h"
#include "tovik/movement.h"
#include "tovik/profiler.h"

namespace tovik::game::gui {

namespace {

// Float to int, fractions dropped toward zero; NaN gives 0 and values
// beyond the int range stop at its ends.
int trunc_to_int(float v) {
    if (!(v == v)) return 0;
    // The limits are the outermost floats that fit strictly inside the int range. The largest int
    // itself has no exact float: it rounds up to 2147483648, and converting that back to int would
    // be undefined.
    constexpr float low = -2147483520.0f;
    constexpr float high = 2147483520.0f;
    return static_cast<int>(std::clamp(v, low, high));
}

// Both ends of a played segment pass through the same truncation, so the end pixel of one step is
// the start pixel of the next and the stroke has no gaps.
math::Point2<int> trunc_point(const math::Vector2<float>& v) { return {trunc_to_int(v.x), trunc_to_int(v.y)}; }

std::uint32_t alpha_of(std::uint32_t pixel) { return pixel >> 24; }
// The alpha must already lie in 0..255, because the shift drops higher bits: 300 would come out as
// 44.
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
    // Seconds the playback should last, as opposed to the path's own length in recorded seconds;
    // update_play and elapsed convert between the two.
    float duration = 0.0f;
    // Where the next recorded segment begins. Only recording uses it; playback takes its previous
    // position from the interpolators.
    math::Point2<float> last_point;
    BrushParams brush;

    // A missing image is reported but does not stop the callers: start and start_record still
    // change the state and handle the path, and skip only the preparation of pixels.
    bool images_ok() const { return expect(image_orig && image_curr, "m->image_orig && m->image_curr"); }
};

BrushEffect::BrushEffect() : m(std::make_unique<Impl_>()) {}
BrushEffect::~BrushEffect() = default;

void BrushEffect::set_image(const std::shared_ptr<Kiln::MemoryImage>& image) {
    // The source is shared with the caller, while the strokes go into the copy, so start can take
    // the original alphas from the source again for an erase. The stroke and the state are left as
    // they were.
    m->image_orig = image;
    m->image_curr = image ? std::make_shared<Kiln::MemoryImage>(*image) : nullptr;
}

const std::shared_ptr<Kiln::MemoryImage>& BrushEffect::image() const { return m->image_curr; }

// --- the brush ----------------------------------------------------------------------

namespace {

bool finite(float v) { return std::isfinite(v); }

// What the readers accept from outside: finite values and a size up to the
// limit (a negative size is harmless: it makes an empty brush).
bool acceptable(const BrushParams& p) {
    return finite(p.size) && finite(p.alpha_max) && finite(p.smooth_len) && p.size <= BrushParams::max_size;
}

}  // namespace

bool BrushParams::in_range() const { return acceptable(*this) && size >= 0.0f; }

bool BrushParams::read_skin(const std::string& path) {
    kiln::Skin& skin = kiln::common_skin();
    if (!skin.value_exist(path, "size")) return false;
    BrushParams p;
    p.size = skin.real(path, "size");
    p.alpha_max = skin.real(path, "alpha_max", 255.0f);
    p.smooth_len = skin.real(path, "smooth_len", p.size * 0.5f);
    if (!acceptable(p)) return false;
    *this = p;
    return true;
}

bool BrushParams::load(const std::string& file_name, const std::string& path) {
    kiln::XmlReader reader;
    if (!reader.load(file_name)) return false;
    const std::string size_key = path + "/@size";
    if (!reader.exists(size_key)) return false;
    BrushParams p;
    p.size = reader.get_float(size_key, 0.0f);
    p.alpha_max = reader.get_float(path + "/@alpha_max", 255.0f);
    p.smooth_len = reader.get_float(path + "/@smooth_len", p.size * 0.5f);
    if (!acceptable(p)) return false;
    *this = p;
    return true;
}

void BrushParams::write(io::OStream& out) const {
    out.write_byte(version);
    out.write_dword(size);
    out.write_dword(alpha_max);
    out.write_dword(smooth_len);
}

bool BrushParams::read(io::IStream& in) {
    std::uint8_t v = 0;
    BrushParams p;
    if (!in.read_byte(v) || !in.read_dword(p.size)) return false;
    // The stored version decides how many fields follow, so the record takes 5 bytes in version 0,
    // 9 in version 1 and 13 from version 2 on. Fields have to be read in the order write puts them
    // out.
    if (v >= 1) {
        if (!in.read_dword(p.alpha_max)) return false;
    } else {
        p.alpha_max = 255.0f;
    }
    if (v >= 2) {
        if (!in.read_dword(p.smooth_len)) return false;
    } else {
        p.smooth_len = p.size * 0.5f;
    }
    if (!acceptable(p)) {
        const TextualErrorInfo info("brush parameters out of range");
        in.setstate(io::Stream::failbit, &info);
        return false;
    }
    *this = p;
    return true;
}

void BrushParams::scale(float k) {
    size *= k;
    smooth_len *= k;
}

float brush_weight(float d, const BrushParams& brush) {
    // With size 20 and smooth_len 4 the radius is 10 and the core ends at 6. At d = 8, x is 0.5
    // and the weight is 0.75 * 255 = 191.25. A rim of 0 never reaches the division, since every d
    // is then either beyond the radius or inside the core. A rim wider than the radius leaves no
    // core, so even the centre stays below alpha_max.
    const float r = brush.size * 0.5f;
    if (d > r) return 0.0f;
    const float inner = r - brush.smooth_len;
    if (d <= inner) return brush.alpha_max;
    const float x = (d - inner) / brush.smooth_len;
    return (1.0f - x * x) * brush.alpha_max;
}

BrushStampPtr make_brush_stamp(const BrushParams& brush) {
    auto stamp = std::make_shared<BrushStamp>();
    // The check comes before the conversion to int, which would be undefined for NaN, and it
    // bounds the work: the largest size, 1024, gives r = 513 and a square of 1027 by 1027 offsets.
    if (!brush.in_range()) return stamp;
    // The conversion drops the fraction and the added 1 makes up for it, so the square always
    // covers the radius: size 5 has radius 2.5, giving r = 3 and a side of 7.
    const int r = 1 - int(-0.5f * brush.size);
    const std::size_t side = std::size_t(2 * r + 1);
    stamp->reserve(side * side);
    for (int x = -r; x <= r; ++x) {
        for (int y = -r; y <= r; ++y) {
            const float d = std::sqrt(float(x * x + y * y));
            const float w = brush_weight(d, brush);
            if (!(w >= 1.0f)) continue;  // truncates to 0 (or is no number)
            stamp->push_back({{x, y}, int(std::min(w, 255.0f))});
        }
    }
    return stamp;
}

// --- the effect ---------------------------------------------------------------------

void BrushEffect::paint_segment(const math::Point2<int>& p, const math::Point2<int>& q) {
    Kiln::MemoryImage* curr = m->image_curr.get();
    Kiln::MemoryImage* orig = m->image_orig.get();
    if (!curr) return;
    if (m->mode == reveal) {
        if (!orig) return;
        // The source is read with the working copy's width and coordinates, so differing sizes
        // would pair the wrong pixels or run past the end of the source.
        if (!expect(curr->get_width() == orig->get_width() && curr->get_height() == orig->get_height(),
                    "image_curr.GetWidth() == image_orig.GetWidth() && image_curr.GetHeight() == "
                    "image_orig.GetHeight()"))
            return;
    }
    const double r = double(m->brush.size) * 0.5;
    // Written as a negated comparison so that a NaN size is turned away together with a negative
    // one.
    if (!(r >= 0.0)) return;
    const int w = curr->get_width();
    const int h = curr->get_height();
    std::uint32_t* pixels = curr->pixels();
    const std::uint32_t* source = m->mode == reveal ? orig->pixels() : nullptr;
    if (!pixels || w <= 0 || h <= 0 || (m->mode == reveal && !source)) return;

    // The band of rows and columns the brush can reach, inside the image.
    const double x0 = std::max(0.0, std::floor(double(std::min(p.x, q.x)) - r));
    // The bounds stay in double until they are cut to the image, so points near the ends of the
    // int range neither overflow here nor in the conversion to int at the loops.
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
            // t is the pixel's projection onto the segment, 0 at p and 1 at q; outside that range
            // the nearer end counts, which gives the stroke round ends. For p = (0, 0), q = (10,
            // 0) and the pixel (4, 3), t is 0.4 and the distance 3. When p equals q, t is set to 0
            // without dividing and a single round dot is painted.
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
            const float a = brush_weight(float(d), m->brush);
            // Keeps b within 0..255, so that 255 - b cannot wrap and with_alpha gets a single
            // byte; NaN fails the test too. Such pixels are skipped rather than clipped as in the
            // stamp, and reported once per segment instead of once per pixel.
            if (!(a >= 0.0f && a < 256.0f)) {
                if (!reported) expect(false, "0 <= brush_alpha_ && brush_alpha_ <= 255");
                reported = true;
                continue;
            }
            std::uint32_t b = std::uint32_t(a);
            if (b == 0) continue;
            std::uint32_t& pixel = row[x];
            if (m->mode == reveal) {
                // Taking a maximum instead of a sum means overlapping segments do not build up
                // along the soft rim. With b = 191 over a source alpha of 128, the pixel rises to
                // 128 at most.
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

// Colours survive under an alpha of 0, which is why revealing later only has to raise the alpha.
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
    // The path has to be recorded or loaded before this point, as playback runs on what the
    // interpolators are given here.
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
    // The interpolators run in the path's recorded time, so dt is stretched to fit the wanted
    // duration: a path of 4 seconds played in 2 advances by 0.2 for a dt of 0.1.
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
    // The first key sits at time 0 and paints nothing; pixels change from the first record_point
    // on.
    m->path.positions.push_back({0.0f, {point.x, point.y}});
    m->last_point = point;
}

void BrushEffect::record_point(float dt, const math::Point2<float>& point) {
    if (m->state != recording) return;
    m->record_time += dt;
    // A key is stored even when the point has not moved, so pauses of the hand are replayed as
    // well.
    m->path.positions.push_back({m->record_time, {point.x, point.y}});
    paint_segment({trunc_to_int(m->last_point.x), trunc_to_int(m->last_point.y)},
                  {trunc_to_int(point.x), trunc_to_int(point.y)});
    m->last_point = point;
}

// Leaves the working copy and the path untouched, so a stroke can be played or saved after
// recording stops.
void BrushEffect::stop() { m->state = idle; }
BrushEffect::State BrushEffect::state() const { return m->state; }
BrushEffect::Mode BrushEffect::mode() const { return m->mode; }
// Reaching the end of the path does not change the state, which remains playing until stop or
// start_record is called.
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
    // The inverse of the scaling in update_play: at path time 1 of 4, with a duration of 2, half a
    // second has elapsed.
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
    // Without an image the stored cell is 0 by 0, which load takes as a sign not to rescale.
    std::int32_t w = 0, h = 0;
    if (expect(bool(m->image_orig), "m->image_orig")) {
        w = m->image_orig->cell_width();
        h = m->image_orig->cell_height();
    }
    io::OFStream out(path);
    out.write_byte(std::uint8_t{0});
    out.write_int(w);
    out.write_int(h);
    m->brush.write(out);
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
    // Brush and path are read into locals and handed over only after both reads, so a failure
    // raised by the stream leaves the current stroke as it was.
    BrushParams brush;
    brush.read(in);
    g::Movement movement;
    g::read_movement(in, movement);
    m->brush = brush;
    m->path = std::move(movement);

    // Without an image the stroke is kept in the coordinates it was recorded in.
    if (!expect(bool(m->image_orig), "m->image_orig")) return;
    const int cw = m->image_orig->cell_width();
    const int ch = m->image_orig->cell_height();
    if (w <= 0 || h <= 0 || (cw == w && ch == h)) return;
    const float sx = float(cw) / float(w);
    const float sy = float(ch) / float(h);
    // Positions scale by axis, but a round brush has only one size, so it takes the larger factor
    // and does not become too thin along either axis. From a 100 by 200 cell to 200 by 300, sx is
    // 2 and sy 1.5: a brush of 40 becomes 80 and the key (50, 100) moves to (100, 150).
    const float k = std::max(sx, sy);
    m->brush.scale(k);
    for (auto& p : m->path.positions) {
        p.position.x *= sx;
        p.position.y *= sy;
    }
}

}  // namespace tovik::game::gui

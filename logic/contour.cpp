#include "logic/contour.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>

#include "framework/foundation/image_lib.h"
#include "tovik/exception.h"
#include "tovik/kiln/skin.h"
#include "tovik/profiler.h"

namespace tovik::game::logic {

namespace {

// --- The visibility threshold ------------------------------------------------

std::mutex& threshold_lock() {
    static std::mutex lock;
    return lock;
}
std::atomic<bool> threshold_known{false};
float threshold_value = 0.0f;  // written once under the lock, before threshold_known

// The alpha a pixel needs to be visible with this correction.
float visibility_limit(float image_alpha_k) {
    return std::min((image_alpha_k + 1.0f) * visible_pixel_threshold(), 255.0f);
}

bool alpha_reaches(std::uint32_t pixel, float limit) { return float(pixel >> 24) >= limit; }

// --- Tracing -------------------------------------------------------------------

// North first, then clockwise on screen (y grows downwards).
constexpr int direction_x[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int direction_y[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

const float sqrt_2 = static_cast<float>(std::sqrt(2.0));

float step_length(const math::Point2<int>& from, const math::Point2<int>& to) {
    const int dx = to.x - from.x;
    const int dy = to.y - from.y;
    if (std::abs(dx) <= 1 && std::abs(dy) <= 1) {
        if (dx == 0 && dy == 0) return 0.0f;
        return dx != 0 && dy != 0 ? sqrt_2 : 1.0f;
    }
    return std::sqrt(static_cast<float>(dx * dx + dy * dy));
}

// --- Outline bands -----------------------------------------------------------------

constexpr float one_255th = 0.003921569f;

struct Offset {
    int dx;
    int dy;
    int dist2;
};

// The colour's red, green and blue under an alpha.
std::uint32_t band_pixel(std::uint32_t rgb, std::int64_t alpha) { return std::uint32_t(alpha) << 24 | rgb; }

std::int64_t clamp_alpha(std::int64_t alpha, unsigned alpha0, unsigned alpha1) {
    return std::clamp<std::int64_t>(alpha, std::min(alpha0, alpha1), std::max(alpha0, alpha1));
}

// Hard band: the distance from every pixel outside the visible ones to the
// nearest visible pixel within the width. The nearest visible pixel is always
// one with a 4-neighbour that is not visible (from any other, the neighbour
// towards the target is visible and nearer), so only those are spread. The
// output words hold the squared distance + 1 (0: none) until the last pass
// turns them into pixels; nothing else is allocated, which keeps the cost
// near that of writing the outline once.
void draw_hard_band(const std::uint32_t* source, int source_width, int source_height, float limit, int w,
                    std::uint32_t rgb, unsigned alpha0, unsigned alpha1, std::uint32_t* out, int out_width,
                    int out_height) {
    bool visible_alpha[256];
    for (int a = 0; a < 256; ++a) visible_alpha[a] = float(a) >= limit;
    auto visible_at = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < source_width && y < source_height &&
               visible_alpha[source[std::size_t(y) * std::size_t(source_width) + std::size_t(x)] >> 24];
    };

    std::vector<Offset> disk;
    for (int dx = -w; dx <= w; ++dx)
        for (int dy = -w; dy <= w; ++dy)
            if ((dx != 0 || dy != 0) && dx * dx + dy * dy <= w * w) disk.push_back({dx, dy, dx * dx + dy * dy});

    for (int y = 0; y < source_height; ++y)
        for (int x = 0; x < source_width; ++x) {
            if (!visible_at(x, y)) continue;
            if (visible_at(x - 1, y) && visible_at(x + 1, y) && visible_at(x, y - 1) && visible_at(x, y + 1))
                continue;
            for (const Offset& offset : disk) {
                const int nx = x + offset.dx;
                const int ny = y + offset.dy;
                if (visible_at(nx, ny)) continue;
                std::uint32_t& kept = out[std::size_t(ny + w) * std::size_t(out_width) + std::size_t(nx + w)];
                const std::uint32_t mark = std::uint32_t(offset.dist2) + 1;
                if (kept == 0 || mark < kept) kept = mark;
            }
        }

    // The pixel of every distance the band can hold.
    std::vector<std::uint32_t> pixel_of(std::size_t(w) * std::size_t(w) + 1);
    const float a0 = float(alpha0);
    const float span = float(alpha1) - float(alpha0);
    for (std::size_t d2 = 0; d2 < pixel_of.size(); ++d2) {
        const float alpha = a0 + std::sqrt(float(d2)) / float(w) * span;
        pixel_of[d2] = band_pixel(rgb, clamp_alpha(std::int64_t(alpha), alpha0, alpha1));
    }
    const std::size_t count = std::size_t(out_width) * std::size_t(out_height);
    for (std::size_t i = 0; i < count; ++i)
        if (out[i] != 0) out[i] = pixel_of[out[i] - 1];
}

// Soft band: per output pixel, the smallest distance to a source pixel of
// alpha v > 0 weighted by 255 / v, within the width. Candidates are taken
// nearest first and the search stops once no farther one can beat the
// smallest found (a weight is never below that of alpha 255). Pixels with no
// such source pixel in reach are skipped: a count per source column of the
// pixels above 0 in the rows in reach slides down with the output row.
void draw_soft_band(const std::uint32_t* source, int source_width, int source_height, float image_alpha_k, int w,
                    std::uint32_t rgb, unsigned alpha0, unsigned alpha1, std::uint32_t* out, int out_width,
                    int out_height) {
    // A source pixel's corrected alpha and its weight divisor depend on its
    // alpha byte alone.
    float alpha_of[256];
    float divisor_of[256];
    const float divisor = image_alpha_k + 1.0f;
    if (!expect(divisor != 0.0f, "image_alpha_k + 1 != 0")) {
        std::fill_n(alpha_of, 256, 255.0f);
    } else {
        for (int a = 0; a < 256; ++a) alpha_of[a] = std::min(float(a) / divisor, 255.0f);
    }
    for (int a = 0; a < 256; ++a) divisor_of[a] = (alpha_of[a] * one_255th) * (alpha_of[a] * one_255th);
    auto alpha_at = [&](int x, int y) {
        return source[std::size_t(y) * std::size_t(source_width) + std::size_t(x)] >> 24;
    };

    std::vector<Offset> square;
    for (int dx = -w; dx <= w; ++dx)
        for (int dy = -w; dy <= w; ++dy)
            if (dx != 0 || dy != 0) square.push_back({dx, dy, dx * dx + dy * dy});
    std::stable_sort(square.begin(), square.end(),
                     [](const Offset& a, const Offset& b) { return a.dist2 < b.dist2; });

    // column_count[x]: pixels above 0 in column x within the rows in reach;
    // columns_before[x]: columns before x with a count.
    std::vector<std::uint32_t> column_count(std::size_t(source_width), 0);
    std::vector<std::uint32_t> columns_before(std::size_t(source_width) + 1, 0);
    auto add_row = [&](int y, int sign) {
        if (y < 0 || y >= source_height) return;
        for (int x = 0; x < source_width; ++x)
            if (alpha_of[alpha_at(x, y)] > 0.0f) column_count[std::size_t(x)] += std::uint32_t(sign);
    };

    const float reach = float(w * w);
    const float largest_divisor = (255.0f * one_255th) * (255.0f * one_255th);
    const float no_distance = float(out_width) * float(out_width) + float(out_height) * float(out_height);
    const float a0 = float(alpha0);
    const float span = float(alpha1) - float(alpha0);
    const float low = float(std::min(alpha0, alpha1));
    const float high = float(std::max(alpha0, alpha1));
    for (int gy = 0; gy < out_height; ++gy) {
        const int sy = gy - w;
        // Rows sy - w .. sy + w are in reach: one enters, one leaves.
        add_row(sy + w, 1);
        add_row(sy - w - 1, -1);
        for (int x = 0; x < source_width; ++x)
            columns_before[std::size_t(x) + 1] = columns_before[std::size_t(x)] + (column_count[std::size_t(x)] ? 1 : 0);
        if (columns_before[std::size_t(source_width)] == 0) continue;

        for (int gx = 0; gx < out_width; ++gx) {
            const int sx = gx - w;
            const int first = std::max(sx - w, 0);
            const int last = std::min(sx + w, source_width - 1);
            if (first > last || columns_before[std::size_t(last) + 1] == columns_before[std::size_t(first)]) continue;
            const bool inside = sx >= 0 && sy >= 0 && sx < source_width && sy < source_height;
            const float own = inside ? alpha_of[alpha_at(sx, sy)] : 0.0f;
            if (own >= 255.0f) continue;
            float q = no_distance;
            for (const Offset& offset : square) {
                const float lowest = float(offset.dist2) / largest_divisor;
                if (lowest > reach || lowest >= q) break;
                const int nx = sx + offset.dx;
                const int ny = sy + offset.dy;
                if (nx < 0 || ny < 0 || nx >= source_width || ny >= source_height) continue;
                const std::uint32_t a = alpha_at(nx, ny);
                if (!(alpha_of[a] > 0.0f)) continue;
                const float qn = float(offset.dist2) / divisor_of[a];
                if (qn <= reach && qn < q) q = qn;
            }
            if (q == no_distance) continue;
            const float fraction = w < 2 ? 0.0f : (std::sqrt(q) - 1.0f) / float(w - 1);
            const float level = std::clamp(a0 + fraction * span, low, high);
            const float weight = 255.0f - own;
            out[std::size_t(gy) * std::size_t(out_width) + std::size_t(gx)] =
                band_pixel(rgb, std::int64_t(level * weight * one_255th));
        }
    }
}

}  // namespace

float visible_pixel_threshold() {
    if (threshold_known.load(std::memory_order_acquire)) return threshold_value;
    std::lock_guard<std::mutex> guard(threshold_lock());
    if (!threshold_known.load(std::memory_order_relaxed)) {
        kiln::Skin& skin = kiln::common_skin();
        expect(skin.value_exist("menu/game", "visible_pixel_alpha"),
               "kiln::common_skin().value_exist(\"menu/game\", \"visible_pixel_alpha\")");
        threshold_value = skin.real("menu/game", "visible_pixel_alpha");
        threshold_known.store(true, std::memory_order_release);
    }
    return threshold_value;
}

void reset_visible_pixel_threshold() {
    std::lock_guard<std::mutex> guard(threshold_lock());
    threshold_known.store(false, std::memory_order_release);
}

bool is_visible_pixel(std::uint32_t pixel, float image_alpha_k) {
    return alpha_reaches(pixel, visibility_limit(image_alpha_k));
}

// --- Contour -------------------------------------------------------------------

Contour::Contour(Kiln::MemoryImage& image, float image_alpha_k)
    : m_width(std::max(image.cell_width(), 0)), m_height(std::max(image.cell_height(), 0)) {
    // Only the first cell is traced: x and y stay inside it, pixels are
    // found in rows of the whole image.
    const int cell_width = std::min(m_width, image.width);
    const int cell_height = std::min(m_height, image.height);
    if (cell_width <= 0 || cell_height <= 0) return;
    const std::uint32_t* pixels = image.pixels();
    if (!pixels) return;
    const float limit = visibility_limit(image_alpha_k);
    const std::size_t stride = std::size_t(image.width);
    const std::size_t cells = std::size_t(cell_width) * std::size_t(cell_height);

    std::vector<std::uint8_t> visible(cells);
    for (int y = 0; y < cell_height; ++y)
        for (int x = 0; x < cell_width; ++x)
            visible[std::size_t(y) * std::size_t(cell_width) + std::size_t(x)] =
                alpha_reaches(pixels[std::size_t(y) * stride + std::size_t(x)], limit);
    std::vector<std::uint8_t> visited(cells, 0);
    auto index = [&](const math::Point2<int>& p) { return std::size_t(p.y) * std::size_t(cell_width) + std::size_t(p.x); };
    auto visible_at = [&](const math::Point2<int>& p) {
        return p.x >= 0 && p.y >= 0 && p.x < cell_width && p.y < cell_height && visible[index(p)];
    };
    // A walk along a border passes each pixel at most four times; the bound
    // only guards against a walk that never comes back.
    const std::size_t longest_ring = 4 * cells + 8;

    std::vector<math::Point2<int>> stack;
    for (int y = 0; y < cell_height; ++y)
        for (int x = 0; x < cell_width; ++x) {
            const math::Point2<int> start(x, y);
            if (visited[index(start)] || !visible[index(start)]) continue;
            Ring ring{start};
            visited[index(start)] = 1;
            int first_direction = 0;
            for (;;) {
                const math::Point2<int> last = ring.back();
                bool moved = false;
                for (int turn = 0; turn < 8; ++turn) {
                    const int d = (first_direction + turn) % 8;
                    const math::Point2<int> candidate(last.x + direction_x[d], last.y + direction_y[d]);
                    if (candidate == start) break;
                    if (visible_at(candidate)) {
                        ring.push_back(candidate);
                        visited[index(candidate)] = 1;
                        first_direction = (d + 5) % 8;
                        moved = true;
                        break;
                    }
                }
                if (!moved) break;
                if (!expect(ring.size() <= longest_ring, "ring.size() <= 4 * width * height + 8")) break;
            }

            // The rest of the ring's 8-connected region is visited too, so
            // its holes and inner pixels start no ring of their own.
            stack.assign(ring.begin(), ring.end());
            while (!stack.empty()) {
                const math::Point2<int> p = stack.back();
                stack.pop_back();
                for (int d = 0; d < 8; ++d) {
                    const math::Point2<int> n(p.x + direction_x[d], p.y + direction_y[d]);
                    if (!visible_at(n) || visited[index(n)]) continue;
                    visited[index(n)] = 1;
                    stack.push_back(n);
                }
            }
            m_rings.push_back(std::move(ring));
        }
}

const Contour::Ring& Contour::ring_at(std::size_t ring) const {
    if (ring >= m_rings.size())
        throw_logic_error(TOVIK_HERE, "Contour ring " + std::to_string(ring) + " of " + std::to_string(m_rings.size()));
    return m_rings[ring];
}

float Contour::ring_length(std::size_t ring) const {
    const Ring& points = ring_at(ring);
    float length = 0.0f;
    for (std::size_t i = 1; i < points.size(); ++i) length += step_length(points[i - 1], points[i]);
    return length;
}

math::Point2<float> Contour::point_at(std::size_t ring, float s) const {
    const Ring& points = ring_at(ring);
    float before = 0.0f;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const float after = before + step_length(points[i - 1], points[i]);
        if (s <= after) {
            const float t = (s - before) / (after - before);
            return {t * float(points[i].x) + (1.0f - t) * float(points[i - 1].x),
                    t * float(points[i].y) + (1.0f - t) * float(points[i - 1].y)};
        }
        before = after;
    }
    return {float(points.back().x), float(points.back().y)};
}

// --- create_contour --------------------------------------------------------------

std::shared_ptr<Kiln::MemoryImage> create_contour(Kiln::MemoryImage& image, float image_alpha_k,
                                                  const Kiln::Color& color, unsigned width, unsigned alpha0,
                                                  unsigned alpha1, bool soft) {
    ProfileScope scope("create_contour()");
    if (!expect(width <= max_contour_width, "width <= max_contour_width")) width = max_contour_width;
    const int w = int(width);
    const int source_width = std::max(image.width, 0);
    const int source_height = std::max(image.height, 0);
    const std::int64_t out_width = std::int64_t(source_width) + 2 * std::int64_t(w);
    const std::int64_t out_height = std::int64_t(source_height) + 2 * std::int64_t(w);
    if (out_width * out_height * 4 > ImageLib::get_max_image_bytes())
        throw_runtime_error(TOVIK_HERE, "Outline of " + std::to_string(out_width) + "x" + std::to_string(out_height) +
                                            " pixels is too large");

    auto outline = std::make_shared<Kiln::MemoryImage>();
    outline->allocate(int(out_width), int(out_height));
    outline->set_pixels(nullptr, int(out_width), int(out_height), false);  // all transparent
    const std::uint32_t* source = source_width > 0 && source_height > 0 ? image.pixels() : nullptr;
    if (w == 0 || !source) return outline;
    std::uint32_t* out = outline->pixels();
    const std::uint32_t rgb = Kiln::Color(color.red, color.green, color.blue, 0).to_argb();
    if (soft)
        draw_soft_band(source, source_width, source_height, image_alpha_k, w, rgb, alpha0, alpha1, out,
                       int(out_width), int(out_height));
    else
        draw_hard_band(source, source_width, source_height, visibility_limit(image_alpha_k), w, rgb, alpha0, alpha1,
                       out, int(out_width), int(out_height));
    outline->bits_changed();
    return outline;
}

}  // namespace tovik::game::logic

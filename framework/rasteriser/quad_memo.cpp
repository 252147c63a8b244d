#include "framework/rasteriser/quad_memo.h"
#include "framework/rasteriser/triangle_filler_skeleton.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace Kiln {

namespace {

constexpr int star_features = FILL_TEXTURED | FILL_BLEND;
using StarStage = Stage<Format::argb, star_features>;

// Quads whose box is larger are not kept: a particle's is a few hundred
// pixels.
constexpr int64_t largest_box = 128;

}  // namespace

void replay_star_windows(const uint32_t* places, const uint32_t* texels, std::size_t count, uint32_t* origin,
                         int64_t stride) {
    for (std::size_t k = 0; k < count; ++k, ++places, texels += 8) {
        uint32_t* p = origin + row_of_place(*places) * stride + column_of(*places);
        for (int lane = 0; lane < 8; ++lane) StarStage::blend_prepared(p + lane, texels[lane]);
    }
}

QuadReplay quad_replay = &replay_star_windows;

uint32_t resolve_star_span(uint32_t* cells, uint64_t* row_mask, int64_t at, int64_t n, uint32_t u, uint32_t v,
                           uint32_t du, uint32_t dv, const uint32_t* texels, uint32_t width, uint32_t count) {
    uint32_t folded = 0;
    for (int64_t x = at; x < at + n; ++x, u += du, v += dv) {
        const uint32_t t = texel_nearest(texels, width, count, u, v);
        // A texel of alpha 8 or less draws nothing. A sparkle's texels
        // switch between the two from pixel to pixel: the choice is a mask,
        // not a branch.
        const uint32_t draws = static_cast<uint32_t>((t >> 24) > 8);
        uint32_t& cell = cells[x];
        folded |= static_cast<uint32_t>(cell != 0) & draws;
        cell |= t & (0u - draws);
        row_mask[x >> 6] |= static_cast<uint64_t>(draws) << (x & 63);
    }
    return folded;
}

QuadResolveSpan quad_resolve_span = &resolve_star_span;

void prepare_star_window(const uint32_t* cells, int64_t valid, uint32_t* out) {
    for (int64_t k = 0; k < 8; ++k) out[k] = StarStage::prepared_texel(k < valid ? cells[k] : 0u);
}

QuadPrepareWindow quad_prepare_window = &prepare_star_window;

bool QuadMemo::Key::operator==(const Key& other) const {
    for (int k = 0; k < 4; ++k) {
        if (corner[k].x != other.corner[k].x || corner[k].y != other.corner[k].y || corner[k].u != other.corner[k].u ||
            corner[k].v != other.corner[k].v) {
            return false;
        }
    }
    return texels == other.texels && width == other.width && count == other.count && version == other.version;
}

bool QuadMemo::relative_places(const FixedVertex* vertices, int64_t& base_x, int64_t& base_y, Key& key) {
    base_x = vertices[0].x >> 16;
    base_y = vertices[0].y >> 16;
    for (int k = 0; k < 4; ++k) {
        const int64_t x = vertices[k].x - base_x * 65536, y = vertices[k].y - base_y * 65536;
        if (x < -largest_box * 65536 || x > largest_box * 65536 || y < -largest_box * 65536 ||
            y > largest_box * 65536) {
            return false;
        }
        key.corner[k].x = static_cast<int32_t>(x);
        key.corner[k].y = static_cast<int32_t>(y);
    }
    return true;
}

bool QuadMemo::draw(const FixedVertex* vertices, const FillerTexture& texture, uint64_t version, void* pixels,
                    unsigned pitch, int64_t clip_left, int64_t clip_top, int64_t clip_right, int64_t clip_bottom) {
    m_drew_last = false;
    if (!texture.pixels || texture.width <= 0 || texture.pixel_count == 0) return false;
    // The rasteriser's records shifted by whole pixels give the same pixels
    // shifted alike: every step of the set-up and the row walk works on
    // differences of the records and on their fractions of a pixel.
    int64_t base_x = 0, base_y = 0;
    Key key;
    if (!relative_places(vertices, base_x, base_y, key)) return false;
    for (int k = 0; k < 4; ++k) {
        key.corner[k].u = vertices[k].u;
        key.corner[k].v = vertices[k].v;
    }
    key.texels = texture.pixels;
    key.width = texture.width;
    key.count = texture.pixel_count;
    key.version = version;
    if (!(key == m_key) || m_state == State::empty) {
        // Resolved only once the quad comes again: a moving particle pays
        // for it once at most. The first quad a memo meets is resolved at
        // once (most particles are born to stay put), and so is a quad
        // after one the memo drew (a particle that stayed put and now
        // turns, grows or shows its animation's next frame: it mostly stays
        // put again); not after one resolved at once and drawn only then:
        // that particle moves on.
        const bool stays = m_state == State::empty ||
                           (m_state == State::resolved && (m_draws >= 2 || (m_draws == 1 && !m_at_once)));
        m_draws = 0;
        m_at_once = stays;
        m_key = key;
        m_state = State::seen;
        m_windows.clear();
        m_count = 0;
        if (!stays) return false;
    }
    if (m_state == State::seen) m_state = resolve() ? State::resolved : State::unresolvable;
    if (m_state != State::resolved) return false;
    return place(base_x, base_y, pixels, pitch, clip_left, clip_top, clip_right, clip_bottom);
}

bool QuadMemo::draw_moved(const FixedVertex* vertices, void* pixels, unsigned pitch, int64_t clip_left,
                          int64_t clip_top, int64_t clip_right, int64_t clip_bottom) {
    if (!m_drew_last) return false;
    int64_t base_x = 0, base_y = 0;
    Key key;
    if (!relative_places(vertices, base_x, base_y, key)) return false;
    for (int k = 0; k < 4; ++k)
        if (key.corner[k].x != m_key.corner[k].x || key.corner[k].y != m_key.corner[k].y) return false;
    return place(base_x, base_y, pixels, pitch, clip_left, clip_top, clip_right, clip_bottom);
}

bool QuadMemo::place(int64_t base_x, int64_t base_y, void* pixels, unsigned pitch, int64_t clip_left,
                     int64_t clip_top, int64_t clip_right, int64_t clip_bottom) {
    if (m_count != 0 && (base_x + m_left < clip_left || base_x + m_right > clip_right || base_y + m_top < clip_top ||
                         base_y + m_bottom > clip_bottom)) {
        return false;
    }
    m_drew_last = true;
    m_base_x = base_x;
    m_base_y = base_y;
    return draw_again(pixels, pitch);
}

bool QuadMemo::draw_again(void* pixels, unsigned pitch) {
    if (!m_drew_last) return false;
    // Counted only as far as draw asks: the memo's line is not written
    // again frame after frame.
    if (m_draws < 2) ++m_draws;
    if (m_count == 0) return true;
    const int64_t stride = (pitch & ~3u) / 4;
    uint32_t* origin = static_cast<uint32_t*>(pixels) + m_base_y * stride + m_base_x;
    quad_replay(m_windows.data() + 8 * m_count, m_windows.data(), m_count, origin, stride);
    return true;
}

void QuadMemo::prefetch_again(const void* pixels, unsigned pitch) const {
    if (!m_drew_last || m_count == 0) return;
    const int64_t stride = (pitch & ~3u) / 4;
    const uint32_t* row = static_cast<const uint32_t*>(pixels) + (m_base_y + m_top) * stride + m_base_x;
    for (int64_t y = m_top; y < m_bottom; ++y, row += stride) {
        __builtin_prefetch(row + m_left, 1, 3);
        __builtin_prefetch(row + m_right - 1, 1, 3);
    }
    const char* block = reinterpret_cast<const char*>(m_windows.data());
    const std::size_t bytes = 9 * 4 * m_count;
    for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(block + at, 0, 3);
}

bool QuadMemo::resolve() {
    m_windows.clear();
    m_count = 0;
    FixedVertex c[4];
    for (int k = 0; k < 4; ++k) {
        c[k].x = m_key.corner[k].x;
        c[k].y = m_key.corner[k].y;
        c[k].u = m_key.corner[k].u;
        c[k].v = m_key.corner[k].v;
    }
    int64_t min_x = c[0].x, max_x = c[0].x, min_y = c[0].y, max_y = c[0].y;
    for (int k = 1; k < 4; ++k) {
        min_x = std::min<int64_t>(min_x, c[k].x);
        max_x = std::max<int64_t>(max_x, c[k].x);
        min_y = std::min<int64_t>(min_y, c[k].y);
        max_y = std::max<int64_t>(max_y, c[k].y);
    }
    // Every pixel either triangle draws lies in the box of the four corners.
    const int64_t left = ceil16(min_x) >> 16, right = ceil16(max_x) >> 16;
    const int64_t top = row_of(min_y), bottom = row_of(max_y);
    const int64_t w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0) return true;
    // The box is at most 2 largest_box + 1 columns wide (see draw).
    constexpr int64_t row_words = (2 * largest_box + 1 + 63) / 64;
    const int64_t words = (w + 63) / 64;
    if (words > row_words) return false;
    // The texel each pixel of the quad draws; 0 where none does (a texel of
    // alpha 8 or less draws nothing either). Beside it, which cells of each
    // row hold a texel, a bit a column, set as the texels are found: the
    // windows are then found a word at a time instead of by a test per cell
    // (whose outcome follows the sparkle's shape, which no predictor does).
    // A particle's fit on the stack.
    // Eight cells of room after the last row for the span resolver's
    // windows (see quad_resolve_span).
    const std::size_t cells = static_cast<std::size_t>(w * h) + 8;
    const std::size_t mask_words = static_cast<std::size_t>(words * h);
    uint32_t small[1024];
    uint64_t small_masks[128];
    std::vector<uint32_t> large;
    std::vector<uint64_t> large_masks;
    uint32_t* grid = small;
    uint64_t* masks = small_masks;
    if (cells > std::size(small)) {
        large.resize(cells);
        grid = large.data();
    }
    if (mask_words > std::size(small_masks)) {
        large_masks.resize(mask_words);
        masks = large_masks.data();
    }
    std::fill_n(grid, cells, 0u);
    std::fill_n(masks, mask_words, uint64_t{0});
    const uint32_t width = static_cast<uint32_t>(m_key.width);
    const QuadResolveSpan resolve_span =
        width <= 65535 && m_key.count <= 0x7FFFFFFFu ? quad_resolve_span : &resolve_star_span;
    const FixedVertex second[3] = {c[1], c[3], c[2]};
    for (const FixedVertex* triangle : {static_cast<const FixedVertex*>(c), second}) {
        TriangleSetUp<star_features> s;
        if (!set_up_triangle<star_features>(triangle, s)) continue;
        TexturedRows<star_features> rows(s);
        // Set when both triangles draw one pixel: they would blend it
        // twice, which one texel cannot stand for.
        uint32_t folded = 0;
        for (int64_t y = s.ystart; y < s.yend; ++y) {
            int64_t first = 0, end = 0;
            uint32_t u = 0, v = 0;
            rows.next(y, first, end, u, v);
            if (end <= first) continue;
            folded |= resolve_span(&grid[static_cast<std::size_t>((y - top) * w)],
                                   &masks[static_cast<std::size_t>((y - top) * words)], first - left, end - first, u,
                                   v, s.dq[0], s.dq[1], m_key.texels, width, m_key.count);
        }
        if (folded) return false;
    }
    // A window starts at each drawn pixel not yet in one, so windows of a row
    // never share pixels and wholly clear stretches get none. The windows
    // are counted first, so that each list is sized once and no larger than
    // it needs (the lists of all particles are read one after the other
    // every frame).
    auto each_window = [&](auto&& window) {
        for (int64_t y = 0; y < h; ++y) {
            const uint32_t* row = &grid[static_cast<std::size_t>(y * w)];
            const uint64_t* row_bits = &masks[static_cast<std::size_t>(y * words)];
            // The first drawn column at or after `from`, or w when none is.
            auto next_drawn = [&](int64_t from) -> int64_t {
                int64_t word = from >> 6;
                if (word >= words) return w;
                uint64_t m = row_bits[word] & (~uint64_t{0} << (from & 63));
                while (m == 0) {
                    if (++word >= words) return w;
                    m = row_bits[word];
                }
                return word * 64 + std::countr_zero(m);
            };
            for (int64_t x = next_drawn(0); x < w; x = next_drawn(x + 8)) window(row, x, y);
        }
    };
    // The grid's room after its last row lets a window of the last row read
    // eight cells (see quad_prepare_window).
    const QuadPrepareWindow prepare = quad_prepare_window;
    std::size_t windows = 0;
    each_window([&](const uint32_t*, int64_t, int64_t) { ++windows; });
    m_windows.resize(9 * windows);
    m_count = windows;
    uint32_t* texel = m_windows.data();
    uint32_t* place = texel + 8 * windows;
    m_left = m_top = INT64_MAX;
    m_right = m_bottom = INT64_MIN;
    each_window([&](const uint32_t* row, int64_t x, int64_t y) {
        *place++ = window_place(left + x, top + y);
        prepare(row + x, std::min<int64_t>(w - x, 8), texel);
        texel += 8;
        m_left = std::min(m_left, left + x);
        m_right = std::max(m_right, left + x + 8);
        m_top = std::min(m_top, top + y);
        m_bottom = std::max(m_bottom, top + y + 1);
    });
    return true;
}

}  // namespace Kiln

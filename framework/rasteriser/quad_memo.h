// A star's quad drawn again where it was drawn before. A particle that stays
// put (a sparkle inside an opened object, one on a taken object's outline)
// hands the rasteriser the same records frame after frame, up to a whole-pixel
// shift; which texel each of its pixels reads is then the same every time.
// The memo keeps those texels, resolved once, as windows of eight pixels
// (the clear ones left out) and blends them straight onto the destination:
// no edge set-up and no texel look-up per frame, the same pixels as the
// quad filler of the stars' slot.
#pragma once

#include "framework/rasteriser/triangle_fillers.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kiln {

// The slot whose quads a memo takes: 0xAARRGGBB pixels that keep alpha,
// textured, texel alpha honoured, nearest texel, untinted.
inline constexpr int quad_memo_slot = static_cast<int>(FILL_GROUP_ARGB) | FILL_TEXTURED | FILL_BLEND;

// Blends `count` windows of eight texels onto the destination: window k's
// texels are texels[8k .. 8k + 7], prepared for the blend (see the slot's
// prepared_texel), its first pixel `origin` plus column_of(places[k])
// columns and row_of_place(places[k]) rows (`stride` pixels a row), each
// pixel by the branch-free rule of the stars' slot (a texel of alpha 8 or
// less leaves its pixel as it is).
using QuadReplay = void (*)(const uint32_t* places, const uint32_t* texels, std::size_t count, uint32_t* origin,
                            int64_t stride);

// A window's place: its column and row, 16 bits each.
inline uint32_t window_place(int64_t column, int64_t row) {
    return static_cast<uint16_t>(column) | static_cast<uint32_t>(static_cast<uint16_t>(row)) << 16;
}
inline int64_t column_of(uint32_t place) { return static_cast<int16_t>(place & 0xFFFF); }
inline int64_t row_of_place(uint32_t place) { return static_cast<int16_t>(place >> 16); }

// The baseline window kernel.
void replay_star_windows(const uint32_t* places, const uint32_t* texels, std::size_t count, uint32_t* origin,
                         int64_t stride);

// Set with the filler table (init_software_triangle_fillers): the AVX2
// kernel where the table uses AVX2 fillers, else the baseline one.
extern QuadReplay quad_replay;

// Resolves `n` pixels of one row of a quad of the stars' slot for its memo:
// pixel k reads the texel at (u + k du, v + k dv) (16.16, wrapping as 32-bit
// sums; outside the `count` texels of `width` a row it reads as clear) and,
// where the texel draws (alpha above 8), puts it into cells[at + k] and sets
// bit at + k of `row_mask` (a bit a cell, 64 to a word). Answers nonzero
// when a pixel that draws finds its cell taken already (the quad folds over
// itself).
using QuadResolveSpan = uint32_t (*)(uint32_t* cells, uint64_t* row_mask, int64_t at, int64_t n, uint32_t u,
                                     uint32_t v, uint32_t du, uint32_t dv, const uint32_t* texels, uint32_t width,
                                     uint32_t count);

// The baseline span resolver.
uint32_t resolve_star_span(uint32_t* cells, uint64_t* row_mask, int64_t at, int64_t n, uint32_t u, uint32_t v,
                           uint32_t du, uint32_t dv, const uint32_t* texels, uint32_t width, uint32_t count);

// Set with quad_replay: the AVX2 resolver where the table uses AVX2 fillers,
// else the baseline one. The AVX2 one reads and writes back, unchanged, up
// to seven cells after the span's last, and needs width <= 65535 and count
// <= 2^31 - 1.
extern QuadResolveSpan quad_resolve_span;

// A window's eight texels prepared for the blend (see the slot's
// prepared_texel) from the cells it starts at: cells[k] for the first
// `valid` (1 to 8), the rest as clear texels.
using QuadPrepareWindow = void (*)(const uint32_t* cells, int64_t valid, uint32_t* out);

// The baseline window preparer.
void prepare_star_window(const uint32_t* cells, int64_t valid, uint32_t* out);

// Set with quad_replay, as quad_resolve_span. The AVX2 one reads all eight
// cells.
extern QuadPrepareWindow quad_prepare_window;

class QuadMemo {
public:
    // Draws the quad (four records as the quad fillers take them) of the
    // stars' slot when it was drawn with the same records, shifted by whole
    // pixels, and the same texels (`texture` and its `version`, which
    // changes whenever a texel does) the time before, or when the memo
    // drew the last quad (the particle stayed put before it changed; see
    // draw for the exception), and answers true; answers false, drawing
    // nothing, when the caller must fill the quad itself. The columns clip_left ..
    // clip_right - 1 and rows clip_top .. clip_bottom - 1 must lie in the
    // destination: the windows stay inside them (a window that would not
    // makes the caller fill the quad).
    bool draw(const FixedVertex* vertices, const FillerTexture& texture, uint64_t version, void* pixels,
              unsigned pitch, int64_t clip_left, int64_t clip_top, int64_t clip_right, int64_t clip_bottom);
    // Draws the quad again as the last draw did, when that one answered true
    // (and answers true): for a caller that knows the records, the texels
    // and the destination to be those of the last draw.
    bool draw_again(void* pixels, unsigned pitch);
    // Draws the quad whose records' places are `vertices`' (x and y only)
    // as draw would, for a caller that knows everything else of the draw
    // (the records' texture coordinates, the texels, the destination) to
    // be that of the last draw, which answered true: answers true when the
    // places are the last draw's shifted by whole pixels and the windows stay
    // inside the clip (as for draw); false, drawing nothing and changing
    // nothing, otherwise (the caller then draws the quad its own way).
    bool draw_moved(const FixedVertex* vertices, void* pixels, unsigned pitch, int64_t clip_left, int64_t clip_top,
                    int64_t clip_right, int64_t clip_bottom);
    // For a caller whose draw does not come to draw (a tinted one, say):
    // what the memo drew last is then not what the caller drew last, and
    // draw_again answers false until draw answers true again.
    void forget_last_draw() { m_drew_last = false; }
    // Asks the memory for the destination's rows that drawing again as the
    // last draw did would blend, and for the windows: a caller that starts
    // this before it knows whether it draws again has them on their way
    // meanwhile (a particle drawn again lies where it lay).
    void prefetch_again(const void* pixels, unsigned pitch) const;

private:
    struct Key {
        // The records' place (relative to the first corner's whole pixel)
        // and texture coordinates: all a quad of the slot reads of them.
        struct Corner {
            int32_t x = 0, y = 0, u = 0, v = 0;
        };
        Corner corner[4];
        const uint32_t* texels = nullptr;
        int width = 0;
        uint32_t count = 0;
        uint64_t version = 0;
        bool operator==(const Key& other) const;
    };
    enum class State { empty, seen, resolved, unresolvable };

    // The whole pixel of the records' first corner, and the places of all
    // four relative to it as the key holds them; false when a corner lies
    // farther than the largest box from the first.
    static bool relative_places(const FixedVertex* vertices, int64_t& base_x, int64_t& base_y, Key& key);
    // Draws the windows with the first corner at the whole pixel (base_x,
    // base_y) when they stay inside the clip, and answers whether it did.
    bool place(int64_t base_x, int64_t base_y, void* pixels, unsigned pitch, int64_t clip_left, int64_t clip_top,
               int64_t clip_right, int64_t clip_bottom);

    // Resolves the windows of the key's quad; false when two of its texels
    // that draw meet one pixel (the quad folds over itself).
    bool resolve();

    // What drawing again reads comes first, next to what the caller's own
    // check of its call reads before (see MatrixDrawMemo): a particle's
    // memo is met out of the nearest caches every frame, a line at a time.
    // The windows' texels, eight a window, prepared for the blend, and
    // after them their places (columns and rows from the first corner's
    // pixel), in one block: the memos of all particles are read one after
    // the other every frame.
    std::vector<uint32_t> m_windows;
    std::size_t m_count = 0;  // windows
    int64_t m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;  // the windows' box
    // Where the last draw put the windows, when it answered true.
    int64_t m_base_x = 0, m_base_y = 0;
    bool m_drew_last = false;
    State m_state = State::empty;
    // Draws of the held quad that answered true, counted up to 2, and
    // whether it was resolved at its first draw.
    uint32_t m_draws = 0;
    bool m_at_once = false;
    Key m_key;
};

}  // namespace Kiln

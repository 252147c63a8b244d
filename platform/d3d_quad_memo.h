// The software 3D device's memo of quads drawn again exactly as before.
//
// A sparkle that stays put is drawn frame after frame as the same strip of
// four vertices, with the same texture, states and clip: every pixel it
// draws takes the same texel and the same tint each time, and the blend mixes
// that colour with the target by the same factors. What does not depend on
// the target is worked out once, the third time the quad comes (a quad that
// stays put for a frame or two is not worth it), or the first where the
// caller says it stays: for each pixel drawn, each
// channel's source term S and destination factor F of the device's rule
// min(255, (S + d F) / 255), d the target's channel widened to eight bits.
// From then on the quad is only mixed into the target, a window of eight or
// sixteen pixels at a time, with exactly the rule's arithmetic: no set-up, no
// edge walk, no texel look-up. Internal to the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/d3d_device.h"
#include "platform/d3d_rows.h"

namespace platform::d3d_memo {

// Everything a quad's pixels depend on, in 64-bit words, with their hash.
// The words are made in registers and written whole, and the hash is made of
// them on the way: nothing reads back a word written in pieces (a read that
// spans two smaller writes waits for them to reach the cache), and a hit
// reads each vertex once, from the caller's array. The key is made in two
// steps: the vertices as soon as the draw comes, which tells where the memo
// looks for the quad (QuadMemo::fetch), then the state.
struct QuadKey {
    // The draw's state besides the vertices.
    struct State {
        const void* texture;
        std::uint64_t version;  // Direct3DTexture::version
        std::int32_t clip_left, clip_top, clip_right, clip_bottom;
        std::int32_t width, height;
        std::uint32_t blend, src_factor, dest_factor, linear, modulate_alpha;
        d3d_rows::TargetFormat target;
    };

    // The four vertices' bytes, then the state: texture, version, clip's
    // left and top, its right and bottom, width and height, blend and source
    // factor, destination factor and filter, alpha's tint and target (the
    // first of each pair in the low half).
    static constexpr std::size_t vertex_words = 4 * sizeof(D3DTLVERTEX) / 8;
    static constexpr std::size_t count = vertex_words + 8;
    std::uint64_t words[count];
    // The vertices' hash (which picks the quad's place in the memo), and
    // every word's (set by set_state).
    std::uint64_t place, hash;

    // A state's words and their share of the hash, made once for the quads
    // drawn with it.
    struct StateWords {
        std::uint64_t words[8];
        std::uint64_t sums[2];
        explicit StateWords(const State& state) {
            const auto pair = [](std::uint32_t low, std::uint32_t high) { return std::uint64_t(high) << 32 | low; };
            const std::uint64_t w[8] = {reinterpret_cast<std::uintptr_t>(state.texture),
                                        state.version,
                                        pair(std::uint32_t(state.clip_left), std::uint32_t(state.clip_top)),
                                        pair(std::uint32_t(state.clip_right), std::uint32_t(state.clip_bottom)),
                                        pair(std::uint32_t(state.width), std::uint32_t(state.height)),
                                        pair(state.blend, state.src_factor),
                                        pair(state.dest_factor, state.linear),
                                        pair(state.modulate_alpha, state.target)};
            std::memcpy(words, w, sizeof words);
            sums[0] = mixed(vertex_words, w[0], w[1]) + mixed(vertex_words + 4, w[4], w[5]);
            sums[1] = mixed(vertex_words + 2, w[2], w[3]) + mixed(vertex_words + 6, w[6], w[7]);
        }
    };

    // Left unset (not even zeroed) until set_vertices and set_state.
    QuadKey() = default;
    // Words are mixed two at a time: each pair's 128-bit product (each word
    // first turned by a constant of its place) folded to 64 bits, into two
    // sums in turn, which a last product folds together.
    void set_vertices(const D3DTLVERTEX vertices[4]) {
        std::uint64_t sum0 = 0, sum1 = 0;
        const auto* const bytes = reinterpret_cast<const unsigned char*>(vertices);
        for (std::size_t i = 0; i < vertex_words; i += 4) {
            std::uint64_t w[4];
            std::memcpy(w, bytes + 8 * i, sizeof w);
            std::memcpy(words + i, w, sizeof w);
            sum0 += mixed(i, w[0], w[1]);
            sum1 += mixed(i + 2, w[2], w[3]);
        }
        place = fold(sum0 ^ mixers[0], sum1 ^ mixers[1]);
    }
    void set_state(const StateWords& state) {
        std::memcpy(words + vertex_words, state.words, sizeof state.words);
        hash = fold((place + state.sums[0]) ^ mixers[2], state.sums[1] ^ mixers[3]);
    }
    void set_state(const State& state) { set_state(StateWords(state)); }

    int width() const { return int(std::uint32_t(words[vertex_words + 4])); }
    d3d_rows::TargetFormat target() const { return d3d_rows::TargetFormat(words[vertex_words + 7] >> 32); }

    // Whether the two keys' words are the same (their hashes then are).
    friend bool operator==(const QuadKey& a, const QuadKey& b) {
        std::uint64_t differ = 0;
        for (std::size_t i = 0; i < count; ++i) differ |= a.words[i] ^ b.words[i];
        return differ == 0;
    }

private:
    static std::uint64_t fold(std::uint64_t a, std::uint64_t b) {
        const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
        return std::uint64_t(product) ^ std::uint64_t(product >> 64);
    }
    static std::uint64_t mixed(std::size_t i, std::uint64_t a, std::uint64_t b) {
        return fold(a ^ mixers[i], b ^ mixers[i + 1]);
    }
    // Odd constants of no pattern, one a word.
    static constexpr std::uint64_t mixers[count] = {
        0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull, 0x27D4EB2F165667C5ull,
        0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull, 0xD6E8FEB86659FD93ull, 0xA0761D6478BD642Full,
        0xE7037ED1A0B428DBull, 0x8EBC6AF09C88C6E3ull, 0x589965CC75374CC3ull, 0x1D8E4E27C47D124Full,
        0xFF51AFD7ED558CCDull, 0xC4CEB9FE1A85EC53ull, 0x87C37B91114253D5ull, 0x4CF5AD432745937Full,
        0x2127599BF4325C37ull, 0x880355F21E6D1965ull, 0xCC9E2D51E1F2A1B5ull, 0x1B873593A3E4B5C9ull,
        0x85EBCA6B3B7D8C2Full, 0xC2B2AE35F1D5A7E3ull, 0x61C8864680B583EBull, 0x9E3779B1D3A7C5F7ull,
    };
};
static_assert(sizeof(D3DTLVERTEX) == 32, "a vertex is four words");

// The pixels the per-pixel rule draws for one quad, as S and F per channel
// (red, green, blue), in the order the rule draws them.
class PixelSink {
public:
    struct Pixel {
        std::int32_t x, y;
        std::uint16_t s[3], f[3];
    };
    // Quads with more pixels are not kept: a sparkle has a few hundred.
    static constexpr std::size_t most_pixels = 4096;
    // The most pixels of a quad whose terms the per-pixel rule finds.
    static constexpr std::size_t most_rule_pixels = 512;

    void add(int x, int y, const std::uint16_t s[3], const std::uint16_t f[3]) {
        if (m_pixels.size() == most_pixels) {
            m_full = true;
            return;
        }
        m_pixels.push_back({x, y, {s[0], s[1], s[2]}, {f[0], f[1], f[2]}});
    }
    // The quad is not to be kept.
    void refuse() { m_full = true; }
    const std::vector<Pixel>& pixels() const { return m_pixels; }
    bool full() const { return m_full; }

private:
    std::vector<Pixel> m_pixels;
    bool m_full = false;
};

// How a quad's windows mix: `add` where every factor F is 255 (the
// additive blend: the rule's result is then min(255, d + S / 255)), each
// pixel's S / 255 in one 0xXXRRGGBB word; `factors` otherwise, each pixel's
// S then F as four 16-bit channels in the order blue, green, red, X. The X
// channel tells whether the target's bits above its channels are cleared
// (the top bit of an X1R5G5B5 target, which the rule's 16-bit store writes
// 0): X 0xFF (add) or F 0 (factors) where cleared, 0 and 255 where kept.
// `add16` is `add` on a 16-bit target, in windows of sixteen pixels: a
// channel of n bits held in the top n bits of d's eight (d = c << 8 - n)
// comes out min(255, (c << 8 - n) + a) >> 8 - n = min(2^n - 1, c + (a >> 8 -
// n)) for the term a = S / 255, so that each pixel's terms a >> 8 - n sit in
// the target's own pixel format and add to its channels with the channel's
// top as the limit; the top bit of an X1R5G5B5 term tells that the pixel's
// top bit is cleared. `add16_rows` is `add16` for a quad whose drawn pixels
// fit one window a row: a window for each row from the first drawn to the
// last, all from the same column, so that a window's place is the one before
// it a row down (a small sparkle's windows need no places of their own).
enum Mode { mode_add, mode_factors, mode_add16, mode_add16_rows };

// Mixes `count` windows into the target: window k starts at column
// places[2k], row places[2k + 1] (add16_rows: column places[0], row
// places[1] + k), and takes data words [k * words, (k + 1) * words)
// (words_per_window). Every pixel of a window lies in the target; a window's
// pixels the quad does not draw are left as they are.
using Replay = void (*)(const std::int32_t* places, const std::uint32_t* data, std::size_t count, std::uint8_t* bits,
                        std::ptrdiff_t pitch);
constexpr bool adds16(Mode mode) { return mode == mode_add16 || mode == mode_add16_rows; }
constexpr int words_per_window(Mode mode) { return mode == mode_factors ? 32 : 8; }
constexpr int window_pixels(Mode mode) { return adds16(mode) ? 16 : 8; }

// The plain kernels and the AVX2 ones (call only where processor_has_avx2).
Replay replay_plain(Mode mode, d3d_rows::TargetFormat target);
Replay replay_avx2(Mode mode, d3d_rows::TargetFormat target);

class QuadMemo {
public:
    QuadMemo();

    enum class Found {
        drawn,   // mixed into the target from the memo
        record,  // seen often enough: to keep (keep() or keep_added())
        draw,    // the caller draws the quad itself
    };
    // Fetches the memo's lines where the quad of a key of that place is
    // looked for and counted, so that they are there by the time the draw
    // comes. Always inlined: a call to it has no effect a compiler sees (it
    // only fetches), and one not inlined early is taken away as useless.
    // The seen counts are left where the place holds a quad: most such
    // draws are that quad's, which counts nothing.
    [[gnu::always_inline]] void fetch(const QuadKey& key) const {
        const bool held = bit(m_held, key.place);
        if (held || bit(m_twice, key.place)) __builtin_prefetch(&m_front[key.place & (front_sets - 1)]);
        if (!held) __builtin_prefetch(seen_pair(key.place));
    }
    // Draws the quad of `key` from the memo where it is kept; otherwise
    // counts the times it has been seen (a slot shared by another quad may
    // lose the count). A quad the caller expects to draw again as it is
    // (`stays`: a sparkle that does not move) is to be kept at once.
    Found draw(const QuadKey& key, std::uint8_t* bits, std::ptrdiff_t pitch, bool stays = false);
    // Keeps the quad whose pixels the rule handed `sink` and draws it from
    // the memo (true); false, drawing nothing, where it cannot be kept (too
    // many pixels, a pixel drawn twice, the memo full).
    bool keep(const QuadKey& key, const PixelSink& sink, std::uint8_t* bits, std::ptrdiff_t pitch);
    // Likewise for a quad under an additive blend (every F 255) whose terms
    // S / 255 were drawn onto the scratch within columns left..right and
    // rows top..bottom (on XRGB and R5G6B5 targets): those of pixel (left +
    // x, top + y) at terms[y * terms_pitch + x]. Zeroes them there.
    bool keep_added(const QuadKey& key, int left, int top, int right, int bottom, std::uint32_t* terms,
                    std::size_t terms_pitch, std::uint8_t* bits, std::ptrdiff_t pitch);
    // A scene ended: quads not drawn for a few scenes are dropped.
    void end_scene();
    // At least `pixels` zeroed XRGB pixels, to draw a quad onto and read
    // back; the reader zeroes what it read.
    std::uint32_t* scratch(std::size_t pixels);

    // The most bytes the kept quads' windows take.
    static constexpr std::size_t most_bytes = std::size_t(8) << 20;
    // Scenes a quad stays kept without being drawn.
    static constexpr int scenes_kept = 4;
    // Without scenes ending, the draws a quad stays kept undrawn.
    static constexpr std::uint64_t draws_kept = 8192;

    std::size_t bytes() const { return m_bytes; }
    std::size_t quads() const { return m_entries.size(); }

private:
    // The quads drawn after a kept one that are fetched as it is drawn.
    static constexpr int ahead = 2;
    // Where a kept quad's windows lie in the target, to fetch its rows
    // ahead: the box of its pixels, its columns held to 255 and its rows to
    // 32 (no rows where the box is empty or lies beyond 16-bit places).
    struct Box {
        std::int16_t left = 0, top = 0;
        std::uint8_t columns = 0, rows = 0;
    };
    // The front of the memo: an entry's hash, its place, its block (key and
    // windows) and its box, two slots a cache line, a set of two slots by
    // the hash's low bits. A hit reads one line of it, then the entry, its
    // block and the target's rows at once. A quad not found there is looked for in m_entries
    // only where its set has had to let a kept quad go (m_front_spilled), so
    // that a quad the memo does not hold (a moving sparkle) costs one line,
    // and no wait where its place is not marked (see m_held).
    struct Entry;
    struct Front {
        std::uint64_t hash = 0;
        Entry* entry = nullptr;                 // none: an empty slot
        const std::uint32_t* block = nullptr;  // the entry's key and windows (see Entry::block)
        std::uint16_t lines = 0;                // the block's cache lines, held to 64
        Box box;
    };
    static_assert(sizeof(Front) == 32);
    struct Entry {
        std::uint64_t used = 0;  // the draw that last took it
        bool kept = false;       // false: a quad that cannot be kept
        Mode mode = mode_add;
        d3d_rows::TargetFormat target = d3d_rows::target_xrgb;
        // The key's hash and place.
        std::uint64_t hash = 0, place = 0;
        // The key's words, then the windows' data words, then their places
        // (column, row), in one block: a hit reads what it compares and
        // what it mixes in one run of lines, fetched together.
        std::vector<std::uint32_t> block;
        static constexpr std::size_t key_words = 2 * QuadKey::count;
        std::size_t count = 0;
        Box box;
        // The slots of the two quads the memo drew after this one the last
        // time (copies, only ever fetched from: they may have gone since):
        // the quads of a frame come in the same order frame after frame, so
        // that those quads' lines are fetched while this one is drawn and
        // the caller makes the next draws.
        Front next[ahead];
        const void* next_set[ahead] = {};
        // Its place in m_list.
        std::size_t listed = 0;
        const std::uint32_t* data() const { return block.data() + key_words; }
        const std::int32_t* places() const {
            return reinterpret_cast<const std::int32_t*>(data() + count * std::size_t(words_per_window(mode)));
        }
        std::size_t size() const { return block.size() * 4; }
        // Whether the block's key is that one.
        bool holds(const QuadKey& key) const {
            std::uint64_t differ = 0;
            for (std::size_t i = 0; i < QuadKey::count; ++i) {
                std::uint64_t word;
                std::memcpy(&word, block.data() + 2 * i, sizeof word);
                differ |= word ^ key.words[i];
            }
            return differ == 0;
        }
        // Makes the block of the key and the windows make_windows gave (none
        // where the quad is not kept), and the box.
        void set_windows(const QuadKey& key, const std::vector<std::uint32_t>& data,
                         const std::vector<std::int32_t>& places, int left, int top, int w, int h);
    };
    void replay(const Entry& entry, std::uint8_t* bits, std::ptrdiff_t pitch) const;
    // Fetches the key and windows of the slot's quad and the target's rows
    // under them (always inlined, as fetch is).
    [[gnu::always_inline]] static void fetch_lines(const Front& slot, std::uint8_t* bits, std::ptrdiff_t pitch,
                                                   int bytes) {
        if (!slot.block) return;
        for (std::size_t line = 0; line < slot.lines; ++line) __builtin_prefetch(slot.block + 16 * line);
        const Box box = slot.box;
        std::uint8_t* row = bits + box.top * pitch + box.left * bytes;
        const std::ptrdiff_t last = (box.columns - 1) * bytes;
        for (int y = 0; y < box.rows; ++y, row += pitch) {
            __builtin_prefetch(row, 1);
            if ((reinterpret_cast<std::uintptr_t>(row) ^ reinterpret_cast<std::uintptr_t>(row + last)) >= 64)
                __builtin_prefetch(row + last, 1);
        }
    }
    // Notes the entry of the slot as the one drawn last, the next of the
    // one before it and the one after next of the one before that; fetches
    // the lines of the two that came after it last time.
    void drawn_after(Entry& entry, const Front& slot, std::uint8_t* bits, std::ptrdiff_t pitch, int bytes);
    // Adds the entry (one that cannot be kept too, so that it is not tried
    // again) where the memo has room, and draws it where it is kept.
    bool store(Entry&& entry, std::uint8_t* bits, std::ptrdiff_t pitch);
    // Drops the quads last drawn before draw `before`.
    void drop_unused(std::uint64_t before);

    struct alignas(64) FrontSet {
        Front slots[2];
    };
    // Twice the slots of a screen's kept sparkles (about two thousand):
    // a set seldom has more quads than slots, whose quads would otherwise
    // take each other's slots in turn, each hit of theirs a look-up in
    // m_entries.
    static constexpr std::size_t front_sets = 4096;
    // The set of a key's place.
    Front* front_set(std::uint64_t place) { return m_front[place & (front_sets - 1)].slots; }
    // Puts the entry in its set's empty or second slot.
    Front& to_front(Entry& entry);

    std::unordered_map<std::uint64_t, Entry> m_entries;
    // Every entry of m_entries, in no order, with its key's place: what
    // drop_unused walks.
    struct Listed {
        Entry* entry;
        std::uint64_t place;
    };
    std::vector<Listed> m_list;
    std::vector<FrontSet> m_front = std::vector<FrontSet>(front_sets);
    std::vector<bool> m_front_spilled = std::vector<bool>(front_sets, false);
    // The quads seen but not kept: a pair of slots by their places' low
    // bits (quads of the same corners, drawn with other textures or states,
    // share a pair), a slot holding the top 22 bits of the quad's hash, the
    // stamp of its last sighting (the draw's count in units of 1024 draws,
    // modulo 256) and the times seen (1..3; 0 is an empty slot). Enough
    // that a frame's other quads (a screen of text draws thousands) rarely
    // take a quad's slot before it comes again.
    static constexpr int seen_tag_bits = 22, seen_unit_shift = 10;
    static constexpr std::uint32_t seen_tag_mask = ~0u << (32 - seen_tag_bits), seen_stamps = 255;
    // The stamps a count lasts: those of the draws of the last scenes_kept
    // scenes, or of draws_kept draws where that is more.
    std::uint32_t m_seen_reach = std::uint32_t(draws_kept >> seen_unit_shift);
    static constexpr std::size_t seen_pairs = 32768;
    std::uint32_t* seen_pair(std::uint64_t place) { return &m_seen[place % seen_pairs * 2]; }
    const std::uint32_t* seen_pair(std::uint64_t place) const { return &m_seen[place % seen_pairs * 2]; }
    std::vector<std::uint32_t> m_seen = std::vector<std::uint32_t>(2 * seen_pairs);
    // Counts a sighting of the quad whose hash has that tag, at stamp
    // `now`, in the pair of that place: the times seen (the pair's slot let
    // go on the times the quad is kept).
    std::uint32_t sighted(std::uint64_t place, std::uint32_t tag, std::uint32_t now);

    // Where a quad needs the memo's lines: the places (by their pair of
    // seen counts) of the quads the memo holds, and the pairs that may hold
    // a quad seen twice. A quad of another place is one the memo neither
    // holds nor keeps on this sighting: its count is put off to the next
    // draw (its pair's line fetched by then, the order of the counts kept)
    // and its draw goes on at once.
    std::vector<std::uint64_t> m_held = std::vector<std::uint64_t>(seen_pairs / 64);
    std::vector<std::uint64_t> m_twice = std::vector<std::uint64_t>(seen_pairs / 64);
    static bool bit(const std::vector<std::uint64_t>& bits, std::uint64_t place) {
        return bits[place % seen_pairs / 64] >> (place % 64) & 1;
    }
    static void set_bit(std::vector<std::uint64_t>& bits, std::uint64_t place, bool on) {
        std::uint64_t& word = bits[place % seen_pairs / 64];
        word = (word & ~(std::uint64_t(1) << (place % 64))) | std::uint64_t(on) << (place % 64);
    }
    bool marked(std::uint64_t place) const { return bit(m_held, place) || bit(m_twice, place); }
    struct Sighting {
        std::uint64_t place;
        std::uint32_t tag, now;
    };
    Sighting m_put_off{};
    bool m_counts_put_off = false;
    // Makes the count put off by the last draw.
    void settle() {
        if (!m_counts_put_off) return;
        m_counts_put_off = false;
        sighted(m_put_off.place, m_put_off.tag, m_put_off.now);
    }

    std::uint64_t m_draws = 0;
    // The replay kernels, plain and AVX2 (plain again where the processor
    // lacks it), by mode and target, picked once.
    bool m_avx2 = false;
    Replay m_kernels[2][4][3] = {};
    // The entries drawn from the memo last and before it (none after a
    // drop).
    Entry* m_last[ahead] = {};
    // The entries whose lines the last drawn from the memo fetched, by how
    // far after it they came.
    const Entry* m_fetched[ahead] = {};
    std::uint64_t m_scene_ends[scenes_kept] = {};
    std::uint64_t m_scenes = 0;
    std::size_t m_bytes = 0;
    std::vector<std::uint32_t> m_scratch;
    // The windows' places and data words as make_windows gives them, kept
    // from one quad to the next for their room.
    std::vector<std::int32_t> m_places;
    std::vector<std::uint32_t> m_data;
    std::vector<std::uint8_t> m_columns;
};

}  // namespace platform::d3d_memo

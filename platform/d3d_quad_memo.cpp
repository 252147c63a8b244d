#include "platform/d3d_quad_memo.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d_quad_memo_pixels.h"

namespace platform::d3d_memo {

namespace {

using d3d_rows::TargetFormat;

template <TargetFormat Target, Mode M>
void replay_windows(const std::int32_t* places, const std::uint32_t* data, std::size_t count, std::uint8_t* bits,
                    std::ptrdiff_t pitch) {
    constexpr int bytes = target_bytes<Target>;
    std::uint8_t* row = nullptr;
    for (std::size_t k = 0; k < count; ++k, data += words_per_window(M)) {
        row = window_at<Target, M>(places, k, bits, pitch, row);
        if constexpr (adds16(M)) {
            for (int lane = 0; lane < 16; ++lane) {
                std::uint16_t d, t;
                std::memcpy(&d, row + 2 * lane, 2);
                std::memcpy(&t, reinterpret_cast<const std::uint8_t*>(data) + 2 * lane, 2);
                d = std::uint16_t(added16<Target>(d, t));
                std::memcpy(row + 2 * lane, &d, 2);
            }
            continue;
        }
        for (int lane = 0; lane < 8; ++lane) {
            std::uint8_t* const at = row + lane * bytes;
            std::uint32_t word = 0;
            std::memcpy(&word, at, bytes);
            std::uint32_t d = widen<Target>(word), out = 0;
            if constexpr (M == mode_add) {
                const std::uint32_t s = data[lane];
                d &= ~(s & 0xFF000000u);
                for (int shift = 0; shift < 32; shift += 8) {
                    const std::uint32_t add = shift == 24 ? 0 : s >> shift & 0xFF;
                    out |= std::min(255u, (d >> shift & 0xFF) + add) << shift;
                }
            } else {
                std::uint16_t sf[8];
                std::memcpy(sf, data + lane * 2, 8);
                std::memcpy(sf + 4, data + 16 + lane * 2, 8);
                for (int c = 0; c < 4; ++c)
                    out |= std::min(255u, (sf[c] + (d >> (8 * c) & 0xFF) * sf[4 + c]) / 255) << (8 * c);
            }
            word = narrow<Target>(out);
            std::memcpy(at, &word, bytes);
        }
    }
}

// The draws of a quad it takes to keep it.
constexpr std::uint32_t appearances_kept = 3;

}  // namespace

Replay replay_plain(Mode mode, TargetFormat target) {
    return pick_replay(mode, target, []<TargetFormat T, Mode M>() -> Replay { return replay_windows<T, M>; });
}

QuadMemo::QuadMemo() : m_avx2(d3d_rows::processor_has_avx2()) {
    for (const Mode mode : {mode_add, mode_factors, mode_add16, mode_add16_rows})
        for (const TargetFormat target : {d3d_rows::target_xrgb, d3d_rows::target_r5g6b5, d3d_rows::target_x1r5g5b5}) {
            // add16 modes are kept for 16-bit targets only.
            if (adds16(mode) && target == d3d_rows::target_xrgb) continue;
            m_kernels[0][mode][target] = replay_plain(mode, target);
            m_kernels[1][mode][target] = m_avx2 ? replay_avx2(mode, target) : m_kernels[0][mode][target];
        }
}

QuadMemo::Found QuadMemo::draw(const QuadKey& key, std::uint8_t* bits, std::ptrdiff_t pitch, bool stays) {
    settle();
    ++m_draws;
    // Without scenes ending (a target drawn in one long scene), the quads no
    // draw took for a while go every so often.
    const std::uint64_t last_scene_end = m_scenes ? m_scene_ends[(m_scenes - 1) % scenes_kept] : 0;
    if (m_draws % draws_kept == 0 && m_draws - last_scene_end >= draws_kept) drop_unused(m_draws - draws_kept);
    const std::uint64_t h = key.hash;
    const std::uint32_t tag = std::uint32_t(h >> (64 - seen_tag_bits)) << (32 - seen_tag_bits);
    const std::uint32_t now = std::uint32_t(m_draws >> seen_unit_shift) & seen_stamps;
    // A quad of a place not marked is one the memo does not hold, and does
    // not keep now unless the caller says it stays: its count waits for
    // the next draw (see m_held).
    if (!marked(key.place)) {
        if (stays) return Found::record;
        m_put_off = {key.place, tag, now};
        m_counts_put_off = true;
        return Found::draw;
    }
    Entry* found = nullptr;
    Front* hit = nullptr;
    for (Front* slot = front_set(key.place), *end = slot + 2; slot != end; ++slot) {
        if (slot->hash != h || !slot->entry) continue;
        // The key, the windows and the target's rows are on their way
        // together (fetched already where the quad drawn before saw this one
        // coming).
        if (slot->entry != m_fetched[0]) fetch_lines(*slot, bits, pitch, pixel_bytes(key.target()));
        found = slot->entry;
        hit = slot;
        break;
    }
    if (!found && m_front_spilled[key.place & (front_sets - 1)]) {
        const auto it = m_entries.find(h);
        if (it != m_entries.end()) {
            found = &it->second;
            hit = &to_front(*found);
        }
    }
    if (found && found->holds(key)) {
        found->used = m_draws;
        if (!found->kept) return Found::draw;
        drawn_after(*found, *hit, bits, pitch, pixel_bytes(key.target()));
        replay(*found, bits, pitch);
        return Found::drawn;
    }
    if (stays) return Found::record;
    return sighted(key.place, tag, now) >= appearances_kept ? Found::record : Found::draw;
}

std::uint32_t QuadMemo::sighted(std::uint64_t place, std::uint32_t tag, std::uint32_t now) {
    // Kept only once it has come a few times in a row: a moving sparkle
    // costs the hash alone, one that stays put for a frame or two not the
    // keeping. A count lasts as long as a kept quad would stay undrawn
    // (seen_reach): a quad that comes back now and then, long after (a
    // pop-up text fading the same way each time it shows), starts again at
    // one. A quad not counted yet takes the pair's first slot, the one
    // there moving to the second.
    std::uint32_t* const pair = seen_pair(place);
    const int at = (pair[0] & seen_tag_mask) == tag ? 0 : (pair[1] & seen_tag_mask) == tag ? 1 : -1;
    const bool counted = at >= 0 && ((now - (pair[at] >> 2)) & seen_stamps) <= m_seen_reach;
    const std::uint32_t times = counted ? (pair[at] & 3u) + 1 : 1;
    if (times >= appearances_kept)
        pair[at] = 0;
    else if (at < 0)
        pair[1] = pair[0], pair[0] = tag | now << 2 | times;
    else
        pair[at] = tag | now << 2 | times;
    set_bit(m_twice, place, (pair[0] & 3u) >= 2 || (pair[1] & 3u) >= 2);
    return times;
}

namespace {

// The windows of a quad whose pixels lie in the box of w columns from
// `left` and h rows from `top`: a window starts at each drawn pixel no
// window holds yet (drawn(x, y), box-relative), moved left where it would
// pass the target's last column; its pixels before that one are then left
// as they are (an earlier window holds them, or the quad does not draw
// them). Every lane starts as one that leaves its pixel as it is;
// terms(window, lane, x, y) is called for each of a window's pixels from
// the one it starts at, drawn or not, and puts a drawn pixel's terms in its
// lane (an undrawn one's it leaves, or puts terms that leave the pixel as
// it is: no branch a pixel on whether it is drawn).
//
// An add16 quad whose drawn pixels fit a window's width takes add16_rows
// instead (mode is changed): a window a row from the first row drawn to the
// last, from the column of the first pixel drawn (moved left likewise).
// `columns` is room for the box's columns.
template <class Drawn, class Terms>
void make_windows(Mode& mode, int target_width, int left, int top, int w, int h, std::vector<std::int32_t>& places,
                  std::vector<std::uint32_t>& data, std::vector<std::uint8_t>& columns, const Drawn& drawn,
                  const Terms& terms) {
    const std::size_t words = std::size_t(words_per_window(mode));
    const int span = window_pixels(mode);
    if (mode == mode_add16) {
        // The columns and rows with a pixel drawn, the pixels taken without
        // a branch each.
        columns.assign(std::size_t(w), 0);
        int from_row = h, to_row = -1;
        for (int y = 0; y < h; ++y) {
            std::uint8_t any = 0;
            for (int x = 0; x < w; ++x) {
                const std::uint8_t is = drawn(x, y) ? 1 : 0;
                columns[std::size_t(x)] |= is;
                any |= is;
            }
            if (any) from_row = std::min(from_row, y), to_row = y;
        }
        const int first = int(std::find(columns.begin(), columns.end(), 1) - columns.begin());
        const int last = w - 1 - int(std::find(columns.rbegin(), columns.rend(), 1) - columns.rbegin());
        if (first < w && last - first < span) {
            mode = mode_add16_rows;
            const int start = std::min(left + first, target_width - span);
            places = {start, top + from_row};
            data.assign(std::size_t(to_row - from_row + 1) * words, 0);
            for (int y = from_row; y <= to_row; ++y)
                for (int x = first; x <= last; ++x)
                    terms(data.data() + std::size_t(y - from_row) * words, left + x - start, x, y);
            return;
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w;) {
            if (!drawn(x, y)) {
                ++x;
                continue;
            }
            const int from = left + x, start = std::min(from, target_width - span);
            places.push_back(start);
            places.push_back(top + y);
            const std::size_t at = data.size();
            data.resize(at + words);
            std::uint32_t* const window = data.data() + at;
            // Factors' F of 255 (S 0 as the resize left it).
            if (mode == mode_factors) std::fill_n(window + 16, 16, 0x00FF00FFu);
            for (int px = from; px < start + span && px < left + w; ++px) terms(window, px - start, px - left, y);
            x = start + span - left;
        }
    }
}

// The mode of a quad whose factors F are all 255, on a target of that
// format and width: add16 on 16-bit targets a window wide at least.
Mode added_mode(TargetFormat target, int width) {
    return target != d3d_rows::target_xrgb && width >= window_pixels(mode_add16) ? mode_add16 : mode_add;
}

// Puts an added pixel's terms, S / 255 in a 0xXXRRGGBB word (X 0xFF where
// the pixel's top bit is cleared), in its lane of the window.
void put_added(Mode mode, TargetFormat target, std::uint32_t* window, int lane, std::uint32_t word) {
    if (mode == mode_add) {
        window[lane] = word;
        return;
    }
    const auto term = std::uint16_t(target == d3d_rows::target_r5g6b5 ? narrow<d3d_rows::target_r5g6b5>(word)
                                                                      : narrow<d3d_rows::target_x1r5g5b5>(word));
    std::memcpy(reinterpret_cast<std::uint8_t*>(window) + 2 * lane, &term, 2);
}

}  // namespace

bool QuadMemo::keep(const QuadKey& key, const PixelSink& sink, std::uint8_t* bits, std::ptrdiff_t pitch) {
    Entry entry;
    entry.target = key.target();
    m_places.clear(), m_data.clear();
    const auto& pixels = sink.pixels();
    // The box of the pixels drawn (empty where none are).
    int left = 0, right = -1, top = 0, bottom = -1;
    if (!pixels.empty()) left = right = pixels[0].x, top = bottom = pixels[0].y;
    for (const PixelSink::Pixel& p : pixels) {
        left = std::min(left, p.x), right = std::max(right, p.x);
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    const int w = right - left + 1, h = bottom - top + 1;
    // Each drawn pixel's place in the list, by its place in the box (-1:
    // none); the box is at most 2 * most_pixels cells, or the quad is not
    // kept.
    std::vector<std::int32_t> grid;
    entry.kept = !sink.full() && key.width() >= 8 &&
                 (pixels.empty() || std::int64_t(w) * h <= std::int64_t(2 * PixelSink::most_pixels));
    if (entry.kept && !pixels.empty()) {
        grid.assign(std::size_t(w) * std::size_t(h), -1);
        for (std::size_t i = 0; i < pixels.size() && entry.kept; ++i) {
            const std::size_t at = std::size_t(pixels[i].y - top) * std::size_t(w) + std::size_t(pixels[i].x - left);
            std::int32_t& cell = grid[at];
            // A pixel both triangles draw is mixed twice, which one pair of
            // terms cannot stand for.
            if (cell >= 0) entry.kept = false;
            cell = std::int32_t(i);
        }
    }
    if (entry.kept && !pixels.empty()) {
        const auto adds = [](const PixelSink::Pixel& p) { return p.f[0] == 255 && p.f[1] == 255 && p.f[2] == 255; };
        entry.mode = std::all_of(pixels.begin(), pixels.end(), adds) ? added_mode(entry.target, key.width())
                                                                      : mode_factors;
        const bool clears_top = entry.target == d3d_rows::target_x1r5g5b5;
        const auto cell = [&](int x, int y) { return grid[std::size_t(y) * std::size_t(w) + std::size_t(x)]; };
        make_windows(
            entry.mode, key.width(), left, top, w, h, m_places, m_data, m_columns,
            [&](int x, int y) { return cell(x, y) >= 0; },
            [&](std::uint32_t* window, int lane, int x, int y) {
                if (cell(x, y) < 0) return;
                const PixelSink::Pixel& p = pixels[std::size_t(cell(x, y))];
                if (entry.mode != mode_factors) {
                    put_added(entry.mode, entry.target, window, lane,
                              (clears_top ? 0xFF000000u : 0u) | std::uint32_t(p.s[0] / 255) << 16 |
                                  std::uint32_t(p.s[1] / 255) << 8 | std::uint32_t(p.s[2] / 255));
                    return;
                }
                // Blue, green, red, X: S at words 2 lane on, F 16 words on.
                const std::uint16_t s[4] = {p.s[2], p.s[1], p.s[0], 0};
                const std::uint16_t f[4] = {p.f[2], p.f[1], p.f[0], std::uint16_t(clears_top ? 0 : 255)};
                std::memcpy(window + 2 * lane, s, 8);
                std::memcpy(window + 16 + 2 * lane, f, 8);
            });
    }
    entry.set_windows(key, m_data, m_places, left, top, w, h);
    return store(std::move(entry), bits, pitch);
}

bool QuadMemo::keep_added(const QuadKey& key, int left, int top, int right, int bottom, std::uint32_t* terms,
                          std::size_t terms_pitch, std::uint8_t* bits, std::ptrdiff_t pitch) {
    Entry entry;
    entry.target = key.target();
    entry.kept = key.width() >= 8 && key.target() != d3d_rows::target_x1r5g5b5;
    entry.mode = added_mode(entry.target, key.width());
    const int w = right - left + 1, h = bottom - top + 1;
    const auto cell = [&](int x, int y) -> std::uint32_t& { return terms[std::size_t(y) * terms_pitch + std::size_t(x)]; };
    m_places.clear(), m_data.clear();
    if (entry.kept && w > 0 && h > 0) {
        make_windows(
            entry.mode, key.width(), left, top, w, h, m_places, m_data, m_columns,
            [&](int x, int y) { return cell(x, y) != 0; },
            // An undrawn pixel's zeros are terms that leave it as it is.
            [&](std::uint32_t* window, int lane, int x, int y) {
                put_added(entry.mode, entry.target, window, lane, cell(x, y));
            });
    }
    entry.set_windows(key, m_data, m_places, left, top, w, h);
    if (w > 0)
        for (int y = 0; y < h; ++y) std::fill_n(&cell(0, y), std::size_t(w), 0u);
    return store(std::move(entry), bits, pitch);
}

bool QuadMemo::store(Entry&& entry, std::uint8_t* bits, std::ptrdiff_t pitch) {
    entry.used = m_draws;
    const std::size_t size = sizeof(Entry) + entry.size();
    if (m_bytes + size > most_bytes && m_draws > draws_kept) drop_unused(m_draws - draws_kept);
    if (m_bytes + size > most_bytes) return false;
    const std::uint64_t h = entry.hash;
    const auto [it, added] = m_entries.try_emplace(h);
    if (!added) m_bytes -= sizeof(Entry) + it->second.size();
    const std::size_t listed = added ? m_list.size() : it->second.listed;
    it->second = std::move(entry);
    it->second.listed = listed;
    if (added) m_list.emplace_back();
    m_list[listed] = {&it->second, it->second.place};
    m_bytes += size;
    set_bit(m_held, it->second.place, true);
    Front& slot = to_front(it->second);
    if (!it->second.kept) return false;
    drawn_after(it->second, slot, bits, pitch, pixel_bytes(it->second.target));
    replay(it->second, bits, pitch);
    return true;
}

void QuadMemo::drawn_after(Entry& entry, const Front& slot, std::uint8_t* bits, std::ptrdiff_t pitch, int bytes) {
    for (int k = 0; k < ahead; ++k)
        if (m_last[k] && m_last[k] != &entry) m_last[k]->next[k] = slot, m_last[k]->next_set[k] = &slot;
    for (int k = ahead - 1; k > 0; --k) m_last[k] = m_last[k - 1];
    m_last[0] = &entry;
    // The lines of the quads that came after this one last time; those of
    // the next ones were most likely fetched as the quad before was drawn,
    // one further on, and are fetched again only where that one's were not
    // (the order changed, or that quad was not drawn from the memo).
    const Entry* fetched_before[ahead];
    std::copy_n(m_fetched, ahead, fetched_before);
    for (int k = 0; k < ahead; ++k) {
        const Entry* const next = entry.next[k].entry;
        m_fetched[k] = next;
        if (!next || (k + 1 < ahead && fetched_before[k + 1] == next)) continue;
        __builtin_prefetch(entry.next_set[k]);
        const auto* at = reinterpret_cast<const char*>(next);
        for (std::size_t line = 0; line < (sizeof(Entry) + 63) / 64; ++line) __builtin_prefetch(at + 64 * line);
        fetch_lines(entry.next[k], bits, pitch, bytes);
    }
}

void QuadMemo::replay(const Entry& entry, std::uint8_t* bits, std::ptrdiff_t pitch) const {
    if (!entry.count) return;
    const bool avx2 = d3d_environment().avx2_rows && m_avx2;
    m_kernels[avx2][entry.mode][entry.target](entry.places(), entry.data(), entry.count, bits, pitch);
}

void QuadMemo::drop_unused(std::uint64_t before) {
    std::fill_n(m_last, ahead, nullptr);
    std::fill_n(m_fetched, ahead, nullptr);
    // The entries are read through the list, a few fetched ahead (the
    // map's own order would wait for each in turn); a dropped one leaves
    // its front slot empty (a quad of its set that had to leave the front
    // is still found in the map, its set marked spilled) and its place in
    // the list to the last.
    constexpr std::size_t fetched_ahead = 8;
    bool dropped = false;
    for (std::size_t i = 0; i < m_list.size();) {
        if (i + fetched_ahead < m_list.size()) __builtin_prefetch(&m_list[i + fetched_ahead].entry->used);
        Entry* const entry = m_list[i].entry;
        if (entry->used >= before) {
            ++i;
            continue;
        }
        for (Front* slot = front_set(m_list[i].place), *end = slot + 2; slot != end; ++slot)
            if (slot->entry == entry) *slot = Front{};
        m_bytes -= sizeof(Entry) + entry->size();
        const std::uint64_t hash = entry->hash;
        if (i + 1 < m_list.size()) {
            m_list[i] = m_list.back();
            m_list[i].entry->listed = i;
        }
        m_list.pop_back();
        m_entries.erase(hash);
        dropped = true;
    }
    if (!dropped) return;
    // The places held, and the sets spilled: those with a quad kept that
    // their front does not hold.
    std::fill(m_held.begin(), m_held.end(), 0);
    std::fill(m_front_spilled.begin(), m_front_spilled.end(), false);
    for (std::size_t i = 0; i < m_list.size(); ++i) {
        if (i + fetched_ahead < m_list.size()) __builtin_prefetch(front_set(m_list[i + fetched_ahead].place));
        const Listed& item = m_list[i];
        set_bit(m_held, item.place, true);
        const Front* const set = front_set(item.place);
        if (set[0].entry != item.entry && set[1].entry != item.entry)
            m_front_spilled[item.place & (front_sets - 1)] = true;
    }
}

QuadMemo::Front& QuadMemo::to_front(Entry& entry) {
    const std::uint64_t hash = entry.hash;
    Front* const set = front_set(entry.place);
    // The slot holding the hash already, else an empty one, else the
    // second (the first then keeps the one put there earlier).
    Front* slot = set[1].hash == hash && set[1].entry ? set + 1 : set[0].hash == hash || !set[0].entry ? set : set + 1;
    if (slot->entry && slot->hash != hash) m_front_spilled[entry.place & (front_sets - 1)] = true;
    // The lines the block spans (from the line its first word is in).
    const auto first = reinterpret_cast<std::uintptr_t>(entry.block.data());
    const std::size_t lines = (first + entry.size() - 1) / 64 - first / 64 + 1;
    *slot = {hash, &entry, entry.kept ? entry.block.data() : nullptr, std::uint16_t(std::min<std::size_t>(lines, 64)),
             entry.box};
    return *slot;
}

void QuadMemo::Entry::set_windows(const QuadKey& key, const std::vector<std::uint32_t>& data,
                                  const std::vector<std::int32_t>& places, int left, int top, int w, int h) {
    hash = key.hash, place = key.place;
    count = data.size() / std::size_t(words_per_window(mode));
    block.resize(key_words + data.size() + places.size());
    std::memcpy(block.data(), key.words, sizeof key.words);
    std::copy(data.begin(), data.end(), block.begin() + std::ptrdiff_t(key_words));
    std::copy(places.begin(), places.end(), block.begin() + std::ptrdiff_t(key_words + data.size()));
    // A row's window is all a quad of rows touches there.
    if (mode == mode_add16_rows) left = places[0], top = places[1], w = window_pixels(mode), h = int(count);
    if (count && left <= INT16_MAX && top <= INT16_MAX)
        box = {std::int16_t(left), std::int16_t(top), std::uint8_t(std::min(w, 255)), std::uint8_t(std::min(h, 32))};
}

std::uint32_t* QuadMemo::scratch(std::size_t pixels) {
    if (m_scratch.size() < pixels) m_scratch.resize(pixels, 0);
    return m_scratch.data();
}

void QuadMemo::end_scene() {
    settle();
    // The draws of the last few scenes, at least draws_kept, in stamps
    // (held to half the stamps' turn, so that a stamp a turn old is seldom
    // taken for a new one).
    const std::uint64_t since = std::max(m_draws - m_scene_ends[m_scenes % scenes_kept], draws_kept);
    m_seen_reach = std::uint32_t(std::min<std::uint64_t>(since >> seen_unit_shift, seen_stamps / 2));
    m_scene_ends[m_scenes % scenes_kept] = m_draws;
    ++m_scenes;
    // Every few scenes, the quads no draw of the last few took go.
    if (m_scenes % scenes_kept == 0 && m_scenes > scenes_kept) drop_unused(m_scene_ends[m_scenes % scenes_kept]);
}

}  // namespace platform::d3d_memo

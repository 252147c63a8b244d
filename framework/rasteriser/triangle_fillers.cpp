// The filler family is one skeleton (vertex sort, edge set-up, row and span
// walk with the top-left fill rule) instantiated per (pixel format, features),
// so that no per-pixel step tests a feature: the compiler drops every branch
// the combination does not need.
#include "framework/rasteriser/triangle_fillers.h"
#include "framework/rasteriser/triangle_filler_skeleton.h"
#include "framework/rasteriser/triangle_spans.h"
#include "framework/rasteriser/quad_memo.h"

#include <array>
#include <utility>

namespace Kiln {

TriangleFiller triangle_filler_table[triangle_filler_table_size] = {};
QuadFiller quad_filler_table[triangle_filler_table_size] = {};

void fill_nothing(const FixedVertex*, void*, unsigned, const FillerTexture*, const FillerColor*) {
    // An untextured triangle without vertex colours changes no pixel.
}

namespace {

// The filler of one slot. Untextured slots without vertex colours draw
// nothing; untextured slots ignore the blend and filter bits.
template <Format P, int Slot>
constexpr TriangleFiller filler_for_slot() {
    constexpr int features = Slot & 31;
    if constexpr (!(features & FILL_TEXTURED)) {
        if constexpr (!(features & FILL_VERTEX_COLORS)) {
            return &fill_nothing;
        } else {
            return &fill_triangle<P, features & (FILL_VERTEX_COLORS | FILL_TINT)>;
        }
    } else if constexpr (P == Format::xrgb && (features == FILL_TEXTURED || features == (FILL_TEXTURED | FILL_FILTERED))) {
        // Opaque writes only: the two 32-bit formats share these fillers.
        return &fill_triangle<Format::argb, features>;
    } else {
        return &fill_triangle<P, features>;
    }
}

template <Format P, int... Slots>
void fill_group(TriangleFiller* group, std::integer_sequence<int, Slots...>) {
    ((group[Slots] = filler_for_slot<P, Slots>()), ...);
}

template <Format P, int... Slots>
void fill_plain_group(TriangleFiller* group, std::integer_sequence<int, Slots...>) {
    ((group[Slots] = (Slots & FILL_TEXTURED) ? &fill_triangle<P, Slots, true> : filler_for_slot<P, Slots>()), ...);
}

}  // namespace

TriangleFiller plain_triangle_filler(int index) {
    static const auto table = [] {
        std::array<TriangleFiller, triangle_filler_table_size> plain{};
        using Slots = std::make_integer_sequence<int, 32>;
        fill_plain_group<Format::argb>(plain.data() + FILL_GROUP_ARGB, Slots{});
        fill_plain_group<Format::xrgb>(plain.data() + FILL_GROUP_XRGB, Slots{});
        fill_plain_group<Format::rgb565>(plain.data() + FILL_GROUP_565, Slots{});
        fill_plain_group<Format::rgb555>(plain.data() + FILL_GROUP_555, Slots{});
        return plain;
    }();
    return index >= 0 && index < triangle_filler_table_size ? table[static_cast<std::size_t>(index)] : nullptr;
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
bool processor_has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

bool g_avx2_allowed = true;

}  // namespace

void init_software_triangle_fillers() {
    using Slots = std::make_integer_sequence<int, 32>;
    fill_group<Format::argb>(triangle_filler_table + FILL_GROUP_ARGB, Slots{});
    fill_group<Format::xrgb>(triangle_filler_table + FILL_GROUP_XRGB, Slots{});
    fill_group<Format::rgb565>(triangle_filler_table + FILL_GROUP_565, Slots{});
    fill_group<Format::rgb555>(triangle_filler_table + FILL_GROUP_555, Slots{});
    for (QuadFiller& quad : quad_filler_table) quad = nullptr;
    quad_replay = &replay_star_windows;
    quad_resolve_span = &resolve_star_span;
    quad_prepare_window = &prepare_star_window;
#if defined(__x86_64__) || defined(__i386__)
    // The stars' slot hands its spans to the eight-pixel kernel.
    if (g_avx2_allowed && processor_has_avx2()) {
        constexpr int star = FILL_TEXTURED | FILL_BLEND;
        triangle_filler_table[FILL_GROUP_ARGB | star] = &triangle_spans::fill_star_triangle_avx2;
        quad_filler_table[FILL_GROUP_ARGB | star] = &triangle_spans::fill_star_quad_avx2;
        quad_replay = &triangle_spans::replay_star_windows_avx2;
        quad_resolve_span = &triangle_spans::resolve_star_span_avx2;
        quad_prepare_window = &triangle_spans::prepare_star_window_avx2;
    }
#endif
}

bool allow_avx2_triangle_fillers(bool allowed) {
    g_avx2_allowed = allowed;
    init_software_triangle_fillers();
#if defined(__x86_64__) || defined(__i386__)
    return allowed && processor_has_avx2();
#else
    return false;
#endif
}

}  // namespace Kiln

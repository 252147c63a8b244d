// A target pixel as the quad memo's kernels mix it (see d3d_quad_memo.h):
// widened to a 0xXXRRGGBB word of 8-bit channels the way the device's rule
// reads it (narrow channels keep their low bits 0; the X byte holds an
// X1R5G5B5 target's top bit as 0x80, an XRGB target's top byte as it is),
// and stored back the way the rule writes it. Internal to the device.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/d3d_quad_memo.h"
#include "platform/d3d_rows.h"

namespace platform::d3d_memo {

// The bytes of a target pixel.
constexpr int pixel_bytes(d3d_rows::TargetFormat target) { return target == d3d_rows::target_xrgb ? 4 : 2; }
template <d3d_rows::TargetFormat Target>
constexpr int target_bytes = pixel_bytes(Target);

// Where window k of a replay starts in the target (see Replay), given where
// window k - 1 started: add16_rows windows step down a row each.
template <d3d_rows::TargetFormat Target, Mode M>
inline std::uint8_t* window_at(const std::int32_t* places, std::size_t k, std::uint8_t* bits, std::ptrdiff_t pitch,
                               std::uint8_t* before) {
    if (M == mode_add16_rows && k) return before + pitch;
    const std::size_t at = M == mode_add16_rows ? 0 : 2 * k;
    return bits + places[at + 1] * pitch + std::ptrdiff_t(places[at]) * target_bytes<Target>;
}

template <d3d_rows::TargetFormat Target>
constexpr std::uint32_t widen(std::uint32_t w) {
    if constexpr (Target == d3d_rows::target_xrgb) {
        return w;
    } else if constexpr (Target == d3d_rows::target_r5g6b5) {
        return (w & 0xF800) << 8 | (w & 0x07E0) << 5 | (w & 0x001F) << 3;
    } else {
        return (w & 0x8000) << 16 | (w & 0x7C00) << 9 | (w & 0x03E0) << 6 | (w & 0x001F) << 3;
    }
}

template <d3d_rows::TargetFormat Target>
constexpr std::uint32_t narrow(std::uint32_t o) {
    if constexpr (Target == d3d_rows::target_xrgb) {
        return o;
    } else if constexpr (Target == d3d_rows::target_r5g6b5) {
        return (o >> 8 & 0xF800) | (o >> 5 & 0x07E0) | (o >> 3 & 0x001F);
    } else {
        return (o >> 16 & 0x8000) | (o >> 9 & 0x7C00) | (o >> 6 & 0x03E0) | (o >> 3 & 0x001F);
    }
}

// A 16-bit target pixel with an add16 term added (see Mode): each channel
// the sum of the two held to the channel's top, an X1R5G5B5 pixel's top bit
// cleared where the term's is set.
template <d3d_rows::TargetFormat Target>
constexpr std::uint32_t added16(std::uint32_t d, std::uint32_t t) {
    static_assert(Target != d3d_rows::target_xrgb, "16-bit targets only");
    constexpr bool r5g6b5 = Target == d3d_rows::target_r5g6b5;
    constexpr std::uint32_t channels[3] = {r5g6b5 ? 0xF800u : 0x7C00u, r5g6b5 ? 0x07E0u : 0x03E0u, 0x001Fu};
    std::uint32_t out = r5g6b5 ? 0 : d & ~t & 0x8000u;
    for (const std::uint32_t c : channels) out |= std::min((d & c) + (t & c), c);
    return out;
}


// The kernel of a family for a quad's mode and target: `family` is called as
// family.template operator()<Target, M>() and gives its kernel for them (an
// add16 or add16_rows quad's target is one of the 16-bit ones).
template <class Family>
Replay pick_replay(Mode mode, d3d_rows::TargetFormat target, Family family) {
    const auto of_mode = [&]<Mode M>() -> Replay {
        if constexpr (adds16(M))
            return target == d3d_rows::target_r5g6b5 ? family.template operator()<d3d_rows::target_r5g6b5, M>()
                                                     : family.template operator()<d3d_rows::target_x1r5g5b5, M>();
        else
            switch (target) {
                case d3d_rows::target_xrgb: return family.template operator()<d3d_rows::target_xrgb, M>();
                case d3d_rows::target_r5g6b5: return family.template operator()<d3d_rows::target_r5g6b5, M>();
                default: return family.template operator()<d3d_rows::target_x1r5g5b5, M>();
            }
    };
    switch (mode) {
        case mode_add: return of_mode.template operator()<mode_add>();
        case mode_add16: return of_mode.template operator()<mode_add16>();
        case mode_add16_rows: return of_mode.template operator()<mode_add16_rows>();
        default: return of_mode.template operator()<mode_factors>();
    }
}

}  // namespace platform::d3d_memo

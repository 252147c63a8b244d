// The drawing benchmark's operations that have a goal against a yardstick,
// set up once and run again and again: ours (drawing_bench.cpp,
// surface_rows_bench.cpp) and pixman's (pixman_bench.cpp, when pixman is
// there). Each is a benchmark row of its own, and paired_bench.cpp times it
// against its yardstick in one benchmark.
#pragma once

#include "interleaved.h"

namespace bench {

// Frame-sized blits of the sprite sheet: kind 0 alpha onto the opaque frame,
// 1 alpha onto a translucent frame, 2 additive, 3 tinted (onto the opaque
// frame).
Operation ours_blit(int kind);
// The sheet stretched onto the frame, filtered: range 2 twice up, -2 half down.
Operation ours_stretch(int range, bool nearest);
Operation ours_rotated_bilinear();
Operation ours_font_string();
Operation ours_whole_frame();
// 200 sprites of size x size; kinds as in BM_ours_sprites.
Operation ours_sprites(int size, int kind);
// The 64 x 64 sprite mix onto a display surface: layout 0 XRGB, 1 5-6-5,
// 2 5-5-5; kind 0 alpha, 2 additive, 3 tinted.
Operation ours_surface_sprites(int layout, int kind);

#ifdef KILN_BENCH_PIXMAN
Operation pixman_blit(int kind);
Operation pixman_scaled(int range, bool nearest);
Operation pixman_rotated_bilinear();
Operation pixman_font_string();
Operation pixman_whole_frame();
Operation pixman_sprites(int size, int kind);
Operation pixman_surface_sprites(int layout, int kind);
#endif

}  // namespace bench

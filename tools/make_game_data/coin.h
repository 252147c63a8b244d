// The spinning coin: eight frames of a gold coin turning about its upright
// axis, each trimmed to its visible pixels and packed into one strip, with
// the animation file that tells where each frame lies in the strip and
// where it is drawn within the full frame (the "_anim.dat" beside the
// picture, written through the object streams).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace game_data {

constexpr int coin_frame_size = 32;
constexpr int coin_frame_count = 8;

// The untrimmed frames, 0xAARRGGBB, coin_frame_size squared each.
std::vector<std::vector<std::uint32_t>> coin_frames();

// Writes "coin.png" (one column of coin_frame_count cells of
// coin_frame_size, the trimmed frames packed from the top) and
// "coin_anim.dat" into `images_folder` (made when missing); throws
// std::runtime_error when a file cannot be written.
void write_coin(const std::string& images_folder);

// The animation file beside a picture of `frames` untrimmed frames of
// frame_width x frame_height stacked top to bottom: "a/b.png" gets
// "a/b_anim.dat", each frame its own cell drawn at the frame's origin. Every
// picture the game plays as an animation has one; throws
// std::runtime_error when it cannot be written.
void write_strip_animation(const std::string& picture, int frame_width, int frame_height, int frames);

}  // namespace game_data

// The jigsaw puzzle's settings, read under the game's prefix P of the
// mini-games file: the picture, its mask and its frame (P/@image_fname,
// P/@mask_fname, P/@back_fname), the scatter area from (0, 0)
// (P/@screen_size "w;h"), the picture's top-left (P/@image_pos "x;y"), the
// loose pieces' shadow (P/piece/shadow/@shift "x;y", @alpha 0..256) and the
// attaching (P/piece/attach/@distance in pixels, @initial_speed and
// @acceleration in glide fractions per second and per second squared).
// Pairs are truncated toward zero.
//
// Refused with the library's runtime error: a shadow alpha above 256 (it
// would wrap into the colour byte), pairs beyond a million pixels, a
// distance above a million, and speeds that are not finite.
#pragma once

#include <string>

#include "tovik/geometry.h"
#include "tovik/kiln/mini_game_base.h"

namespace tovik::kiln {
class XmlReader;
}

namespace tovik::puzzle {

class PuzzleSettings : public kiln::MiniGameSettingsBase {
public:
    static constexpr int max_position = 1000000;
    static constexpr unsigned max_alpha = 256;

    // on_attach is the notification: called when a released piece starts
    // gliding home.
    PuzzleSettings(const kiln::XmlReader& reader, const std::string& path, CursorPosition cursor_position,
                   Notify on_attach);
    ~PuzzleSettings() override;

    std::string image_fname;
    std::string mask_fname;
    std::string back_fname;
    math::Vector2<int> screen_size{0, 0};
    math::Point2<int> image_pos{0, 0};
    math::Vector2<int> shadow_shift{0, 0};
    unsigned shadow_alpha = 0;
    unsigned attach_distance = 0;
    float initial_speed = 0.0f;
    float acceleration = 0.0f;
};

}  // namespace tovik::puzzle

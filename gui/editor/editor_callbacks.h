// The level editor's record of values and commands, shared with the editor
// dialog: the dialog reads the fields and lists, writes what the developer
// changes and calls the matching command; the editor fills the fields when
// the selection changes and calls editor_apply_params so that the dialog
// reads them again.
//
// The order of the members is part of the contract with the dialog: first
// the 40 commands, then the fields, then the lists with their indices.
// Change both sides together.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tovik::game::gui {

struct EditorCallbacks {
    using Callback = std::function<void()>;
    static constexpr int callback_count = 40;

    // --- Commands (index 0 to 39) ---
    Callback switch_level;         // 0
    Callback set_obj_edit_mode_0;  // 1 .. 5: set_obj_edit_mode with 0 .. 4
    Callback set_obj_edit_mode_1;
    Callback set_obj_edit_mode_2;
    Callback set_obj_edit_mode_3;
    Callback set_obj_edit_mode_4;
    Callback unused_6;  // does nothing
    Callback next_plane;
    Callback previous_plane;
    Callback reload_objects;
    Callback save_marking;  // 10
    Callback apply_object;
    Callback apply_dyn_obj;
    Callback apply_point;
    Callback apply_data_bytes;
    Callback apply_position_flag;
    Callback apply_place_flag1;
    Callback apply_place_flag2;
    Callback apply_place_flag3;
    Callback apply_place_value;
    Callback raise_depth;  // 20
    Callback lower_depth;
    Callback delete_place;
    Callback apply_flip_x;
    Callback apply_flip_y;
    Callback apply_tint;
    Callback apply_param0;
    Callback apply_param1;
    Callback apply_param2;
    Callback apply_hue;
    Callback apply_param4;  // 30
    Callback apply_angle;
    Callback apply_scale;
    Callback apply_shadow_param4;
    Callback apply_shadow_angle;
    Callback apply_shadow_scale;
    Callback apply_shadow;
    Callback raise_state_depth;
    Callback lower_state_depth;
    Callback editor_apply_params;  // 39: set by the dialog

    // --- Fields ---
    float x = 0;
    float y = 0;
    std::string data;
    std::string dyn_obj_id;
    std::uint8_t place_flag2 = 0;
    std::uint8_t place_flag3 = 0;
    std::uint8_t position_flag = 0;
    std::uint8_t place_flag1 = 0;
    std::uint8_t flip_x = 0;
    std::uint8_t flip_y = 0;
    std::uint8_t tint = 0;
    std::int32_t place_value = 0;
    float param0 = 0;
    float param1 = 0;
    float param2 = 0;
    float hue = 0;
    float param4 = 0;
    float angle = 0;
    float scale = 0;
    float shadow_param4 = 0;
    float shadow_angle = 0;
    float shadow_scale = 0;
    float brush_size = 0;  // the dialog's alone

    // --- Lists ---
    std::vector<std::string> level_names;
    std::int32_t level_index = 0;
    std::vector<std::string> shadow_names;
    std::int32_t shadow_index = 0;
    std::vector<std::pair<std::string, std::string>> objects;  // (group, name)
    std::int32_t object_index = 0;
    std::vector<std::pair<std::string, std::int32_t>> dyn_objs;  // (id, state count)
    std::string state_dyn_obj_id;
    std::int32_t state_index = 0;

    // Command i (0 to 39) in the order above.
    Callback& callback(int i);
    // The command's name in the order above; empty outside 0 to 39.
    static const char* callback_name(int i);
};

// The tint colour of a hue field value: the three values 0 to 255 of the
// colour wheel (0 red, -0.5 yellow-green, 1 cyan); any hue gives a colour
// of the wheel.
std::array<float, 3> hue_to_color(float hue);

}  // namespace tovik::game::gui

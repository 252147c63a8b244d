// The first look of the menus: button templates (four state pictures each),
// the state sounds of the buttons, the tooltip frame, the two logos, the
// main menu's background and the image fonts these use. The pictures are
// drawn here; the fonts are rendered from DejaVu through the framework's
// FreeType path into an atlas with its font descriptor. The language skin
// (skin_en.xml) and the resource manifest (resources.xml) name them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace game_data {

struct Canvas;

// The main menu's corner logos (the emblem over the name).
inline constexpr int corner_logo_width = 184;
inline constexpr int corner_logo_height = 112;

// The button templates under menu/buttons/ and their picture sizes.
struct ButtonTemplate {
    const char* name;
    int width;
    int height;
};
const std::vector<ButtonTemplate>& button_templates();

// The state words of the pictures and sounds.
const std::vector<std::string>& button_states();

// A 22050 Hz 16-bit mono WAVE file of the samples.
std::string wave_of(const std::vector<std::int16_t>& samples);
// A short tone gliding from f0 to f1 with a fast attack and an exponential
// decay.
std::vector<std::int16_t> blip(double f0, double f1, double seconds, double volume);

// The bytes of the state sound of `state` (22050 Hz 16-bit mono WAVE).
std::string button_state_sound(const std::string& state);

// Writes the canvas with a title in bold DejaVu Sans of `pixels` centred
// across it at height `cy`.
void write_titled_canvas(const std::string& file, const Canvas& canvas, const std::string& title, int cy, int pixels,
                         std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// Writes everything into the game's data folder `data` (folders made when
// missing); throws std::runtime_error when a file cannot be written.
void write_menu_look(const std::string& data);

}  // namespace game_data

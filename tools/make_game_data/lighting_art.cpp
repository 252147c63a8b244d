#include "tools/make_game_data/lighting_art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/make_game_data/art.h"

namespace game_data {

namespace {

std::uint32_t argb(float a, float r, float g, float b) {
    const auto byte = [](float v) { return std::uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// A darkness picture: a cool night tone, a little deeper towards the
// corners. `alpha` 1 makes the opaque picture of the hardware path.
std::vector<std::uint32_t> darkness(float alpha, float r, float g, float b) {
    std::vector<std::uint32_t> px(std::size_t(darkness_width) * darkness_height);
    for (int y = 0; y < darkness_height; ++y)
        for (int x = 0; x < darkness_width; ++x) {
            const float dx = (float(x) + 0.5f) / darkness_width - 0.5f;
            const float dy = (float(y) + 0.5f) / darkness_height - 0.5f;
            const float deeper = 1.0f - 0.45f * std::min(1.0f, (dx * dx + dy * dy) * 2.0f);
            px[std::size_t(y) * darkness_width + x] =
                alpha >= 1.0f ? argb(1.0f, r * deeper, g * deeper, b * deeper)
                              : argb(std::min(1.0f, alpha / deeper), r, g, b);
        }
    return px;
}

// An opaque light: warm white at the centre falling to black at the rim, so
// that adding it brightens only the lit circle.
std::vector<std::uint32_t> light(int size, float r, float g, float b, float falloff) {
    std::vector<std::uint32_t> px(std::size_t(size) * size);
    const float c = float(size) / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float d = std::hypot(float(x) + 0.5f - c, float(y) + 0.5f - c) / c;
            const float k = d >= 1.0f ? 0.0f : std::pow(1.0f - d, falloff);
            px[std::size_t(y) * size + x] = argb(1.0f, r * k, g * k, b * k);
        }
    return px;
}

}  // namespace

void write_lighting_art(const std::string& data) {
    const std::string d = data + "/";
    std::filesystem::create_directories(d + "gui/images");
    write_picture(d + "gui/images/darkening_study.png", darkness_width, darkness_height,
                  darkness(1.0f, 0.22f, 0.2f, 0.34f));
    write_picture(d + "gui/images/darkening_software.png", darkness_width, darkness_height,
                  darkness(0.74f, 0.02f, 0.02f, 0.07f));
    write_picture(d + "gui/light_glow.png", 320, 320, light(320, 1.0f, 0.88f, 0.62f, 1.2f));
    write_picture(d + "gui/images/LightSource.png", 220, 220, light(220, 1.0f, 0.95f, 0.85f, 1.1f));
}

}  // namespace game_data

// A stand-in application for the image tests: records what the images ask of
// it and can pretend to hold textures and a 3D display.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>

#include "framework/graphics/graphics_host.h"
#include "framework/graphics/memory_image.h"

namespace kiln_test {

class FakeGraphicsHost : public Kiln::GraphicsHost {
public:
    std::set<Kiln::MemoryImage*> live;
    int texture_releases = 0;
    int cleanup_requests = 0;
    bool three_d = false;
    bool read_back_ok = true;
    std::uint32_t read_back_value = 0xFF123456;
    Kiln::PixelFormat format = Kiln::xrgb8888_format;
    const Kiln::Image* accelerated_target = nullptr;

    void add_memory_image(Kiln::MemoryImage* image) override { live.insert(image); }
    void remove_memory_image(Kiln::MemoryImage* image) override {
        live.erase(image);
        release_image_texture(image);
    }
    void release_image_texture(Kiln::MemoryImage* image) override {
        if (image->texture) {
            image->texture = nullptr;
            ++texture_releases;
        }
    }
    bool read_texture_back(Kiln::MemoryImage* image, std::uint32_t* pixels) override {
        if (!read_back_ok) return false;
        std::fill_n(pixels, image->pixel_count(), read_back_value);
        return true;
    }
    bool is_3d_enabled() const override { return three_d; }
    Kiln::PixelFormat display_pixel_format() const override { return format; }
    bool is_accelerated_drawing_target(const Kiln::Image* image) const override {
        return image && image == accelerated_target;
    }
    void request_shared_image_cleanup() override { ++cleanup_requests; }
};

// Installs a host as the global application for the object's lifetime.
class ScopedGraphicsHost {
public:
    explicit ScopedGraphicsHost(Kiln::GraphicsHost* host) : m_previous(Kiln::set_graphics_host(host)) {}
    ~ScopedGraphicsHost() { Kiln::set_graphics_host(m_previous); }
    ScopedGraphicsHost(const ScopedGraphicsHost&) = delete;
    ScopedGraphicsHost& operator=(const ScopedGraphicsHost&) = delete;

private:
    Kiln::GraphicsHost* m_previous;
};

// A texture pointer for images that should look as if they had one; the fake
// host never dereferences it.
inline Kiln::TextureData* fake_texture() {
    static int token;
    return reinterpret_cast<Kiln::TextureData*>(&token);
}

// A memory image of the given size holding `pixels` (row by row).
inline void fill_image(Kiln::MemoryImage& image, int w, int h, std::initializer_list<std::uint32_t> pixels) {
    image.allocate(w, h);
    std::uint32_t* p = image.pixels();
    std::copy(pixels.begin(), pixels.end(), p);
    image.bits_changed();
}

}  // namespace kiln_test

// The application's image sets: every live memory image (so that all of
// them can give up their display surfaces before the display is made again
// and take them back after), and the images shared by file path. Both are
// changed and walked under the display's lock, since the loading thread
// makes images while the main thread may be re-creating the display.
//
// Installed as the graphics host: images made while the application exists
// register here by themselves.
#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <string>

#include "framework/foundation/critical_section.h"
#include "framework/graphics/graphics_host.h"
#include "framework/graphics/resource_host.h"
#include "framework/graphics/shared_image.h"

namespace Kiln {

class AppBase;

class AppImageSet : public GraphicsHost {
public:
    explicit AppImageSet(AppBase& app);
    // Leaves the images that outlive the application without a host.
    ~AppImageSet() override;

    // --- GraphicsHost ---
    void add_memory_image(MemoryImage* image) override;
    void remove_memory_image(MemoryImage* image) override;
    void release_image_texture(MemoryImage* image) override;
    bool read_texture_back(MemoryImage*, std::uint32_t*) override { return false; }
    bool is_3d_enabled() const override;
    PixelFormat display_pixel_format() const override;
    bool is_accelerated_drawing_target(const Image* image) const override;
    void request_shared_image_cleanup() override;

    // Runs `visit` for every live image, holding the lock for the whole walk.
    template <class Visit>
    void for_each_image(Visit visit) {
        CriticalSectionGuard guard(lock());
        for (MemoryImage* image : m_images) visit(image);
    }
    SharedImageHandle get_shared(const std::string& path, const std::string& variant, bool* is_new);
    void purge_shared();
    std::size_t image_count();
    std::size_t shared_count();

private:
    CriticalSection& lock() const;

    AppBase& m_app;
    mutable CriticalSection m_own_lock;
    std::set<MemoryImage*> m_images;
    SharedImageCache m_shared;
};

// What the font and resource code asks of the application: its shared
// images, its image loading and copying, its error box and its sound slots.
class AppResourceHost : public ResourceHost {
public:
    explicit AppResourceHost(AppBase& app) : m_app(app) {}
    SharedImageHandle get_shared_image(const std::string& path, const std::string& variant, bool* created) override;
    std::unique_ptr<MemoryImage> get_image(const std::string& path, bool scan_alpha) override;
    std::unique_ptr<MemoryImage> copy_image(MemoryImage& image) override;
    void show_error_box(const std::string& text) override;
    int get_free_sound_id() override;
    bool load_sound(int id, const std::string& file_name) override;
    void release_sound(int id) override;
    bool set_sound_base_volume(int id, double volume) override;
    bool set_sound_base_pan(int id, int pan) override;

private:
    AppBase& m_app;
};

}  // namespace Kiln

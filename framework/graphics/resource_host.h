// The calls the font and resource code makes up into the application: its
// shared-image cache and image loader, its sound manager's slots (ids 0 to
// 255) and its error box. The application implements this interface and
// installs itself with set_resource_host; without one (tools, tests) the
// helpers below load images into a cache of their own and treat sounds and
// error boxes as absent.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/memory_image.h"
#include "framework/graphics/shared_image.h"

namespace Kiln {

class ResourceHost {
public:
    virtual ~ResourceHost() = default;

    // The shared image of (path, variant); `created` (when given) tells
    // whether this call made the cache entry. The handle holds no image when
    // the file did not load.
    virtual SharedImageHandle get_shared_image(const std::string& path, const std::string& variant,
                                               bool* created) = 0;
    // A new display image loaded from the file, owned by the caller, or null.
    virtual std::unique_ptr<MemoryImage> get_image(const std::string& path, bool scan_alpha) = 0;
    // A new memory image holding a copy of the whole image.
    virtual std::unique_ptr<MemoryImage> copy_image(MemoryImage& image) = 0;
    // Shows the text to the user and returns once it was seen.
    virtual void show_error_box(const std::string& text) = 0;

    // The sound manager's slots: the lowest free id or -1; loading releases
    // what the id held first; false for ids above 255 or unreadable files.
    virtual int get_free_sound_id() = 0;
    virtual bool load_sound(int id, const std::string& file_name) = 0;
    virtual void release_sound(int id) = 0;
    virtual bool set_sound_base_volume(int id, double volume) = 0;
    virtual bool set_sound_base_pan(int id, int pan) = 0;
};

// The one application of the process, null before it exists.
ResourceHost* resource_host();
// Installs the application (null: none) and returns the previous one.
ResourceHost* set_resource_host(ResourceHost* host);

// An image file read into a new memory image whose path is `path`; null when
// the file does not load.
std::unique_ptr<MemoryImage> load_image_file(const std::string& path, bool scan_alpha);

// The host's operations, null-safe: without a host shared images come from a
// cache of the process's own, an image copy is a plain memory image, and an
// error box goes to the standard error stream.
SharedImageHandle host_shared_image(ResourceHost* host, const std::string& path, const std::string& variant,
                                    bool* created);
std::unique_ptr<MemoryImage> host_image(ResourceHost* host, const std::string& path, bool scan_alpha);
std::unique_ptr<MemoryImage> host_copy_image(ResourceHost* host, MemoryImage& image);
void host_error_box(ResourceHost* host, const std::string& text);

// A complete host without a display or an audio device, for tools and tests:
// a real shared-image cache over the image files, 256 sound slots that only
// remember their file names (a file that does not exist does not load), and
// error boxes kept in a list.
class StandaloneResourceHost : public ResourceHost {
public:
    StandaloneResourceHost();

    SharedImageHandle get_shared_image(const std::string& path, const std::string& variant,
                                       bool* created) override;
    std::unique_ptr<MemoryImage> get_image(const std::string& path, bool scan_alpha) override;
    std::unique_ptr<MemoryImage> copy_image(MemoryImage& image) override;
    void show_error_box(const std::string& text) override;
    int get_free_sound_id() override;
    bool load_sound(int id, const std::string& file_name) override;
    void release_sound(int id) override;
    bool set_sound_base_volume(int id, double volume) override;
    bool set_sound_base_pan(int id, int pan) override;

    SharedImageCache cache;
    std::vector<std::string> error_boxes;
    std::array<std::string, 256> sound_files;
    std::array<double, 256> sound_volumes{};
    std::array<int, 256> sound_pans{};
};

// Installs a host for the object's lifetime.
class ScopedResourceHost {
public:
    explicit ScopedResourceHost(ResourceHost* host) : m_previous(set_resource_host(host)) {}
    ~ScopedResourceHost() { set_resource_host(m_previous); }
    ScopedResourceHost(const ScopedResourceHost&) = delete;
    ScopedResourceHost& operator=(const ScopedResourceHost&) = delete;

private:
    ResourceHost* m_previous;
};

}  // namespace Kiln

/*
 * Routes image, copy and error requests to a given host, or to local fallbacks when that host is
 * null. The helpers act on the host passed to them and do not consult the installed one. Fallbacks
 * and standalone host alike read files through load_image_file. The standalone host keeps its
 * sound slots in three parallel arrays indexed by id, where a non-empty file name marks a slot as
 * taken.
 */
#include "framework/graphics/resource_host.h"

#include <cstdio>

#include "framework/foundation/image_lib.h"
#include "framework/graphics/display_image.h"
#include "platform/paths.h"

namespace Kiln {

namespace {
// Borrowed, not owned: nothing here deletes it, so a host must outlive its installation.
ResourceHost* g_resource_host = nullptr;
}

ResourceHost* resource_host() { return g_resource_host; }

// Handing back the previous host lets nested installations be undone in reverse order, as
// ScopedResourceHost does.
ResourceHost* set_resource_host(ResourceHost* host) {
    ResourceHost* previous = g_resource_host;
    g_resource_host = host;
    return previous;
}

std::unique_ptr<MemoryImage> load_image_file(const std::string& path, bool scan_alpha) {
    ImageLib::ImagePtr loaded = ImageLib::image(path, true);
    if (!loaded || !loaded->pixels) return nullptr;
    std::unique_ptr<MemoryImage> image = make_display_image();
    image->path = path;
    image->set_pixels(loaded->pixels.get(), loaded->width, loaded->height, scan_alpha);
    return image;
}

// The fallback cache is built on the first call without a host and then lasts for the rest of the
// process, separate from any host's own cache.
SharedImageHandle host_shared_image(ResourceHost* host, const std::string& path, const std::string& variant,
                                    bool* created) {
    if (host) return host->get_shared_image(path, variant, created);
    // Without an application, images are still shared by path, in a cache of
    // the process's own.
    static SharedImageCache cache([](const std::string& file) { return load_image_file(file, false); });
    return cache.get(path, variant, created);
}

std::unique_ptr<MemoryImage> host_image(ResourceHost* host, const std::string& path, bool scan_alpha) {
    return host ? host->get_image(path, scan_alpha) : load_image_file(path, scan_alpha);
}

std::unique_ptr<MemoryImage> host_copy_image(ResourceHost* host, MemoryImage& image) {
    if (host) return host->copy_image(image);
    return std::make_unique<MemoryImage>(image);
}

void host_error_box(ResourceHost* host, const std::string& text) {
    if (host)
        host->show_error_box(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

StandaloneResourceHost::StandaloneResourceHost()
    : cache([](const std::string& path) { return load_image_file(path, false); }) {
    // The header's initialiser leaves the volumes at 0.0, so the -1.0 that release_sound also
    // restores has to be filled in here.
    sound_volumes.fill(-1.0);
}

SharedImageHandle StandaloneResourceHost::get_shared_image(const std::string& path, const std::string& variant,
                                                           bool* created) {
    return cache.get(path, variant, created);
}

std::unique_ptr<MemoryImage> StandaloneResourceHost::get_image(const std::string& path, bool scan_alpha) {
    return load_image_file(path, scan_alpha);
}

std::unique_ptr<MemoryImage> StandaloneResourceHost::copy_image(MemoryImage& image) {
    auto copy = std::make_unique<MemoryImage>();
    // An image without pixels yields a new, unfilled image rather than null.
    if (std::uint32_t* pixels = image.pixels()) copy->set_pixels(pixels, image.width, image.height, true);
    return copy;
}

void StandaloneResourceHost::show_error_box(const std::string& text) { error_boxes.push_back(text); }

// Reserves nothing: until load_sound succeeds on the id, another call returns the same one.
int StandaloneResourceHost::get_free_sound_id() {
    for (int id = 0; id < 256; ++id)
        if (sound_files[id].empty()) return id;
    return -1;
}

bool StandaloneResourceHost::load_sound(int id, const std::string& file_name) {
    if (id < 0 || id > 255) return false;
    // Released before the file is checked, so a failed load still empties the slot. It also resets
    // volume and pan, so set those after loading.
    release_sound(id);
    if (file_name.empty() || !platform::path_exists(file_name)) return false;
    sound_files[id] = file_name;
    return true;
}

void StandaloneResourceHost::release_sound(int id) {
    if (id < 0 || id > 255) return;
    sound_files[id].clear();
    sound_volumes[id] = -1.0;
    sound_pans[id] = 0;
}

bool StandaloneResourceHost::set_sound_base_volume(int id, double volume) {
    if (id < 0 || id > 255) return false;
    sound_volumes[id] = volume;
    return true;
}

bool StandaloneResourceHost::set_sound_base_pan(int id, int pan) {
    if (id < 0 || id > 255) return false;
    sound_pans[id] = pan;
    return true;
}

}  // namespace Kiln

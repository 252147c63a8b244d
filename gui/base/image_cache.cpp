/*
 * Serves each request from one of three maps and goes to the skin or the objects data only when
 * the name has no entry yet. An entry is made before its load, so a failure is remembered like a
 * success until clear() or, for interface pictures, forget_image().
 */
#include "gui/base/image_cache.h"

#include "Core/objs_data_reader.h"
#include "framework/graphics/memory_image.h"
#include "platform/paths.h"
#include "tovik/exception.h"
#include "tovik/kiln/skin.h"
#include "tovik/log.h"
#include "tovik/log_path.h"

namespace tovik::game {

ImageCache::ImageCache() = default;
ImageCache::~ImageCache() = default;

void ImageCache::clear() {
    m_images.clear();
    m_object_images.clear();
    m_shadow_images.clear();
}

ImageCache::ImagePtr ImageCache::image(const std::string& name, bool diagnostics) {
    if (const auto found = m_images.find(name); found != m_images.end()) return found->second;
    ImagePtr& entry = m_images[name];
    entry = kiln::skin().load_image(name, true);
    // Reached on the first request only: a name already cached returns above without logging,
    // whatever the flag.
    if (diagnostics) {
        unnamed_info_channel().begin() << "current_directory = \"" << logged_path(platform::current_folder()) << "\")"
                                         << std::endl;
        unnamed_info_channel().begin() << "File::exists(" << name << ".png)" << std::endl;
        if (!entry) begin_expect() << "Could not load image: " << name << std::endl;
    }
    return entry;
}

// True also for a name whose load failed, since its empty entry counts.
bool ImageCache::contains(const std::string& name) const { return m_images.count(name) != 0; }

void ImageCache::forget_image(const std::string& name) {
    const std::size_t n = m_images.erase(name);
    expect(n == 1, "n == 1");
}

ImageCache::ImagePtr ImageCache::object_image(const std::string& name) {
    if (const auto found = m_object_images.find(name); found != m_object_images.end()) return found->second;
    ImagePtr& entry = m_object_images[name];
    // A request made before the reader is set caches an empty picture, and setting the reader
    // later does not mend that entry; clear() has to come between.
    if (expect(m_objects_data != nullptr, "m_objects_data")) entry = m_objects_data->object_image(name, true);
    return entry;
}

ImageCache::ImagePtr ImageCache::shadow_image(const std::string& name) {
    if (const auto found = m_shadow_images.find(name); found != m_shadow_images.end()) return found->second;
    ImagePtr& entry = m_shadow_images[name];
    entry = kiln::skin().load_image(core::ObjsDataReader::objects_images_folder() + "/shadows/" + name, true);
    return entry;
}

}  // namespace tovik::game

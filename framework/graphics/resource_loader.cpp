/*
 * Turns resource records into live images, sounds and fonts, and hands them out by id. A group
 * start picks a record list; load_next_resource then walks it, sending one record per call to the
 * loader for its type. Results land in m_images, m_fonts or the record's own sound_id, and
 * is_loaded and the lookups read those same places. The has_error flag stops the walk until a
 * group is started again. Both maps are keyed by record address, so a record must be released
 * before it is destroyed or moved.
 */
#include "framework/graphics/resource_loader.h"

#include "framework/foundation/image_lib.h"
#include "framework/foundation/string_utils.h"
#include "framework/graphics/image_font.h"
#include "framework/graphics/resource_host.h"
#include "framework/graphics/display_image.h"
#include "framework/graphics/sys_font.h"

namespace Kiln {

ResourceLoader::ResourceLoader(ResourceHost* host, ResourceManagerApp* app) : ResourceManager(app), m_host(host) {}

ResourceLoader::~ResourceLoader() {
    // Sound slots belong to the application's sound manager: give them back
    // before the records go.
    for (auto& [id, record] : sounds) release_record(*record);
    // Fonts and images need no release_record here: dropping the map entries deletes the fonts and
    // lets the image handles count down their shared entries.
    m_fonts.clear();
    m_images.clear();
}

// Evaluated on each call, so an application installed after construction is still found. The
// result can be null, which the sound code checks for.
ResourceHost* ResourceLoader::host() const { return m_host ? m_host : resource_host(); }

// An entry alone is not enough: its image or font must also be non-null. For sounds -1 is the
// unloaded mark, so slot 0 counts as loaded.
bool ResourceLoader::is_loaded(const BaseRes& record) const {
    switch (record.type) {
    case IMAGE_RESOURCE: {
        auto at = m_images.find(&record);
        return at != m_images.end() && at->second.image() != nullptr;
    }
    case SOUND_RESOURCE:
        return static_cast<const SoundRes&>(record).sound_id != -1;
    default: {
        auto at = m_fonts.find(&record);
        return at != m_fonts.end() && at->second.font != nullptr;
    }
    }
}

MemoryImage* ResourceLoader::font_image_of(const FontRes& record) const {
    auto at = m_fonts.find(&record);
    return at == m_fonts.end() ? nullptr : at->second.font_image.get();
}

// Works on a record that was not loaded too: erasing a missing key does nothing and a negative
// sound_id skips the host. An image only loses this loader's handle; its pixels stay while other
// handles count on the entry.
void ResourceLoader::release_record(BaseRes& record) {
    switch (record.type) {
    case IMAGE_RESOURCE:
        m_images.erase(&record);
        break;
    case SOUND_RESOURCE: {
        auto& sound = static_cast<SoundRes&>(record);
        if (sound.sound_id >= 0) {
            if (ResourceHost* h = host()) h->release_sound(sound.sound_id);
        }
        break;
    }
    default:
        m_fonts.erase(&record);
        break;
    }
    record.release();
}

void ResourceLoader::on_resource_loaded(BaseRes&) {}

void ResourceLoader::start_loading_group(const std::string& group) {
    error_text.clear();
    has_error = false;
    current_group = group;
    // Only the address of the list is kept, so the list must stay in place until the walk is over.
    load_list = &group_list(group);
    load_position = 0;
}

bool ResourceLoader::load_group(const std::string& group) {
    error_text.clear();
    has_error = false;
    start_loading_group(group);
    while (load_next_resource()) {
    }
    // load_next_resource returns false both at the end of the list and on a failure, and has_error
    // tells the two apart. After a failure the records already loaded stay loaded, so another
    // attempt skips them.
    if (has_error) return false;
    loaded_groups.insert(group);
    return true;
}

bool ResourceLoader::load_next_resource() {
    if (has_error || !load_list) return false;
    while (load_position < load_list->size()) {
        // Skipped records do not use up a call. With four records of which the first two are
        // loaded, the first call loads index 2 and leaves load_position at 3.
        BaseRes* record = (*load_list)[load_position++];
        if (record->from_program || is_loaded(*record)) continue;
        switch (record->type) {
        case IMAGE_RESOURCE:
            return load_image_resource(static_cast<ImageRes&>(*record));
        case SOUND_RESOURCE:
            return load_sound_resource(static_cast<SoundRes&>(*record));
        default:
            return load_font_resource(static_cast<FontRes&>(*record));
        }
    }
    return false;
}

bool ResourceLoader::load_image_resource(ImageRes& record) {
    bool created = false;
    // This colour is shared by all image loading, not kept per record, so it is set just around
    // the load and put back before the first possible return.
    ImageLib::alpha_compose_color = record.alpha_color;
    SharedImageHandle handle = host_shared_image(host(), record.path, record.variant, &created);
    ImageLib::alpha_compose_color = 0x00FFFFFF;
    MemoryImage* image = handle.image();
    if (!image) return fail(format_string("Failed to load image: %s", record.path.c_str()));
    // The pixels belong to every holder of the cache entry, so the alpha files are merged only by
    // the call that created it.
    if (created) {
        if (!record.alpha_image_path.empty() && !apply_alpha_image(record, *image)) return false;
        if (!record.alpha_grid_path.empty() && !apply_alpha_grid(record, *image)) return false;
    }
    image->scan_alpha_after_change();
    m_images[&record] = handle;
    image->purge_requested = record.purge_bits;
    auto* surface = dynamic_cast<SurfaceHolder*>(image);
    // Only an image without translucency is asked to take a surface. Its purge is then forced on,
    // whatever purge_bits said.
    if (record.ddsurface) {
        image->scan_alpha_after_change();
        if (!image->has_translucency) {
            if (surface) surface->want_surface();
            image->purge_requested = true;
        }
    }
    if (record.palettize) {
        if (!surface || !surface->holds_surface())
            image->palettise();
        else
            image->palettised = true;
    }
    // Bits are only added, so those set through another record sharing the image remain. All three
    // options together add 4 + 8 + 1 = 13.
    if (record.a4r4g4b4) image->texture_flags |= 4;
    if (record.a8r8g8b8) image->texture_flags |= 8;
    if (record.min_subdivide) image->texture_flags |= 1;
    if (record.animation.kind != 0) image->animation = std::make_unique<ImageAnimation>(record.animation);
    image->rows = record.rows;
    image->columns = record.cols;
    // Comes last because the steps above may still need the pixels, and tests the image's flag
    // rather than the record's because the surface branch may have set it.
    if (image->purge_requested) image->drop_pixel_copy();
    on_resource_loaded(record);
    return true;
}

bool ResourceLoader::apply_alpha_image(ImageRes& record, MemoryImage& image) {
    ImageLib::ImagePtr alpha = ImageLib::image(record.alpha_image_path, true);
    if (!alpha || !alpha->pixels)
        return fail(format_string("Failed to load image: %s", record.alpha_image_path.c_str()));
    // The loop below uses one index for both images, so their sizes must be equal.
    if (alpha->width != image.width || alpha->height != image.height)
        return fail(format_string("AlphaImage size mismatch between %s and %s", record.path.c_str(),
                                  record.alpha_image_path.c_str()));
    std::uint32_t* pixels = image.pixels();
    if (!pixels) return fail(format_string("Failed to load image: %s", record.path.c_str()));
    // The lowest byte of the alpha image becomes the alpha and the colour is kept: 0xFF102030 with
    // an alpha pixel of 0xFF808080 gives 0x80102030.
    for (std::size_t i = 0; i < image.pixel_count(); ++i)
        pixels[i] = (pixels[i] & 0x00FFFFFF) | ((alpha->pixels[i] & 0xFF) << 24);
    image.bits_changed();
    return true;
}

// Stamps one cell-sized mask onto every cell of the image, so the grid file must have the size of
// a single cell, not of the whole image.
bool ResourceLoader::apply_alpha_grid(ImageRes& record, MemoryImage& image) {
    ImageLib::ImagePtr grid = ImageLib::image(record.alpha_grid_path, true);
    if (!grid || !grid->pixels)
        return fail(format_string("Failed to load image: %s", record.alpha_grid_path.c_str()));
    // A grid of no cells has no cell size: it fits no alpha grid.
    const bool cells_ok = record.rows >= 1 && record.cols >= 1;
    // Whole-number division: an image 103 wide with 4 columns has cells 25 wide, and the last 3
    // pixel columns keep their alpha. The -1 avoids dividing by zero and makes the size test fail.
    const int cell_width = cells_ok ? image.width / record.cols : -1;
    const int cell_height = cells_ok ? image.height / record.rows : -1;
    if (grid->width != cell_width || grid->height != cell_height)
        return fail(format_string("GridAlphaImage size mismatch between %s and %s", record.path.c_str(),
                                  record.alpha_grid_path.c_str()));
    std::uint32_t* pixels = image.pixels();
    if (!pixels) return fail(format_string("Failed to load image: %s", record.path.c_str()));
    for (int row = 0; row < record.rows; ++row)
        for (int col = 0; col < record.cols; ++col)
            for (int y = 0; y < cell_height; ++y)
                for (int x = 0; x < cell_width; ++x) {
                    // In an image 100 wide with 25 by 25 cells, row 1, column 2, y 3, x 4 is pixel
                    // 28 * 100 + 54 = 2854 and takes its alpha from grid pixel 3 * 25 + 4 = 79.
                    std::uint32_t& p =
                        pixels[std::size_t(row * cell_height + y) * image.width + std::size_t(col * cell_width + x)];
                    p = (p & 0x00FFFFFF) | ((grid->pixels[std::size_t(y) * cell_width + x] & 0xFF) << 24);
                }
    image.bits_changed();
    return true;
}

bool ResourceLoader::load_sound_resource(SoundRes& record) {
    ResourceHost* h = host();
    if (!h) return fail(format_string("Failed to load sound: %s", record.path.c_str()));
    const int id = h->get_free_sound_id();
    if (id < 0) return fail("Out of free sound ids");
    if (!h->load_sound(id, record.path)) return fail(format_string("Failed to load sound: %s", record.path.c_str()));
    // A negative volume means none was given, so 0 is still passed on; a pan of 0 is not sent.
    if (record.volume >= 0) h->set_sound_base_volume(id, record.volume);
    if (record.pan != 0) h->set_sound_base_pan(id, record.pan);
    // Set only once the sound is in its slot, so a failed load leaves the record counted as not
    // loaded.
    record.sound_id = id;
    on_resource_loaded(record);
    return true;
}

// The source is chosen in order: system font, then a font with its own image, then a reference to
// another font, then a font file. Nothing is stored until all checks pass.
bool ResourceLoader::load_font_resource(FontRes& record) {
    std::unique_ptr<Font> font;
    std::unique_ptr<MemoryImage> font_image;
    static const std::string ref_prefix = "!ref:";
    if (record.is_system_font) {
        font = std::make_unique<SysFont>(record.path, record.point_size, record.bold, record.italic,
                                         record.underline);
    } else if (!record.image_path.empty()) {
        font_image = host_image(host(), record.image_path, true);
        if (!font_image) return fail(format_string("Failed to load image: %s", record.image_path.c_str()));
        // The font gets a raw pointer to the image, so the two are kept together in one
        // LoadedFont.
        font = std::make_unique<ImageFont>(font_image.get(), record.path);
    } else if (record.path.compare(0, ref_prefix.size(), ref_prefix) == 0) {
        const std::string target = record.path.substr(ref_prefix.size());
        auto at = fonts.find(target);
        // For "!ref:Title" the target is "Title". This lookup does not load, so the target font
        // must be loaded beforehand. The duplicate belongs to this record.
        Font* other = at == fonts.end() ? nullptr : font_or_null_by_id(target);
        if (!other) return fail("Ref font not found: " + target);
        font.reset(other->duplicate());
    } else {
        font = std::make_unique<ImageFont>(host(), record.path);
    }
    // Duplicated image fonts pass through here as well, so a reference can add tags of its own;
    // system fonts skip the block.
    if (auto* image_font = dynamic_cast<ImageFont*>(font.get())) {
        if (!image_font->font_data || !image_font->font_data->loaded)
            return fail(format_string("Failed to load font: %s", record.path.c_str()));
        if (!record.tags.empty()) {
            for (const std::string& tag : split_font_tags(record.tags)) image_font->add_tag(tag);
            image_font->ensure_prepared();
        }
    }
    LoadedFont& loaded = m_fonts[&record];
    // The font is replaced before its image, so when a record is loaded again the old font goes
    // while the image it points to still exists.
    loaded.font = std::move(font);
    loaded.font_image = std::move(font_image);
    on_resource_loaded(record);
    return true;
}

SharedImageHandle ResourceLoader::image_by_id(const std::string& id) {
    auto at = images.find(id);
    if (at == images.end()) return SharedImageHandle();
    ImageRes& record = *at->second;
    // A record from the program is returned if loaded but is not loaded on demand. The index never
    // inserts here, since both conditions leave an entry behind.
    if (is_loaded(record) || (!record.from_program && load_image_resource(record))) return m_images[&record];
    return SharedImageHandle();
}

SharedImageHandle ResourceLoader::image_handle_by_id(const std::string& id) {
    auto at = images.find(id);
    if (at == images.end()) return SharedImageHandle();
    auto loaded = m_images.find(at->second.get());
    return loaded == m_images.end() ? SharedImageHandle() : loaded->second;
}

Font* ResourceLoader::font_by_id(const std::string& id) {
    auto at = fonts.find(id);
    if (at == fonts.end()) return nullptr;
    if (Font* font = font_or_null_by_id(id)) return font;
    if (at->second->from_program) return nullptr;
    // The result can be ignored: a failed load stores no font, so the second lookup returns null.
    load_font_resource(*at->second);
    return font_or_null_by_id(id);
}

Font* ResourceLoader::font_or_null_by_id(const std::string& id) {
    auto at = fonts.find(id);
    if (at == fonts.end()) return nullptr;
    auto loaded = m_fonts.find(at->second.get());
    return loaded == m_fonts.end() ? nullptr : loaded->second.font.get();
}

SharedImageHandle ResourceLoader::image_or_throw(const std::string& id) {
    auto at = images.find(id);
    if (at != images.end() && is_loaded(*at->second)) return m_images[at->second.get()];
    // Called before the throw because the exception carries error_text.
    fail(format_string("Image resource not found: %s", id.c_str()));
    throw ResourceManagerException(error_text);
}

int ResourceLoader::sound_or_throw(const std::string& id) {
    auto at = sounds.find(id);
    if (at != sounds.end() && is_loaded(*at->second)) return at->second->sound_id;
    fail(format_string("Sound resource not found: %s", id.c_str()));
    throw ResourceManagerException(error_text);
}

Font* ResourceLoader::font_or_throw(const std::string& id) {
    if (Font* font = font_or_null_by_id(id)) return font;
    fail(format_string("Font resource not found: %s", id.c_str()));
    throw ResourceManagerException(error_text);
}

void ResourceLoader::unload_group(const std::string& group) {
    release_group_in_map(IMAGE_RESOURCE, group);
    release_group_in_map(SOUND_RESOURCE, group);
    release_group_in_map(FONT_RESOURCE, group);
    loaded_groups.erase(group);
}

void ResourceLoader::release_group_in_map(ResourceType kind, const std::string& group) {
    // Generic because the three maps hold different record types. Records stay in their maps, and
    // only what they loaded is let go.
    auto release_in = [&](auto& map) {
        for (auto& [id, record] : map)
            if (group.empty() || record->group == group) release_record(*record);
    };
    if (kind == IMAGE_RESOURCE)
        release_in(images);
    else if (kind == SOUND_RESOURCE)
        release_in(sounds);
    else
        release_in(fonts);
}

// Only load_group sets this mark; stepping through a group with load_next_resource does not.
bool ResourceLoader::is_group_loaded(const std::string& group) const { return loaded_groups.count(group) != 0; }

// Counts loaded and unloaded records alike. A named group leaves out records from the program,
// while an empty name counts them: 5 manifest records and 1 from the program give 5 by name.
int ResourceLoader::count_group_resources(const std::string& group) const {
    int count = 0;
    auto count_in = [&](const auto& map) {
        for (const auto& [id, record] : map)
            if (group.empty() || (record->group == group && !record->from_program)) ++count;
    };
    count_in(images);
    count_in(sounds);
    count_in(fonts);
    return count;
}

}  // namespace Kiln

/*
 * Loads a group step by step, start_loading first and then load_next until it gives false, and
 * switches the path of an image, font or sound record to an existing language copy just before the
 * base class loads it.
 */
#include "tovik/kiln/resource_manager.h"

#include "tovik/exception.h"
#include "tovik/kiln/data_files.h"

namespace tovik::kiln {

void use_language_variant(std::string& path) {
    const std::string variant = language_path(path);
    if (!variant.empty() && file_matching_exists(variant)) path = variant;
}

int ResourceManager::start_loading(const std::string& group) {
    error_text.clear();
    has_error = false;
    start_loading_group(group);
    m_group_loaded = 0;
    m_group_total = count_group_resources(group);
    return m_group_total;
}

bool ResourceManager::load_next() {
    if (load_next_resource()) {
        ++m_group_loaded;
        return true;
    }
    // A false result above can mean the end of the group or a failure; had_error tells them apart,
    // so the list is released only after a complete group.
    if (had_error()) throw_runtime_error(TOVIK_HERE, "Can't load resources");
    load_list = nullptr;
    load_position = 0;
    return false;
}

bool ResourceManager::load_image_resource(ImageRes& record) {
    use_language_variant(record.path);
    return Kiln::ResourceLoader::load_image_resource(record);
}

bool ResourceManager::load_font_resource(FontRes& record) {
    use_language_variant(record.path);
    return Kiln::ResourceLoader::load_font_resource(record);
}

bool ResourceManager::load_sound_resource(SoundRes& record) {
    use_language_variant(record.path);
    return Kiln::ResourceLoader::load_sound_resource(record);
}

}  // namespace tovik::kiln

// The maker's resource manager: a group's resources one per call for the
// loading screens, with a count of what was loaded, and the language's own
// copy of every image, font and sound tried first (data/<language>/...; a
// copy that exists replaces the record's path for good).
#pragma once

#include <string>

#include "framework/graphics/resource_loader.h"

namespace tovik::kiln {

class ResourceManager : public Kiln::ResourceLoader {
public:
    using Kiln::ResourceLoader::ResourceLoader;

    // Starts the group and gives the number of its images, sounds and fonts.
    int start_loading(const std::string& group);
    // True when one more resource was loaded, false when the group is
    // complete; raises "Can't load resources" when a resource failed.
    bool load_next();
    int loaded_count() const { return m_group_loaded; }
    int group_total() const { return m_group_total; }

    bool load_image_resource(ImageRes& record) override;
    bool load_font_resource(FontRes& record) override;
    bool load_sound_resource(SoundRes& record) override;

private:
    int m_group_total = 0;
    int m_group_loaded = 0;
};

// Replaces the record's path by its language copy when one exists.
void use_language_variant(std::string& path);

}  // namespace tovik::kiln

// Loading of the resources a manifest describes: a group all at once or one
// resource per call (so that a loading screen can show progress between
// calls), lookups by id with or without loading on demand, unloading, and
// the exception the throwing lookups raise.
//
// The manifest reader keeps the records; what a record has loaded (its
// shared image, its font and the font's own image) is kept here, beside it.
// A sound record's slot is its sound_id. Images come from the application's
// shared-image cache, sounds go into its sound manager's slots and fonts
// become system fonts or image fonts.
#pragma once

#include <exception>
#include <map>
#include <memory>
#include <string>

#include "framework/foundation/resource_manager.h"
#include "framework/graphics/font.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/shared_image.h"

namespace Kiln {

class ResourceHost;

class ResourceManagerException : public std::exception {
public:
    explicit ResourceManagerException(std::string text) : message(std::move(text)) {}
    std::string message;
};

class ResourceLoader : public ResourceManager {
public:
    // A null host means the application installed with set_resource_host,
    // looked up at each load.
    explicit ResourceLoader(ResourceHost* host = nullptr, ResourceManagerApp* app = nullptr);
    ~ResourceLoader() override;

    // Releases the group's records in the three maps (by exact group name;
    // every record for an empty name) and removes its loaded mark.
    virtual void unload_group(const std::string& group);
    virtual void release_group_in_map(ResourceType kind, const std::string& group);
    virtual bool load_image_resource(ImageRes& record);
    virtual bool load_font_resource(FontRes& record);
    virtual bool load_sound_resource(SoundRes& record);
    // True when one resource was loaded; false when none is left or a load
    // failed (the error then blocks it until the next start).
    virtual bool load_next_resource();
    virtual void on_resource_loaded(BaseRes& record);
    virtual void start_loading_group(const std::string& group);
    virtual bool load_group(const std::string& group);
    virtual SharedImageHandle image_or_throw(const std::string& id);
    virtual int sound_or_throw(const std::string& id);
    virtual Font* font_or_throw(const std::string& id);

    bool is_group_loaded(const std::string& group) const;
    int count_group_resources(const std::string& group) const;
    // Loads on demand; empty when missing or not loadable.
    SharedImageHandle image_by_id(const std::string& id);
    // Never loads.
    SharedImageHandle image_handle_by_id(const std::string& id);
    Font* font_by_id(const std::string& id);
    Font* font_or_null_by_id(const std::string& id);

    bool is_loaded(const BaseRes& record) const;
    // The image font's own image of an older-format font, or null.
    MemoryImage* font_image_of(const FontRes& record) const;

protected:
    bool apply_alpha_image(ImageRes& record, MemoryImage& image);
    bool apply_alpha_grid(ImageRes& record, MemoryImage& image);
    ResourceHost* host() const;
    void release_record(BaseRes& record);

private:
    struct LoadedFont {
        std::unique_ptr<Font> font;
        std::unique_ptr<MemoryImage> font_image;
    };
    ResourceHost* m_host;
    std::map<const BaseRes*, SharedImageHandle> m_images;
    std::map<const BaseRes*, LoadedFont> m_fonts;
};

}  // namespace Kiln

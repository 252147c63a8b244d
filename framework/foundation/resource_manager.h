// The resource manager: the images, sounds and fonts a game names in
// resource manifests, kept as records in named groups ("Init", "Common", ...).
//
// This file covers the records and the reading of manifests. A manifest is
// an XML file:
//
//   <ResourceManifest>
//     <Resources id="Init">
//       <SetDefaults path="images\" idprefix="IMAGE_"/>
//       <Image path="ship" rows="1" cols="4" anim="loop" framedelay="100"/>
//       <Sound id="click" path="sounds/click" volume="0.5"/>
//       <Font id="menu" path="!sys:Arial" size="12" bold="1"/>
//     </Resources>
//   </ResourceManifest>
//
// Failures are not exceptions: the manager keeps the first error text, with
// " on Line " and " in File '" added while a manifest is read.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "framework/foundation/image_animation.h"
#include "framework/foundation/xml_parser.h"

namespace Kiln {

// What the manager asks of the application while it reads manifests. The
// application implements it; without one the manager reads as for a display
// that does not draw through Direct3D.
class ResourceManagerApp {
public:
    virtual ~ResourceManagerApp() = default;
    virtual bool is_3d_enabled() const = 0;
};

// Orders group names without regard to ASCII case.
struct ResourceNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

class ResourceManager {
public:
    enum ResourceType { IMAGE_RESOURCE = 0, SOUND_RESOURCE = 1, FONT_RESOURCE = 2 };

    struct BaseRes {
        virtual ~BaseRes() = default;
        // Frees what was loaded; nothing is loaded by manifest reading.
        virtual void release() {}

        int type = IMAGE_RESOURCE;
        std::string id;     // with the id prefix
        std::string group;  // the id of the defining section, as written there
        std::string path;   // a path beginning with '!' is kept as written
        XmlAttributeMap xml_attributes;
        bool from_program = false;  // "!program": the program supplies it itself
    };

    struct ImageRes : BaseRes {
        ImageRes() { type = IMAGE_RESOURCE; }
        std::string alpha_image_path;
        std::string alpha_grid_path;
        std::string variant;
        bool auto_find_alpha = true;
        bool palettize = true;
        bool a4r4g4b4 = false;
        bool a8r8g8b8 = false;
        bool ddsurface = false;
        bool purge_bits = false;
        bool min_subdivide = false;
        int rows = 1;
        int cols = 1;
        std::uint32_t alpha_color = 0x00FFFFFF;
        ImageAnimation animation;
    };

    struct SoundRes : BaseRes {
        SoundRes() { type = SOUND_RESOURCE; }
        void release() override { sound_id = -1; }
        int sound_id = -1;
        double volume = -1.0;  // negative: not given
        int pan = 0;
    };

    struct FontRes : BaseRes {
        FontRes() { type = FONT_RESOURCE; }
        std::string image_path;
        std::string tags;
        bool is_system_font = false;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        bool shadow = false;
        int point_size = 0;
    };

    template <typename Res>
    using ResMap = std::map<std::string, std::unique_ptr<Res>>;
    using ResList = std::vector<BaseRes*>;

    explicit ResourceManager(ResourceManagerApp* app = nullptr);
    virtual ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // Reads one manifest; its resources add to those already read. False
    // when any error is recorded (an older one not cleared since included).
    bool read_manifest_file(const std::string& file_name);

    std::string get_error_text() const { return error_text; }
    bool had_error() const { return has_error; }
    // Records `message` when no error is recorded yet; always false.
    bool fail(const std::string& message);

    // The records, for lookups and loading.
    const ResMap<ImageRes>& image_records() const { return images; }
    const ResMap<SoundRes>& sound_records() const { return sounds; }
    const ResMap<FontRes>& font_records() const { return fonts; }
    // A group's records in manifest order, or null for an unknown group.
    const ResList* group_records(const std::string& group) const;

    // The tags of a font's tag list: split at every run of commas, spaces,
    // tabs and line ends, with no empty tag and no bound on the length.
    static std::vector<std::string> split_font_tags(std::string_view tags);

protected:
    // Fills the record's path, id, group and attributes from its element.
    virtual bool define_resource(const XmlElementRecord& element, BaseRes& record);
    virtual bool parse_sound(const XmlElementRecord& element);
    virtual bool parse_image(const XmlElementRecord& element);
    virtual bool parse_font(const XmlElementRecord& element);
    virtual bool parse_set_defaults(const XmlElementRecord& element);
    virtual bool parse_resources_section();

    bool parse_manifest_body();
    ResList& group_list(const std::string& group);

    std::set<std::string, ResourceNameLess> loaded_groups;
    ResMap<ImageRes> images;
    ResMap<SoundRes> sounds;
    ResMap<FontRes> fonts;
    std::unique_ptr<XMLParser> parser;
    std::string error_text;
    bool has_error = false;
    ResourceManagerApp* app = nullptr;
    std::string current_group;
    std::string default_path;
    std::string default_id_prefix;
    std::map<std::string, ResList, ResourceNameLess> groups;
    ResList* load_list = nullptr;
    std::size_t load_position = 0;

private:
    // Defines the record and enters it in its map and the current group;
    // null (the record deleted) when that fails.
    template <typename Res>
    Res* define_in(const XmlElementRecord& element, ResMap<Res>& map);
    bool read_element(XmlElementRecord& element);
};

}  // namespace Kiln

// Skins: the look of the program held in memory.
//
// A skin is a table of attribute values read from a skin XML file, keyed by
// element path and attribute name, an optional table of localised texts, and
// access to the images, fonts and animations those values name. Two skins
// exist for the whole run: skin(), the language skin (values and texts of
// the current language; it also reads the resource manifests and keeps the
// image cache the level-loading worker shares), and common_skin(), the
// values that do not depend on the language.
//
// Every value is read through the property managers: a property of the node
// overrides the skin file, and a value read from the file is published as a
// property, so the live property editor shows it and the property files can
// keep an edited value. A node path is the element names from the file's
// root joined by "/" ("menu/game"); the table key of an attribute is the
// node path, "/@" and the attribute name. The root's own attributes have
// keys that begin with "/" ("/menu/@x").
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "framework/graphics/color.h"
#include "framework/graphics/memory_image.h"
#include "tovik/geometry.h"
#include "tovik/kiln/skin_animation.h"

namespace Kiln {
class Font;
class ResourceLoader;
}  // namespace Kiln

namespace tovik::kiln {

// An image a skin loaded from a file; the last holder deletes it. Holds
// nothing when the file could not be loaded.
using SkinImagePtr = std::shared_ptr<Kiln::MemoryImage>;

class Skin {
public:
    using Table = std::map<std::string, std::wstring, std::less<>>;
    using Replacements = std::map<std::wstring, std::wstring>;

    // The language skin reads the resource manifest `resources_file` and its
    // language variant into the manager (a missing manifest changes nothing
    // here), then its files. Empty file names are skipped.
    static std::unique_ptr<Skin> make_language_skin(Kiln::ResourceLoader& resources, const std::string& skin_file,
                                                    const std::string& language, const std::string& text_file,
                                                    const std::string& resources_file);
    // The common skin has no manifest and no texts.
    static std::unique_ptr<Skin> make_common_skin(Kiln::ResourceLoader& resources, const std::string& skin_file,
                                                  const std::string& language);

    Skin(bool common, Kiln::ResourceLoader& resources, std::string language);
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    // Reads the skin file into the attribute table and the text file into
    // the text table. A name that is empty or cannot be opened leaves its
    // table as it is; nothing is reported.
    void load_files(const std::string& skin_file, const std::string& text_file);

    bool common() const { return m_common; }
    const std::string& language() const { return m_language; }
    const Table& attributes() const { return m_attributes; }
    const Table& texts() const { return m_texts; }

    // The file's own text of the attribute, empty when the file lacks it.
    std::string raw_value(std::string_view path, std::string_view name) const;

    // --- Typed readers (property first; the file's value is published) ---
    std::string string(const std::string& path, const std::string& name);
    // True when the text, ASCII letters lower-cased, is "true".
    bool boolean(const std::string& path, const std::string& name);
    // The whole text must be one decimal number; a text that is not raises
    // the cast error, unless it comes from the file and a default is given.
    float real(const std::string& path, const std::string& name);
    float real(const std::string& path, const std::string& name, float default_value);
    // The number truncated toward zero (held within the range of int).
    int integer(const std::string& path, const std::string& name);
    int integer(const std::string& path, const std::string& name, int default_value);
    // Attributes "position", "dimensions", "offset": exactly two numbers,
    // else (0, 0).
    math::Point2<int> position(const std::string& path);
    math::Dimensions2<int> dimensions(const std::string& path);
    math::Point2<int> offset(const std::string& path);
    // Attribute "color": red, green, blue and an optional alpha (255 when
    // missing); too few numbers give opaque black.
    Kiln::Color color(const std::string& path);
    // Whether the node has the attribute as a property or in the file; a
    // file value found here is published as a property. Raises for a key
    // without "@".
    bool value_exist(const std::string& path, const std::string& name);
    bool value_exist(const std::string& key);

    // --- Resources ---
    // The image of the image resource; raises when none is loaded.
    Kiln::MemoryImage* image(const std::string& resource_id);
    Kiln::MemoryImage* find_image(const std::string& resource_id);
    // The font of the font resource; raises when there is none.
    Kiln::Font* font(const std::string& resource_id);
    Kiln::Font* find_font(const std::string& resource_id);
    // The font named by the node's "id" attribute; none for an empty id.
    Kiln::Font* font_at(const std::string& path);
    // Loads the group unless it is loaded; a failure is logged and raised
    // with the manager's error text.
    void load_resources(const std::string& group);

    // --- Images and animations from files ---
    // The image of the file, through the cache: the language's variant of
    // the path is tried first. A miss is cached too, so a missing file is
    // not looked for again until the cache is cleared; with `no_cache` a
    // new image is not stored (a cached one is still returned). Safe to call
    // from the level-loading worker beside the main thread.
    SkinImagePtr load_image(const std::string& file_path, bool no_cache = false);
    // The data root followed by the node's "path" attribute.
    std::string path(const std::string& node_path);
    SkinImagePtr path_image(const std::string& node_path, bool no_cache = false);
    void clear_image_cache();
    std::size_t image_cache_size() const;

    // The frames of an image: from "<folder><name without its last
    // extension>_anim.dat" beside the image file when that loads, else one
    // frame per cell. An image that was not loaded from a file gets fresh
    // cell frames, never cached.
    AnimationDataPtr load_animation(const Kiln::Image& image, bool no_cache = false);

    // --- Texts ---
    // The text of the key; when absent, the key itself.
    std::wstring text(std::string_view key) const;
    // The same with every occurrence of each replacement key replaced by its
    // value, key after key in the map's order; text a replacement inserted
    // is never looked at again, so a value holding a marker is inserted as
    // it is. An absent key gives the key itself, unreplaced.
    std::wstring text(std::string_view key, const Replacements& replacements) const;
    bool text_exist(std::string_view key) const;

private:
    bool m_common;
    Table m_attributes;
    Table m_texts;
    std::string m_language;
    Kiln::ResourceLoader& m_resources;
    mutable std::mutex m_image_lock;  // the image cache is shared with the level-loading worker
    std::map<std::string, SkinImagePtr> m_images;
    std::map<std::string, AnimationDataPtr> m_animations;
};

// --- The two skins of the run ---

// The language skin and the common skin; raise a logic error while absent.
Skin& skin();
Skin& common_skin();
bool has_language_skin();
bool has_common_skin();

void set_language_skin_file(const std::string& file);
void set_common_skin_file(const std::string& file);
void set_skin_language(const std::string& language);
void set_text_table_file(const std::string& file);
void set_resources_file(const std::string& file);  // default "properties/resources.xml"
void set_data_root(const std::string& root);       // default "data/"
const std::string& skin_language();
// The files set for the language skin and its text table.
const std::string& language_skin_file();
const std::string& text_table_file();
const std::string& data_root();

// Builds the skin from the settings, makes it current, then destroys the
// previous one.
void create_language_skin(Kiln::ResourceLoader& resources);
void create_common_skin(Kiln::ResourceLoader& resources);
void reset_language_skin();
// Destroys the common skin (otherwise it lives until the process ends). An
// application whose images must not outlive it calls this as it goes.
void reset_common_skin();

// The logical screen the screens are laid out on.
void set_screen_size(int width, int height);
math::Dimensions2<int> screen_size();

// --- Helpers of the skin files ---

// "_" + language inserted before the file name's last extension (at its end
// when it has none): Data/resources.xml and ru give Data/resources_ru.xml.
std::string language_variant_path(std::string_view path, std::string_view language);
// The animation file beside an image: data/a/b.c.png gives data/a/b.c_anim.dat.
std::string animation_file_name(std::string_view image_path);

// Loads an image file for the skins; null when it does not load. The
// default asks the application's image loader, keeping the pixel data.
using SkinImageLoader = std::function<std::unique_ptr<Kiln::MemoryImage>(const std::string& path)>;
// Installs a loader (empty: the default) and returns the previous one.
SkinImageLoader set_skin_image_loader(SkinImageLoader loader);

}  // namespace tovik::kiln

/*
 * Turns the skin and text-table XML files into key-to-value tables and serves texts, images, fonts
 * and animations from them and from the resource loader. Module state holds the file names and the
 * two current skins: the file and language setters only store values, so they have to run before
 * the create functions, and skin() and common_skin() raise until those have run. Images pass
 * through a replaceable loader into a cache guarded by a lock, while animations are cached without
 * one. A missing text comes back as its key, whereas image and font raise on a missing resource.
 */
#include "tovik/kiln/skin.h"

#include <vector>

#include "framework/foundation/xml_parser.h"
#include "framework/graphics/font.h"
#include "framework/graphics/resource_host.h"
#include "framework/graphics/resource_loader.h"
#include "platform/text.h"
#include "tovik/exception.h"
#include "tovik/kiln/data_files.h"
#include "tovik/kiln/path_manager.h"
#include "tovik/xml_text.h"

namespace tovik::kiln {

namespace {

// --- Module state -------------------------------------------------------------

struct SkinModule {
    std::unique_ptr<Skin> language_skin;
    std::unique_ptr<Skin> common_skin;
    std::string language_skin_file;
    std::string common_skin_file;
    std::string language;
    std::string text_table_file;
    std::string resources_file = "properties/resources.xml";
    std::string data_root = "data/";
    math::Dimensions2<int> screen_size{0, 0};
};

SkinModule& module() {
    // Built on the first call, so other static initialisers can use it too; the language guards
    // that construction but not later access to the fields.
    static SkinModule state;
    return state;
}

std::mutex& loader_lock() {
    static std::mutex lock;
    return lock;
}

SkinImageLoader& installed_loader() {
    static SkinImageLoader loader;
    return loader;
}

std::unique_ptr<Kiln::MemoryImage> default_image_loader(const std::string& path) {
    return Kiln::host_image(Kiln::resource_host(), path, true);
}

std::unique_ptr<Kiln::MemoryImage> load_image_file(const std::string& path) {
    SkinImageLoader loader;
    {
        // The loader is copied under the lock and called after it is released, so slow reads do
        // not hold up other threads and a loader may itself call set_skin_image_loader.
        std::lock_guard<std::mutex> guard(loader_lock());
        loader = installed_loader();
    }
    return loader ? loader(path) : default_image_loader(path);
}

// --- Reading the tables ----------------------------------------------------------

// Fills the table from an XML file by the key grammar: every attribute of an
// element under section + "/" + element + "/@" + attribute, every text under
// the section of the element that holds it. A later entry of a key replaces
// an earlier one.
void read_skin_table(const std::string& file_name, Skin::Table& table) {
    Kiln::XMLParser parser;
    XmlTextCodec codec;
    // A file that cannot be opened leaves the table as it was and raises nothing.
    if (!open_xml_file(parser, file_name, codec)) return;
    Kiln::XmlElementRecord record;
    while (parser.read_next_element(record)) {
        if (record.type == Kiln::XmlElementType::Start && !record.attributes.empty()) {
            // For section skin/menu, element button and attribute id the key is
            // skin/menu/button/@id, which raw_value builds again from the path skin/menu/button
            // and the name id.
            const std::string element = codec.narrow(record.section) + "/" + codec.narrow(record.value) + "/@";
            for (const auto& [name, value] : record.attributes)
                table.insert_or_assign(element + codec.narrow(name), codec.wide(value));
        } else if (record.type == Kiln::XmlElementType::Text) {
            table.insert_or_assign(codec.narrow(record.section), codec.wide(record.value));
        }
    }
}

// Marked noreturn because image and font end with this call and have no return statement after it.
[[noreturn]] void raise_not_found(const SourceLocation& location, const char* what, const std::string& id) {
    throw_runtime_error(location, std::string(what) + id);
}

}  // namespace

// --- Skin ---------------------------------------------------------------------

Skin::Skin(bool common, Kiln::ResourceLoader& resources, std::string language)
    : m_common(common), m_language(std::move(language)), m_resources(resources) {}

std::unique_ptr<Skin> Skin::make_language_skin(Kiln::ResourceLoader& resources, const std::string& skin_file,
                                               const std::string& language, const std::string& text_file,
                                               const std::string& resources_file) {
    auto made = std::make_unique<Skin>(false, resources, language);
    // A missing manifest leaves the manager's error text set; the groups
    // that need it report that when they are loaded.
    resources.read_manifest_file(resources_file);
    // The second manifest is the language's own: properties/resources.xml with language en gives
    // properties/resources_en.xml.
    resources.read_manifest_file(language_variant_path(resources_file, language));
    made->load_files(skin_file, text_file);
    return made;
}

std::unique_ptr<Skin> Skin::make_common_skin(Kiln::ResourceLoader& resources, const std::string& skin_file,
                                             const std::string& language) {
    auto made = std::make_unique<Skin>(true, resources, language);
    // The empty name means no text table is read, so text() on this skin gives back the key. No
    // manifest is read either; the resources are those the loader has.
    made->load_files(skin_file, std::string());
    return made;
}

void Skin::load_files(const std::string& skin_file, const std::string& text_file) {
    if (!skin_file.empty()) read_skin_table(skin_file, m_attributes);
    if (!text_file.empty()) read_skin_table(text_file, m_texts);
}

std::string Skin::raw_value(std::string_view path, std::string_view name) const {
    std::string key;
    key.reserve(path.size() + 2 + name.size());
    key.append(path).append("/@").append(name);
    auto at = m_attributes.find(key);
    return at == m_attributes.end() ? std::string() : platform::cp1251_encode(at->second);
}

// --- Resources ----------------------------------------------------------------

Kiln::MemoryImage* Skin::find_image(const std::string& resource_id) {
    return m_resources.image_handle_by_id(resource_id).image();
}

Kiln::MemoryImage* Skin::image(const std::string& resource_id) {
    if (Kiln::MemoryImage* found = find_image(resource_id)) return found;
    raise_not_found(SourceLocation{__FILE__, __LINE__, "tovik::kiln::Skin::image"}, "Image resource not found: ",
                    resource_id);
}

Kiln::Font* Skin::find_font(const std::string& resource_id) { return m_resources.font_or_null_by_id(resource_id); }

Kiln::Font* Skin::font(const std::string& resource_id) {
    if (Kiln::Font* found = find_font(resource_id)) return found;
    raise_not_found(SourceLocation{__FILE__, __LINE__, "tovik::kiln::Skin::font"}, "Font resource not found: ",
                    resource_id);
}

Kiln::Font* Skin::font_at(const std::string& path) {
    // An empty id is allowed and gives null, but an id that matches no font raises in font.
    const std::string id = string(path, "id");
    return id.empty() ? nullptr : font(id);
}

void Skin::load_resources(const std::string& group) {
    if (m_resources.is_group_loaded(group)) return;
    if (m_resources.load_group(group)) return;
    const std::string error = m_resources.get_error_text();
    begin_log_message(unnamed_error_channel(), error.c_str()) << std::endl;
    throw_runtime_error(SourceLocation{__FILE__, __LINE__, "tovik::kiln::Skin::load_resources"}, error);
}

// --- Images and animations --------------------------------------------------------

SkinImagePtr Skin::load_image(const std::string& file_path, bool no_cache) {
    {
        // The no_cache flag is not consulted here: an image that is already cached is returned
        // even then, and the flag only keeps a newly loaded one from being stored.
        std::lock_guard<std::mutex> guard(m_image_lock);
        auto at = m_images.find(file_path);
        if (at != m_images.end()) return at->second;
    }
    // Loading runs outside the lock, so the worker and the main thread can
    // read two files at once.
    std::unique_ptr<Kiln::MemoryImage> loaded;
    // The cache key stays the plain path, whichever file is read, so callers need not know about
    // language copies. The plain file is tried when there is no copy or it does not load.
    const std::string variant =
        m_language.empty() ? std::string() : language_path(file_path, m_language, PathManager::program_folder());
    if (!variant.empty()) loaded = load_image_file(variant);
    if (!loaded) loaded = load_image_file(file_path);
    SkinImagePtr image(loaded.release());
    if (no_cache) return image;

    std::lock_guard<std::mutex> guard(m_image_lock);
    // When the other thread stored the same file meanwhile, its image is the
    // one everybody shares.
    return m_images.try_emplace(file_path, std::move(image)).first->second;
}

// The parts are simply joined, so the data root needs its own closing slash, as in the default
// data/.
std::string Skin::path(const std::string& node_path) { return data_root() + string(node_path, "path"); }

SkinImagePtr Skin::path_image(const std::string& node_path, bool no_cache) {
    return load_image(path(node_path), no_cache);
}

void Skin::clear_image_cache() {
    std::map<std::string, SkinImagePtr> dropped;
    {
        std::lock_guard<std::mutex> guard(m_image_lock);
        // Swapping keeps the lock short: destroying many images would otherwise hold up threads in
        // load_image. An image that a caller still holds lives on.
        dropped.swap(m_images);
    }
    // The images go here, outside the lock.
}

std::size_t Skin::image_cache_size() const {
    std::lock_guard<std::mutex> guard(m_image_lock);
    return m_images.size();
}

AnimationDataPtr Skin::load_animation(const Kiln::Image& image, bool no_cache) {
    // Without a path there is no file name to look for and no key to cache under, so new data is
    // made on every such call.
    if (image.path.empty()) return std::make_shared<AnimationRegularData>(image);
    const std::string file_name = animation_file_name(image.path);
    // No lock is taken for m_animations, so calls must not overlap between threads. The key is the
    // derived file name, so images with the same path share one cached data object.
    auto at = m_animations.find(file_name);
    if (at != m_animations.end()) return at->second;

    AnimationDataPtr data;
    auto optimized = std::make_shared<AnimationOptimizedData>();
    if (optimized->load(file_name)) {
        optimized->set_frame_size({image.cell_width(), image.cell_height()});
        data = std::move(optimized);
    } else {
        data = std::make_shared<AnimationRegularData>(image);
    }
    if (!no_cache) m_animations.emplace(file_name, data);
    return data;
}

// --- Texts ------------------------------------------------------------------------

std::wstring Skin::text(std::string_view key) const {
    auto at = m_texts.find(key);
    return at == m_texts.end() ? platform::cp1251_decode(key) : at->second;
}

std::wstring Skin::text(std::string_view key, const Replacements& replacements) const {
    auto at = m_texts.find(key);
    // The replacements are not applied to a key that is not found.
    if (at == m_texts.end()) return platform::cp1251_decode(key);
    // The text as pieces, each marked whether a replacement inserted it. Each
    // key in turn replaces its occurrences in the stored pieces only, so no
    // inserted text is looked at again, by its own key or a later one.
    struct Piece {
        std::wstring text;
        bool inserted;
    };
    // Take the text "%a of %b" with %a replaced by "%b" and then %b by "5". The first pass leaves
    // the inserted "%b" and the plain " of %b"; the second touches just the plain piece, so the
    // result is "%b of 5" and not "5 of 5".
    std::vector<Piece> pieces{{at->second, false}};
    for (const auto& [marker, value] : replacements) {
        // An empty marker would be found at the same position for ever, since from moves on by the
        // marker's size, 0.
        if (marker.empty()) continue;
        std::vector<Piece> next;
        for (Piece& piece : pieces) {
            if (piece.inserted) {
                next.push_back(std::move(piece));
                continue;
            }
            std::size_t from = 0;
            for (std::size_t found; (found = piece.text.find(marker, from)) != std::wstring::npos;
                 from = found + marker.size()) {
                if (found > from) next.push_back({piece.text.substr(from, found - from), false});
                next.push_back({value, true});
            }
            if (from < piece.text.size()) next.push_back({piece.text.substr(from), false});
        }
        pieces.swap(next);
    }
    std::wstring result;
    for (const Piece& piece : pieces) result += piece.text;
    return result;
}

bool Skin::text_exist(std::string_view key) const { return m_texts.find(key) != m_texts.end(); }

// --- The two skins of the run ---------------------------------------------------

Skin& skin() {
    if (!module().language_skin)
        throw_logic_error(SourceLocation{__FILE__, __LINE__, "tovik::kiln::skin"}, "The language skin is not created");
    // The reference is good until the next create_language_skin or reset_language_skin, which
    // destroys the skin.
    return *module().language_skin;
}

Skin& common_skin() {
    if (!module().common_skin)
        throw_logic_error(SourceLocation{__FILE__, __LINE__, "tovik::kiln::common_skin"},
                          "The common skin is not created");
    return *module().common_skin;
}

bool has_language_skin() { return module().language_skin != nullptr; }
bool has_common_skin() { return module().common_skin != nullptr; }

// File names and the language take effect at the next create call and leave an existing skin as it
// is. The data root differs: Skin::path reads it on each call, so a change shows at once.
void set_language_skin_file(const std::string& file) { module().language_skin_file = file; }
void set_common_skin_file(const std::string& file) { module().common_skin_file = file; }
void set_skin_language(const std::string& language) { module().language = language; }
void set_text_table_file(const std::string& file) { module().text_table_file = file; }
void set_resources_file(const std::string& file) { module().resources_file = file; }
void set_data_root(const std::string& root) { module().data_root = root; }
const std::string& skin_language() { return module().language; }
const std::string& language_skin_file() { return module().language_skin_file; }
const std::string& text_table_file() { return module().text_table_file; }
const std::string& data_root() { return module().data_root; }

void create_language_skin(Kiln::ResourceLoader& resources) {
    SkinModule& state = module();
    // Built completely before the swap, so if this raises the current skin stays in place.
    std::unique_ptr<Skin> made = Skin::make_language_skin(resources, state.language_skin_file, state.language,
                                                          state.text_table_file, state.resources_file);
    // The new skin is current before the old one goes.
    made.swap(state.language_skin);
}

void create_common_skin(Kiln::ResourceLoader& resources) {
    SkinModule& state = module();
    // The common skin gets the language too, because load_image uses it to find language copies of
    // images.
    std::unique_ptr<Skin> made = Skin::make_common_skin(resources, state.common_skin_file, state.language);
    made.swap(state.common_skin);
}

void reset_language_skin() { module().language_skin.reset(); }
void reset_common_skin() { module().common_skin.reset(); }

void set_screen_size(int width, int height) { module().screen_size = {width, height}; }
math::Dimensions2<int> screen_size() { return module().screen_size; }

// --- Helpers ------------------------------------------------------------------------

namespace {

// Where the file name begins: after the last "\" or "/".
std::size_t file_name_start(std::string_view path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// The position of the file name's last ".", or npos.
std::size_t extension_start(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    // A dot before the file name belongs to a folder: in data.v2/font the last dot is at 4 and the
    // name starts at 8, so there is no extension.
    return dot == std::string_view::npos || dot < file_name_start(path) ? std::string_view::npos : dot;
}

}  // namespace

// The language goes before the extension, or at the end when there is none: menu.png with en gives
// menu_en.png, and menu gives menu_en.
std::string language_variant_path(std::string_view path, std::string_view language) {
    const std::size_t dot = extension_start(path);
    const std::size_t insert_at = dot == std::string_view::npos ? path.size() : dot;
    std::string result(path.substr(0, insert_at));
    result.append("_").append(language).append(path.substr(insert_at));
    return result;
}

// Replaces the extension, so ui/fire.png and ui/fire both give ui/fire_anim.dat.
std::string animation_file_name(std::string_view image_path) {
    const std::size_t dot = extension_start(image_path);
    std::string result(image_path.substr(0, dot == std::string_view::npos ? image_path.size() : dot));
    result += "_anim.dat";
    return result;
}

SkinImageLoader set_skin_image_loader(SkinImageLoader loader) {
    std::lock_guard<std::mutex> guard(loader_lock());
    // Handing back the former loader lets the caller restore it later; installing an empty one
    // brings default_image_loader back. A load that has already copied the old loader finishes
    // with it.
    SkinImageLoader previous = std::move(installed_loader());
    installed_loader() = std::move(loader);
    return previous;
}

}  // namespace tovik::kiln

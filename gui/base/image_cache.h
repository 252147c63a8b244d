// Pictures by name for one owner (a screen or a renderer): interface
// pictures through the language skin, object pictures and shadows through
// the objects data. Each name is loaded once on its first request; a name
// that failed keeps its empty entry and is not tried again.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace Kiln {
class MemoryImage;
}

namespace tovik::game {

namespace core {
class ObjsDataReader;
}

class ImageCache {
public:
    using ImagePtr = std::shared_ptr<Kiln::MemoryImage>;

    ImageCache();
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // Empties the three maps.
    void clear();
    // The reader of the object pictures (not owned; the play field sets the
    // session's).
    void set_objects_data(core::ObjsDataReader* reader) { m_objects_data = reader; }

    // The interface picture of the file name, possibly empty. With
    // `diagnostics` the working folder and the file asked for are written
    // to the info log and an empty picture is a soft check.
    ImagePtr image(const std::string& name, bool diagnostics = false);
    bool contains(const std::string& name) const;
    // Drops the interface picture; a name not cached is a soft check.
    void forget_image(const std::string& name);

    // The object picture through the objects data (kept out of the skin's
    // store); empty without a reader.
    ImagePtr object_image(const std::string& name);
    // The shadow picture from the objects images folder's "shadows" folder
    // (kept out of the skin's store).
    ImagePtr shadow_image(const std::string& name);

private:
    std::map<std::string, ImagePtr> m_images;
    core::ObjsDataReader* m_objects_data = nullptr;
    std::map<std::string, ImagePtr> m_object_images;
    std::map<std::string, ImagePtr> m_shadow_images;
};

}  // namespace tovik::game

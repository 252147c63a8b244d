/*
 * Builds a level's path once from the levels folder and carries the record through a stream, path
 * included, so a record read back keeps the path it was written with.
 */
#include "gui/base/level_info.h"

#include "Core/campaign_base.h"
#include "tovik/stream.h"

#include <string_view>

namespace tovik::game::gui {

LevelInfo::LevelInfo(const StrDup& id, const std::string& name)
    : m_id(id), m_name(name), m_path(core::levels_folder() + "/" + name) {}

LevelInfo::LevelInfo(const std::string& name) : LevelInfo(StrDup(), name) {}

void LevelInfo::write(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    out.write_string(m_id.view());
    out.write_string(m_path);
    out.write_string(m_name);
}

bool LevelInfo::read(io::IStream& in) {
    std::uint8_t version = 0;
    // Another version is turned down before any field is changed. The fields below follow the
    // order of write().
    if (!in.read_byte(version) || version != 0) return false;
    return io::read_string_id(in, m_id) && in.read_string(m_path) && in.read_string(m_name);
}

std::string level_file_of(const LevelInfo& level) {
    const std::string& path = level.path();
    constexpr std::string_view extension = ".xml";
    // The name must be longer than the extension: "levels/a.xml" gives "levels/a", a bare ".xml"
    // stays whole.
    if (path.size() > extension.size() && path.compare(path.size() - extension.size(), extension.size(), extension) == 0)
        return path.substr(0, path.size() - extension.size());
    return path;
}

}  // namespace tovik::game::gui

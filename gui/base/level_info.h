// A level as the screens name it: its campaign id (empty for the still
// levels behind story dialogs), its file name as the level action gives it,
// and its path: the levels folder ("levels/@dir"), "/" and the name, fixed
// when the record is made. Two records are equal when their paths are.
//
// Stream form: u8 version 0, then the id, the path and the name as texts.
#pragma once

#include <memory>
#include <string>

#include "tovik/interned_string.h"

namespace tovik::io {
class IStream;
class OStream;
}  // namespace tovik::io

namespace tovik::game::gui {

class LevelInfo {
public:
    LevelInfo() = default;
    LevelInfo(const StrDup& id, const std::string& name);
    explicit LevelInfo(const std::string& name);

    const StrDup& id() const { return m_id; }
    const std::string& name() const { return m_name; }
    const std::string& path() const { return m_path; }

    void write(io::OStream& out) const;
    // False, with the record as far as it was read, when the stream fails
    // or the version is not 0.
    bool read(io::IStream& in);

    friend bool operator==(const LevelInfo& a, const LevelInfo& b) { return a.m_path == b.m_path; }

private:
    StrDup m_id;
    std::string m_name;
    std::string m_path;
};

using LevelInfoPtr = std::shared_ptr<LevelInfo>;

// The level's path as the level files are named from it: a campaign that
// names its levels with the ".xml" of their files gives the path without it.
std::string level_file_of(const LevelInfo& level);

}  // namespace tovik::game::gui

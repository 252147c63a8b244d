/*
 * Saves and restores a Position in one fixed field order, with the version byte deciding whether
 * the data text follows at the end.
 */
#include "logic/position.h"

#include "tovik/stream.h"

namespace tovik::game::logic {

void Position::write(io::OStream& out) const {
    out.write_byte(stream_version);
    out.write_int(m_window);
    out.write_int(m_plane);
    out.write_8(m_point.x, m_point.y);
    out.write_int(m_level);
    out.write_bool(m_visible);
    m_params.write(out);
    m_shadow_params.write(out);
    out.write_string(m_data);
}

void Position::read(io::IStream& in) {
    std::uint8_t version = 0;
    if (!in.read_byte(version) || !in.read_int32(m_window) || !in.read_int32(m_plane) ||
        !in.read_8(m_point.x, m_point.y) || !in.read_int32(m_level) || !in.read_bool(m_visible))
        return;
    m_params.read(in);
    if (!in) return;
    m_shadow_params.read(in);
    if (!in) return;
    // A version 0 stream ends before this text; trying to read it would consume bytes belonging to
    // whatever comes next.
    if (version < 1)
        m_data.clear();
    else
        in.read_string(m_data);
}

}  // namespace tovik::game::logic

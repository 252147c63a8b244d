#include "tovik/kiln/skin_animation.h"

#include "framework/graphics/image.h"
#include "tovik/file.h"
#include "tovik/file_stream.h"

namespace tovik::kiln {

AnimationFrame AnimationData::frame(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_frames.size()) return {};
    return m_frames[static_cast<std::size_t>(index)];
}

AnimationRegularData::AnimationRegularData(const Kiln::Image& image) {
    const int cell_width = image.cell_width();
    const int cell_height = image.cell_height();
    m_frame_size = {cell_width, cell_height};
    const int columns = image.columns > 0 ? image.columns : 1;
    const int rows = image.rows > 0 ? image.rows : 1;
    m_frames.reserve(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    for (int column = 0; column < columns; ++column)
        for (int row = 0; row < rows; ++row)
            m_frames.push_back({0, 0, column * cell_width, row * cell_height, (column + 1) * cell_width,
                                (row + 1) * cell_height});
}

bool AnimationOptimizedData::load(const std::string& file_name) {
    // Most images have no file beside them: their own cells are used, and
    // nothing is opened (or logged) for a file that is not there.
    if (!File::exists(file_name.c_str())) return false;
    io::IFStream in;
    // Failures are answered here, not raised: a foreign file only means the
    // image's own cells are used.
    in.open(file_name, std::ios_base::in, 0);
    if (!in.is_open() || in.fail()) return false;

    m_frames.clear();
    std::uint8_t version = 0;
    std::uint32_t count = 0;
    if (in.read_byte(version) && in.read_dword(count) && count == 0xFFFFFFFEu) in.read_dword(count);
    // No room is reserved from the count: a damaged count must not take
    // memory the file cannot fill. Frames before a break stay.
    for (std::uint32_t i = 0; i < count && in.good(); ++i) {
        std::uint8_t frame_version = 0;
        AnimationFrame frame;
        if (!in.read_byte(frame_version) || !in.read_int32(frame.left) || !in.read_int32(frame.top) ||
            !in.read_int32(frame.right) || !in.read_int32(frame.bottom) || !in.read_int32(frame.dx) ||
            !in.read_int32(frame.dy))
            break;
        m_frames.push_back(frame);
    }
    in.close();
    return true;
}

}  // namespace tovik::kiln

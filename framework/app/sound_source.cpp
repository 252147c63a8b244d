/*
 * Gives the sound decoders one way to read bytes from memory or from the archive layer. The
 * sources seek to absolute positions and accept the end itself as one, while pak_seek_callback
 * turns a seek with an origin into such a position.
 */
#include "framework/app/sound_source.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "framework/foundation/pak_interface.h"

namespace Kiln {

std::size_t MemorySource::read(void* buffer, std::size_t bytes) {
    // m_position never exceeds m_size, which seek and this method both keep up, so the subtraction
    // cannot wrap. At the end n is 0.
    std::size_t n = std::min(bytes, m_size - m_position);
    if (n > 0) std::memcpy(buffer, m_data + m_position, n);
    m_position += n;
    return n;
}

bool MemorySource::seek(std::uint64_t position) {
    if (position > m_size) return false;
    m_position = static_cast<std::size_t>(position);
    return true;
}

PakFileSource::PakFileSource(std::string_view path) : m_handle(pak_open_file(path, "rb")) {
    if (!m_handle) return;
    // The archive layer's positions are 32-bit longs: a larger file is not
    // one of ours.
    if (pak_seek(m_handle, 0, SEEK_END) != 0) return;
    // The size is measured once, and the rewind puts the reader back at the start. When it cannot
    // be measured, m_size stays 0 although the file counts as open.
    long end = pak_tell(m_handle);
    pak_seek(m_handle, 0, SEEK_SET);
    m_size = end > 0 ? static_cast<std::uint64_t>(end) : 0;
}

PakFileSource::~PakFileSource() {
    if (m_handle) pak_close_file(m_handle);
}

std::size_t PakFileSource::read(void* buffer, std::size_t bytes) {
    if (!m_handle || bytes == 0) return 0;
    return pak_read(buffer, 1, bytes, m_handle);
}

bool PakFileSource::seek(std::uint64_t position) {
    if (!m_handle || position > m_size) return false;
    return pak_seek(m_handle, static_cast<long>(position), SEEK_SET) == 0;
}

std::uint64_t PakFileSource::tell() {
    if (!m_handle) return 0;
    long p = pak_tell(m_handle);
    return p > 0 ? static_cast<std::uint64_t>(p) : 0;
}

bool read_whole_file(std::string_view path, std::vector<std::uint8_t>& out) {
    PakFileSource file(path);
    if (!file.is_open()) return false;
    out.resize(static_cast<std::size_t>(file.size()));
    // A short read answers false but leaves out at its full size, so its content counts only when
    // the answer is true.
    return file.read(out.data(), out.size()) == out.size();
}

int pak_seek_callback(void* source, std::int64_t offset, int origin) {
    if (!source) return -1;
    auto* s = static_cast<ByteSource*>(source);
    // The low 32 bits are read as a signed number: 4294967295 becomes -1, which from the end of a
    // 1000-byte source leads to position 999.
    const std::int64_t low = static_cast<std::int32_t>(static_cast<std::uint32_t>(offset));
    std::int64_t base = 0;
    if (origin == SEEK_CUR) base = static_cast<std::int64_t>(s->tell());
    else if (origin == SEEK_END) base = static_cast<std::int64_t>(s->size());
    else if (origin != SEEK_SET) return -1;
    std::int64_t target = base + low;
    if (target < 0) return -1;
    return s->seek(static_cast<std::uint64_t>(target)) ? 0 : -1;
}

}  // namespace Kiln

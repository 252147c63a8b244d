/*
 * Owns at most one file handle and passes reads and seeks on to the pak_ functions; a closed file
 * reads nothing and gives -1 for its position.
 */
#include "framework/foundation/resource_file.h"

#include "framework/foundation/pak_interface.h"

namespace Kiln {

ResourceFile::~ResourceFile() { close(); }

bool ResourceFile::open(const std::string& name, const char* mode) {
    // An earlier handle is released first, so it is gone even when the new open fails.
    close();
    m_handle = pak_open_file(name, mode);
    return m_handle != nullptr;
}

bool ResourceFile::is_open() const { return m_handle != nullptr; }

void ResourceFile::close() {
    if (m_handle) pak_close_file(m_handle);
    m_handle = nullptr;
}

std::size_t ResourceFile::read(void* buffer, std::size_t element_size, std::size_t count) {
    if (!m_handle || element_size == 0) return 0;
    return pak_read(buffer, element_size, count, m_handle);
}

bool ResourceFile::read_exact(void* buffer, std::size_t size) {
    if (size == 0) return true;
    return read(buffer, 1, size) == size;
}

int ResourceFile::read_byte() {
    unsigned char b;
    // b is unsigned, so a 0xFF byte comes back as 255 and cannot be taken for the -1 of the end.
    return read(&b, 1, 1) == 1 ? b : -1;
}

int ResourceFile::seek(long offset, int origin) {
    if (!m_handle) return -1;
    return pak_seek(m_handle, offset, origin);
}

long ResourceFile::tell() {
    if (!m_handle) return -1;
    return pak_tell(m_handle);
}

// Seeks to the end and back; -1 when the file is closed or that first seek fails.
long ResourceFile::size() {
    long here = tell();
    if (here < 0 || seek(0, 2) != 0) return -1;
    long end = tell();
    seek(here, 0);
    return end;
}

}  // namespace Kiln

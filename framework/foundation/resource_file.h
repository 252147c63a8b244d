// Reading one framework file: an archive entry when the archive layer holds
// it, the disk otherwise.
//
// The XML parser and the image readers share this small wrapper so that
// every read, seek and close of theirs follows the same road, and so that a
// file is closed on every path (the destructor closes what is still open).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ArchiveFileHandle;

namespace Kiln {

class ResourceFile {
public:
    ResourceFile() = default;
    ~ResourceFile();
    ResourceFile(const ResourceFile&) = delete;
    ResourceFile& operator=(const ResourceFile&) = delete;

    // Opens `name` in a read mode ("r", "rb" or "rt"). False when there is
    // no such file.
    bool open(const std::string& name, const char* mode = "rb");
    bool is_open() const;
    void close();

    // The number of whole elements read, as fread counts them. Bytes come
    // as stored (no line-end translation).
    std::size_t read(void* buffer, std::size_t element_size, std::size_t count);
    // Reads exactly `size` bytes; false when the file holds fewer.
    bool read_exact(void* buffer, std::size_t size);
    // The next byte (0..255) or -1 at the end.
    int read_byte();

    // origin as fseek: 0 start, 1 current, 2 end. 0 on success.
    int seek(long offset, int origin);
    long tell();
    // The file's size in bytes; the read position is kept.
    long size();

private:
    ArchiveFileHandle* m_handle = nullptr;
};

}  // namespace Kiln

// Byte sources the sound decoders read from: a file opened through the
// archive layer (archive entry or plain file) or bytes already in memory.
// Every size a decoder takes from a file is checked against size() before
// anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct ArchiveFileHandle;

namespace Kiln {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to `bytes` bytes; the number copied.
    virtual std::size_t read(void* buffer, std::size_t bytes) = 0;
    // Absolute position from the start; false when it lies outside 0..size().
    virtual bool seek(std::uint64_t position) = 0;
    virtual std::uint64_t tell() = 0;
    virtual std::uint64_t size() = 0;
    std::uint64_t remaining() {
        std::uint64_t s = size(), p = tell();
        return p < s ? s - p : 0;
    }
    bool at_end() { return tell() >= size(); }
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const void* data, std::size_t size)
        : m_data(static_cast<const std::uint8_t*>(data)), m_size(size) {}
    std::size_t read(void* buffer, std::size_t bytes) override;
    bool seek(std::uint64_t position) override;
    std::uint64_t tell() override { return m_position; }
    std::uint64_t size() override { return m_size; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

// A file opened for reading ("rb") through the archive layer, closed by the
// destructor.
class PakFileSource final : public ByteSource {
public:
    explicit PakFileSource(std::string_view path);
    ~PakFileSource() override;
    PakFileSource(const PakFileSource&) = delete;
    PakFileSource& operator=(const PakFileSource&) = delete;

    bool is_open() const { return m_handle != nullptr; }
    std::size_t read(void* buffer, std::size_t bytes) override;
    bool seek(std::uint64_t position) override;
    std::uint64_t tell() override;
    std::uint64_t size() override { return m_size; }

private:
    ArchiveFileHandle* m_handle = nullptr;
    std::uint64_t m_size = 0;
};

// The whole of a file read through the archive layer; false when it cannot be
// opened or read.
bool read_whole_file(std::string_view path, std::vector<std::uint8_t>& out);

// The seek callback handed to the Ogg Vorbis decoder: only the low 32 bits of
// the offset are used, as the archive layer's positions are 32-bit; origin 0
// start, 1 current, 2 end. -1 for a null source or a position outside the
// file, else 0.
int pak_seek_callback(void* source, std::int64_t offset, int origin);

}  // namespace Kiln

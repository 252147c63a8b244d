// Object streams over files of their own. Opening writes or reads the
// 21-byte header; opening again (or closing) forgets every tag and class id,
// so each file starts afresh.
#pragma once

#include <cstdint>
#include <ios>
#include <memory>
#include <string>

#include "tovik/stream.h"
#include "tovik/stream_buf.h"

namespace tovik::io {

class FStreamMixin {
public:
    bool is_open() const { return m_file_buffer.is_open(); }

protected:
    FileBuf m_file_buffer;
};

class IFStream : public IStream, public FStreamMixin {
public:
    IFStream();
    IFStream(const std::string& path, std::ios_base::openmode mode = std::ios_base::in,
             std::uint32_t exception_mask = default_exceptions);

    // Opens the file (mode plus binary plus in) and reads its header.
    void open(const std::string& path, std::ios_base::openmode mode = std::ios_base::in,
              std::uint32_t exception_mask = default_exceptions);
    void close();
};

// An output file stream that truncates (any mode without in or app) writes a complete new file beside the old
// one (its name followed by ".tmp") and puts it in the old one's place only
// when the stream closes in good state; a save that fails on the way, or is
// abandoned by an exception, leaves the old file as it was.
class OFStream : public OStream, public FStreamMixin {
public:
    OFStream();
    OFStream(const std::string& path, std::ios_base::openmode mode = std::ios_base::out | std::ios_base::trunc,
             std::uint32_t exception_mask = default_exceptions);
    ~OFStream() override;

    // Opens the file (mode plus binary plus out) and writes the header.
    void open(const std::string& path, std::ios_base::openmode mode = std::ios_base::out | std::ios_base::trunc,
              std::uint32_t exception_mask = default_exceptions);
    // Writes out what is pending and closes the file. A file that could not
    // be completed fails the stream: the save did not happen.
    void close();

private:
    // Closes the file and, for a truncating save, puts the new file in place
    // when `keep` holds, else drops it. Gives whether all of that worked.
    bool finish(bool keep);

    std::string m_target;  // the file a truncating save replaces, else empty
};

// Creates the missing folders of `path`, then opens `out` on it. When a
// folder cannot be made, the stream stays closed and its state unchanged.
void open_creating_directories(OFStream& out, const std::string& path,
                               std::ios_base::openmode mode = std::ios_base::out | std::ios_base::trunc,
                               std::uint32_t exception_mask = Stream::default_exceptions);

// Supplies the buffers of archive streams. No archive format is registered
// in this program, so every file is opened directly from the disk.
class ArcFormatsManager {
public:
    static ArcFormatsManager& instance();
    // A buffer for the named file, or null when it does not open.
    std::unique_ptr<StreamBufEx> open(const std::string& path);
};

class ArcStreamMixin {
protected:
    std::unique_ptr<StreamBufEx> m_arc_buffer;
};

class IArcStream : public IStream, public ArcStreamMixin {
public:
    // Without a buffer (state bad) until opened.
    IArcStream();
    // The mode is not used.
    void open(const std::string& path, std::ios_base::openmode mode = std::ios_base::in,
              std::uint32_t exception_mask = default_exceptions);
};

}  // namespace tovik::io

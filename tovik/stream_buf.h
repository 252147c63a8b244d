// Byte stream buffers under the object streams: a buffer that can name
// itself and describe its last failure (StreamBufEx), page-buffered file
// buffers over the library's files (BasicFileBuf, FileBuf) and a growable
// memory buffer (MemBuf).
//
// The buffers carry bytes as they are: no character conversion is done, and
// a change of locale leaves them unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>

#include "tovik/exception.h"
#include "tovik/file.h"

namespace tovik::io {

class StreamBufEx : public std::streambuf {
public:
    // The description of the last failure, or null.
    virtual const ErrorInfo* error_info() const = 0;
    // A text naming the buffer (a file's path), possibly empty.
    virtual std::string name() const = 0;
    // How many bytes are left to read from the current position, or -1 when
    // the buffer cannot tell. Readers check counts from a file against it.
    virtual std::int64_t bytes_left() { return -1; }
};

class BasicFileBuf : public StreamBufEx {
public:
    // The size the buffers are given at the first transfer: 4096 rounded up
    // to whole memory pages.
    static std::size_t default_buffer_size();

    BasicFileBuf() = default;
    ~BasicFileBuf() override;
    BasicFileBuf(const BasicFileBuf&) = delete;
    BasicFileBuf& operator=(const BasicFileBuf&) = delete;

    const ErrorInfo* error_info() const override { return m_file ? &m_file->error_info() : nullptr; }
    std::string name() const override { return m_name; }
    std::int64_t bytes_left() override;

    bool is_open() const { return m_file && m_file->is_open(); }
    // Writes out what is pending and closes the file; gives this buffer when
    // the file was open and both steps worked, else null.
    BasicFileBuf* close();

    bool in_error_mode() const { return m_error_mode; }

protected:
    // Puts the buffer over `file` (not owned), named `name`.
    void attach_file(AbstractFile* file, std::string name);

    int_type underflow() override;
    int_type overflow(int_type c) override;
    int_type pbackfail(int_type c) override;
    int sync() override;
    std::streamsize showmanyc() override;
    std::streambuf* setbuf(char_type* s, std::streamsize n) override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    bool binary() const { return m_file && (m_file->mode() & std::ios_base::binary); }
    bool ensure_buffer();
    bool flush_output();
    void leave_put_back();
    void reset_areas();
    std::int64_t tell();
    std::int64_t line_feeds(const char* begin, const char* end) const;

    AbstractFile* m_file = nullptr;
    std::string m_name;
    char* m_buffer = nullptr;
    std::size_t m_buffer_size = 0;
    bool m_buffer_owned = false;
    bool m_unbuffered = false;
    bool m_started = false;  // a transfer happened: the buffer is fixed
    char m_one = 0;          // the buffer of an unbuffered file
    bool m_input_mode = false;
    bool m_output_mode = false;
    bool m_error_mode = false;
    bool m_put_back_mode = false;
    char* m_saved_eback = nullptr;
    char* m_saved_gptr = nullptr;
    char* m_saved_egptr = nullptr;
    char m_put_back[8] = {};
};

class FileBuf : public BasicFileBuf {
public:
    // Over a closed file, with an empty name.
    FileBuf();
    // Opens `path` at once (see open); the path is the buffer's name.
    FileBuf(const std::string& path, std::ios_base::openmode mode);
    // Over a descriptor that is already open (it stays the caller's).
    FileBuf(int handle, std::ios_base::openmode mode);
    ~FileBuf() override;

    // Opens the file; gives this buffer, or null when it did not open.
    FileBuf* open(const std::string& path, std::ios_base::openmode mode);
    // The same under another name (the file it will become).
    FileBuf* open(const std::string& path, std::ios_base::openmode mode, const std::string& name);

private:
    File m_file;
};

class MemBuf : public std::streambuf {
public:
    MemBuf() = default;
    ~MemBuf() override;
    MemBuf(const MemBuf&) = delete;
    MemBuf& operator=(const MemBuf&) = delete;

    // The block: its start, its size, and how far it was ever written.
    const char* data() const { return m_block; }
    std::size_t capacity() const { return m_size; }
    std::size_t written() const;
    // Bytes between the get position and the put position.
    std::int64_t readable() const;

protected:
    int_type overflow(int_type c) override;
    int_type underflow() override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    bool grow(std::size_t needed);
    void set_put(std::size_t position);

    char* m_block = nullptr;
    std::size_t m_size = 0;
    std::size_t m_high = 0;  // the furthest put position so far
};

// How many bytes `buffer` still holds for reading, -1 when it cannot tell.
std::int64_t bytes_left(std::streambuf* buffer);

}  // namespace tovik::io

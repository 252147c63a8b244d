// The file underneath a file stream buffer: unbuffered reads, writes and
// moves on one open file. The buffers only need these few operations, so the
// file they sit on is reached through this small interface; FileBuf owns a
// PosixFileDevice, opened through the platform path resolver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ios>
#include <string>

#include "tovik/exception.h"

namespace tovik::io {

class FileDevice {
public:
    using openmode = std::ios_base::openmode;

    virtual ~FileDevice() = default;

    virtual bool is_open() const = 0;
    // The mode the file was opened with (empty while closed).
    virtual openmode mode() const = 0;
    // Bytes transferred, or -1 on an error.
    virtual std::int64_t read(void* data, std::size_t count) = 0;
    virtual std::int64_t write(const void* data, std::size_t count) = 0;
    // origin: 0 start, 1 current position, 2 end. The new position, or -1.
    virtual std::int64_t seek(std::int64_t offset, int origin) = 0;
    // The file's size, or -1 when unknown.
    virtual std::int64_t size() = 0;
    virtual bool close() = 0;
    // The description of the last failure, or null when there was none.
    virtual const ErrorInfo* error_info() const = 0;
};

class PosixFileDevice final : public FileDevice {
public:
    PosixFileDevice() = default;
    ~PosixFileDevice() override;
    PosixFileDevice(const PosixFileDevice&) = delete;
    PosixFileDevice& operator=(const PosixFileDevice&) = delete;

    // The modes of the platform's stream library (binary and ate aside):
    // in; out, out|trunc; out|app, app; in|out; in|out|trunc; in|out|app.
    // Any other combination is refused. A failure is logged on "tovik.io".
    bool open(const std::string& narrow_path, openmode mode);
    // Uses a descriptor that is already open; it is not closed here.
    bool attach(int handle, openmode mode);

    bool is_open() const override { return m_handle >= 0; }
    openmode mode() const override { return m_mode; }
    std::int64_t read(void* data, std::size_t count) override;
    std::int64_t write(const void* data, std::size_t count) override;
    std::int64_t seek(std::int64_t offset, int origin) override;
    std::int64_t size() override;
    bool close() override;
    const ErrorInfo* error_info() const override { return m_failed ? &m_error : nullptr; }

private:
    void fail(int code);

    int m_handle = -1;
    bool m_owned = false;
    openmode m_mode{};
    bool m_failed = false;
    SystemErrorInfo m_error{1};
};

}  // namespace tovik::io

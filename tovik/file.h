// Files of the library. tovik::File is a file handle whose failures are
// written to the log channel "tovik.io" (and kept in its error info); nothing
// here throws. Paths are narrow Windows-1251 texts with "\" or "/" and go
// through the platform path resolver.
//
// Files opened for writing are not shared with other writers: a second open
// for writing of a file that is open for writing fails, and such a file can
// be neither removed nor renamed, as the log's fallback names rely on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ios>
#include <string>
#include <string_view>

#include "tovik/exception.h"

namespace tovik {

// The system's memory page size, fetched once (4096 when it reports none);
// the file buffers use it as their size.
std::size_t file_page_size();

class AbstractFile {
public:
    using openmode = std::ios_base::openmode;
    enum Origin : int { seek_begin = 0, seek_current = 1, seek_end = 2 };

    AbstractFile();
    virtual ~AbstractFile();
    AbstractFile(const AbstractFile&) = delete;
    AbstractFile& operator=(const AbstractFile&) = delete;

    // Opens and records the mode on success.
    bool open(const char* name, openmode mode);
    bool open(const std::string& name, openmode mode) { return open(name.c_str(), mode); }
    // Closes only when a mode is recorded; clears it on success.
    bool close();

    openmode mode() const { return m_mode; }
    bool is_open() const { return m_mode != openmode{}; }

    virtual std::uint32_t size() = 0;
    virtual bool flush() = 0;
    virtual std::size_t read(void* buffer, std::size_t count) = 0;
    virtual std::size_t write(const void* buffer, std::size_t count) = 0;
    virtual std::int64_t seek(std::int64_t offset, int origin) = 0;
    virtual const SystemErrorInfo& error_info() const = 0;

protected:
    virtual bool do_open(const char* name, openmode mode) = 0;
    virtual bool do_close() = 0;
    void set_mode(openmode mode) { m_mode = mode; }

private:
    openmode m_mode{};
};

class File : public AbstractFile {
public:
    // The attributes of open_ex: only a normal file is made here.
    static constexpr std::uint32_t attribute_normal = 0x80;

    File();
    ~File() override;

    // Modes (ate and binary aside): in; out or out|app (not truncated);
    // out|trunc; in|out; in|out|trunc. Any other mode is refused. With ate
    // the position moves to the end. An open file refuses another open.
    bool open_ex(const char* name, openmode mode, std::uint32_t attributes = attribute_normal);
    // Takes a descriptor opened elsewhere without owning it.
    bool attach(int handle, openmode mode);
    int handle() const { return m_handle; }

    std::uint32_t size() override;
    bool flush() override;
    // In text mode (no binary) CR LF becomes LF and Ctrl-Z ends the data.
    std::size_t read(void* buffer, std::size_t count) override;
    std::size_t write(const void* buffer, std::size_t count) override;
    std::int64_t seek(std::int64_t offset, int origin) override;
    const SystemErrorInfo& error_info() const override { return m_error; }

    // Whole-file operations.
    static bool exists(const char* path);
    static bool remove(const char* path);
    // Creates the target's folders, then renames; fails when the target exists.
    static bool move(const char* from, const char* to);
    // Creates the target's folders, then copies; flags bit 0 allows
    // overwriting an existing target.
    static bool copy(const char* from, const char* to, unsigned flags);

protected:
    bool do_open(const char* name, openmode mode) override;
    bool do_close() override;

private:
    int m_handle = -1;
    bool m_owns = false;
    SystemErrorInfo m_error;
};

// The process-wide data root (configuration key data/@path).
const std::string& data_dir();
void set_data_dir(std::string_view path);

}  // namespace tovik

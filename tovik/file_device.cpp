/*
 * Provides a file device over a POSIX descriptor, opened by path or attached from elsewhere. The
 * stream mode is translated to open flags first, and a mode without a translation is refused.
 * Reads and writes loop until the count is met, the data ends or an error occurs. Failures go
 * through fail, which sets a mark and keeps the error code, so callers can tell a short transfer
 * from a failed one.
 */
#include "tovik/file_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/paths.h"
#include "tovik/log.h"

namespace tovik::io {

namespace {

// The open flags of a stream-library mode, or -1 for a mode that has none.
int open_flags(std::ios_base::openmode mode) {
    using std::ios_base;
    // ate and binary are masked out, and the rest must match exactly: trunc alone or trunc with
    // app gives -1. Plain out empties the file, while in|out keeps the contents and needs an
    // existing file.
    const ios_base::openmode m = mode & (ios_base::in | ios_base::out | ios_base::trunc | ios_base::app);
    if (m == ios_base::in) return O_RDONLY;
    if (m == ios_base::out || m == (ios_base::out | ios_base::trunc)) return O_WRONLY | O_CREAT | O_TRUNC;
    if (m == (ios_base::out | ios_base::app) || m == ios_base::app) return O_WRONLY | O_CREAT | O_APPEND;
    if (m == (ios_base::in | ios_base::out)) return O_RDWR;
    if (m == (ios_base::in | ios_base::out | ios_base::trunc)) return O_RDWR | O_CREAT | O_TRUNC;
    if (m == (ios_base::in | ios_base::out | ios_base::app) || m == (ios_base::in | ios_base::app))
        return O_RDWR | O_CREAT | O_APPEND;
    return -1;
}

}  // namespace

PosixFileDevice::~PosixFileDevice() {
    if (m_handle >= 0 && m_owned) ::close(m_handle);
}

void PosixFileDevice::fail(int code) {
    m_failed = true;
    // A code of 0 would make capture take the thread's last error, so EIO is passed instead.
    m_error.capture(static_cast<std::uint32_t>(code ? code : EIO));
}

bool PosixFileDevice::open(const std::string& narrow_path, openmode mode) {
    // Refused without a log record or a change to the error state, so the file already open is
    // undisturbed.
    if (m_handle >= 0) return false;
    const int flags = open_flags(mode);
    if (flags < 0) {
        fail(EINVAL);
    } else {
        const std::string path = platform::resolve_path(narrow_path);
        int handle;
        do {
            handle = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
        } while (handle < 0 && errno == EINTR);
        if (handle >= 0) {
            struct stat info{};
            if (::fstat(handle, &info) == 0 && S_ISDIR(info.st_mode)) {
                ::close(handle);
                handle = -1;
                // Set after the close, which could otherwise overwrite it. The check is needed
                // because a directory can be opened read-only.
                errno = EISDIR;
            }
        }
        if (handle >= 0) {
            m_handle = handle;
            m_owned = true;
            m_mode = mode;
            // Cleared before the seek, so a failed move to the end stays marked even though open
            // gives true.
            m_failed = false;
            if (mode & std::ios_base::ate) seek(0, 2);
            return true;
        }
        fail(errno);
    }
    io_error_channel().begin() << "Failed to open file '" << narrow_path << "': " << m_error << std::endl;
    return false;
}

bool PosixFileDevice::attach(int handle, openmode mode) {
    // The mode must be one that open would accept, but it is not compared with the descriptor's
    // real access. The descriptor stays the caller's to close.
    if (m_handle >= 0 || handle < 0 || open_flags(mode) < 0) return false;
    m_handle = handle;
    m_owned = false;
    m_mode = mode;
    m_failed = false;
    return true;
}

std::int64_t PosixFileDevice::read(void* data, std::size_t count) {
    if (m_handle < 0) return -1;
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(m_handle, static_cast<char*>(data) + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
            // Bytes already read are not lost: if 6 of 10 arrive before the error, the result is 6
            // and the failure mark is set. Only an error before the first byte gives -1.
            return done ? static_cast<std::int64_t>(done) : -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

// Unlike read, an error before the first byte gives 0, not -1; -1 means that no file is open. The
// failure mark tells the cause of a short count.
std::int64_t PosixFileDevice::write(const void* data, std::size_t count) {
    if (m_handle < 0) return -1;
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_handle, static_cast<const char*>(data) + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
            break;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t PosixFileDevice::seek(std::int64_t offset, int origin) {
    if (m_handle < 0) return -1;
    // An origin other than 0 or 1 is taken as the end of the file.
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    const off_t result = ::lseek(m_handle, static_cast<off_t>(offset), whence);
    if (result < 0) {
        fail(errno);
        return -1;
    }
    return static_cast<std::int64_t>(result);
}

std::int64_t PosixFileDevice::size() {
    if (m_handle < 0) return -1;
    struct stat info{};
    if (::fstat(m_handle, &info) != 0) {
        fail(errno);
        return -1;
    }
    return static_cast<std::int64_t>(info.st_size);
}

bool PosixFileDevice::close() {
    if (m_handle < 0) return false;
    bool ok = true;
    if (m_owned && ::close(m_handle) != 0) {
        fail(errno);
        ok = false;
    }
    // The device counts as closed even when ::close failed, so the same number is not closed twice
    // and open can be used again.
    m_handle = -1;
    m_owned = false;
    m_mode = openmode{};
    return ok;
}

}  // namespace tovik::io

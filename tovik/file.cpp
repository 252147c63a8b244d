/*
 * Gives buffered-free file access over POSIX descriptors, and moves, copies and removes whole
 * files. The open and close of AbstractFile call do_open and do_close and keep the mode, which
 * is_open goes by; File adds the descriptor, whether it is owned, and the last captured error. A
 * file opened for writing by name holds an flock while its descriptor is open, and remove, move
 * and copy probe for that lock before they unlink, rename or overwrite. Failures come back as
 * return values.
 */
#include "tovik/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"
#include "tovik/directory.h"
#include "tovik/log_config.h"
#include "tovik/log_path.h"

namespace tovik {

namespace {

using std::ios_base;

// Repeats an open that a signal interrupted. O_CLOEXEC keeps the descriptor from passing to a
// program started by exec, and 0666, less the umask, counts only when the flags create the file.
int retry_open(const std::string& os_path, int flags) {
    int fd;
    do {
        fd = ::open(os_path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Whether another open file description holds `os_path` for writing.
bool held_for_writing(const std::string& os_path) {
    const int fd = retry_open(os_path, O_RDONLY);
    if (fd < 0) return false;
    // An flock belongs to the open file description, so this probe also conflicts with a writer in
    // the same process. errno is read before close can change it, and a lock won here is dropped
    // by that close. It finds only writers that take the flock, as open_ex does.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace

std::size_t file_page_size() {
    static const std::size_t size = platform::page_size();
    return size;
}

// --- AbstractFile -------------------------------------------------------------

AbstractFile::AbstractFile() { file_page_size(); }

AbstractFile::~AbstractFile() = default;

bool AbstractFile::open(const char* name, openmode mode) {
    if (!do_open(name, mode)) return false;
    m_mode = mode;
    return true;
}

bool AbstractFile::close() {
    if (m_mode == openmode{}) return false;
    if (!do_close()) return false;
    m_mode = openmode{};
    return true;
}

// --- File -------------------------------------------------------------------------

File::File() : m_error(0) {}

// The close has to happen here: in the base destructor do_close would already be pure virtual
// again. Exceptions are swallowed because none may leave a destructor.
File::~File() {
    try {
        close();
    } catch (...) {
    }
}

bool File::do_open(const char* name, openmode mode) { return open_ex(name, mode, attribute_normal); }

bool File::open_ex(const char* name, openmode mode, std::uint32_t) {
    if (is_open() || m_handle >= 0) return false;
    // ate and binary do not affect the open flags: ate is handled by a seek below, binary by read.
    // The rest must match one of the listed combinations exactly, so app with trunc is refused.
    const openmode access = mode & ~(ios_base::ate | ios_base::binary);
    int flags;
    bool truncate = false;
    if (access == ios_base::in) {
        flags = O_RDONLY;
    } else if (access == ios_base::out || access == (ios_base::out | ios_base::app)) {
        // No O_APPEND and no O_TRUNC here. Appending is done by write, which seeks to the end
        // first, and truncation waits until the lock is held. Plain out therefore keeps the old
        // contents and starts overwriting at position 0.
        flags = O_WRONLY | O_CREAT;
    } else if (access == (ios_base::out | ios_base::trunc)) {
        flags = O_WRONLY | O_CREAT;
        truncate = true;
    } else if (access == (ios_base::in | ios_base::out)) {
        flags = O_RDWR | O_CREAT;
    } else if (access == (ios_base::in | ios_base::out | ios_base::trunc)) {
        flags = O_RDWR | O_CREAT;
        truncate = true;
    } else {
        return false;
    }
    const char* shown = name ? name : "";
    const std::string os_path = platform::resolve_path(std::string_view(shown));

    // An empty resolved path is turned into ENOENT without a system call, so it takes the same
    // failure path as a missing file.
    int fd = os_path.empty() ? (errno = ENOENT, -1) : retry_open(os_path, flags);
    bool ok = fd >= 0;
    if (ok && flags != O_RDONLY) {
        // A writer shares the file with readers only. The lock comes before
        // the truncation, so a refused open never empties another's file.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ok = false;
            // EBUSY makes the logged text speak of a busy file instead of a call to be tried
            // again.
            if (errno == EWOULDBLOCK) errno = EBUSY;
        } else if (truncate && ::ftruncate(fd, 0) != 0) {
            ok = false;
        }
    }
    if (ok) {
        struct stat st;
        // A read-only open of a directory succeeds on POSIX systems, so directories must be turned
        // away here.
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ok = false;
            errno = EISDIR;
        }
    }
    if (ok && (mode & ios_base::ate) && ::lseek(fd, 0, SEEK_END) < 0) ok = false;

    if (!ok) {
        // The code is captured before close and the logging, which may change errno. EIO stands in
        // for 0, because capture takes 0 as a request for the thread's last error.
        m_error.capture(errno ? errno : EIO);
        if (fd >= 0) ::close(fd);
        // A failed open that includes reading is only a warning, in|out among them; a write-only
        // one is an error.
        LogMessage message = (access & ios_base::in) ? io_warning_channel().begin(1) : io_error_channel().begin();
        message << "'" << logged_path(shown) << "' open failed: " << m_error << std::endl;
        return false;
    }
    m_handle = fd;
    m_owns = true;
    set_mode(mode);
    io_info_channel().begin(log_debug_level) << "'" << logged_path(shown) << "' file opened." << std::endl;
    return true;
}

// Takes no lock and does not check the mode against the descriptor. The mode must not be empty,
// since is_open and close go by it. With m_owns false, closing this object leaves the descriptor
// open for its owner.
bool File::attach(int handle, openmode mode) {
    if (is_open() || handle < 0) return false;
    m_handle = handle;
    m_owns = false;
    set_mode(mode);
    return true;
}

bool File::do_close() {
    if (m_handle < 0) return false;
    bool ok = true;
    if (m_owns && ::close(m_handle) != 0) {
        m_error.capture(errno);
        ok = false;
    }
    // The handle is forgotten even when close failed: Linux has released the number by then, and
    // closing it again could hit a file opened since.
    m_handle = -1;
    m_owns = false;
    return ok;
}

std::uint32_t File::size() {
    struct stat st;
    // A missing handle or a failed fstat gives 0, the same as an empty file.
    if (m_handle < 0 || ::fstat(m_handle, &st) != 0) return 0;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_size));
}

bool File::flush() {
    if (!is_open()) return false;
    // EINVAL and EROFS count as success: they mean that the descriptor, a pipe for example, does
    // not support syncing.
    if (::fdatasync(m_handle) != 0 && errno != EINVAL && errno != EROFS) {
        m_error.capture(errno);
        io_error_channel().begin() << "flush failed: " << m_error << std::endl;
        return false;
    }
    return true;
}

std::int64_t File::seek(std::int64_t offset, int origin) {
    int whence;
    switch (origin) {
    case seek_begin:
        if (offset < 0) return -1;
        whence = SEEK_SET;
        break;
    case seek_current:
        whence = SEEK_CUR;
        break;
    case seek_end: {
        struct stat st;
        if (m_handle < 0 || ::fstat(m_handle, &st) != 0) return -1;
        // A target before the start of the file is refused without a system call and leaves
        // m_error as it was. With 100 bytes, offset -100 gives position 0 and -101 gives -1. For
        // seek_current that check is left to lseek.
        if (offset < 0 && -offset > st.st_size) return -1;
        whence = SEEK_END;
        break;
    }
    default:
        return -1;
    }
    const off_t result = ::lseek(m_handle, static_cast<off_t>(offset), whence);
    if (result < 0) {
        m_error.capture(errno);
        return -1;
    }
    return result;
}

// Makes one successful system read, so fewer bytes than asked for may come back before the end. In
// text mode the result counts the bytes left after conversion: CR LF pairs shrink, so "A", CR, LF,
// "B" reads 4 bytes and gives 3, while the file position still advances by 4.
std::size_t File::read(void* buffer, std::size_t count) {
    if (m_handle < 0 || !buffer || count == 0) return 0;
    ssize_t got;
    do {
        got = ::read(m_handle, buffer, count);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        m_error.capture(errno);
        io_error_channel().begin() << "reading failed: " << m_error << std::endl;
        got = 0;
    }
    const std::size_t n = static_cast<std::size_t>(got);
    if ((mode() & ios_base::binary) || n == 0) return n;

    // Text mode: compact in place.
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    // out never runs ahead of i, so compacting in the same buffer cannot overwrite a byte not yet
    // looked at.
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = bytes[i];
        if (b == 26) {
            // Ctrl-Z ends the data: stay on it so later reads give nothing.
            ::lseek(m_handle, -static_cast<off_t>(n - i), SEEK_CUR);
            break;
        }
        if (b == 13) {
            if (i + 1 < n) {
                if (bytes[i + 1] == 10) continue;
            } else {
                // The CR is the last byte of this block, so its partner has to be peeked from the
                // file. The position is stepped back afterwards: a following LF is delivered by
                // the next read, and only the CR is dropped here. A CR without LF is kept.
                unsigned char next = 0;
                ssize_t peeked;
                do {
                    peeked = ::read(m_handle, &next, 1);
                } while (peeked < 0 && errno == EINTR);
                if (peeked == 1) {
                    ::lseek(m_handle, -1, SEEK_CUR);
                    if (next == 10) continue;
                }
            }
        }
        bytes[out++] = b;
    }
    return out;
}

// Loops over short writes and gives the number of bytes written, which is below count only after a
// failure. Bytes go out unchanged in text mode too; LF is not widened to CR LF.
std::size_t File::write(const void* buffer, std::size_t count) {
    if (m_handle < 0 || !buffer) return 0;
    const char* bytes = static_cast<const char*>(buffer);
    std::size_t written = 0;
    while (written < count) {
        // The seek is repeated before each piece, so app data goes to the current end even if the
        // position was moved or the file has grown.
        if ((mode() & ios_base::app) && ::lseek(m_handle, 0, SEEK_END) < 0) {
            m_error.capture(errno);
            io_error_channel().begin() << "writing failed: " << m_error << std::endl;
            break;
        }
        const ssize_t n = ::write(m_handle, bytes + written, count - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno, so EIO is recorded; without leaving here
            // the loop could spin forever.
            m_error.capture(n < 0 ? errno : EIO);
            io_error_channel().begin() << "writing failed: " << m_error << std::endl;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    return written;
}

// --- whole files ------------------------------------------------------------------

bool File::exists(const char* path) { return path && *path && platform::path_exists(path); }

bool File::remove(const char* path) {
    if (!path || !*path) return false;
    const std::string os_path = platform::resolve_path(std::string_view(path));
    struct stat st;
    // lstat looks at a symbolic link itself, so a link to a directory can be removed, and so can
    // one whose target is gone.
    if (::lstat(os_path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    if (held_for_writing(os_path)) return false;
    return ::unlink(os_path.c_str()) == 0;
}

bool File::move(const char* from, const char* to) {
    if (!from || !to || !*from || !*to) return false;
    create_directories_for_file(to);
    const std::string os_from = platform::resolve_path(std::string_view(from));
    const std::string os_to = platform::resolve_path(std::string_view(to));
    if (platform::path_exists(to)) return false;
    if (!platform::path_exists(from) || held_for_writing(os_from)) return false;
    // Never replaces a target that appeared meanwhile; file systems without
    // that guarantee get the plain rename after the check above.
    if (::renameat2(AT_FDCWD, os_from.c_str(), AT_FDCWD, os_to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These two codes say that the flag or the call is not supported. Any other code, such as
    // EEXIST for a target that has just appeared, is a final refusal.
    if (errno != EINVAL && errno != ENOSYS) return false;
    return ::rename(os_from.c_str(), os_to.c_str()) == 0;
}

bool File::copy(const char* from, const char* to, unsigned flags) {
    if (!from || !to || !*from || !*to) return false;
    create_directories_for_file(to);
    if (!(flags & 1) && platform::path_exists(to)) return false;
    const int in = retry_open(platform::resolve_path(std::string_view(from)), O_RDONLY);
    if (in < 0) return false;
    struct stat st;
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(in);
        return false;
    }
    const std::string os_to = platform::resolve_path(std::string_view(to));
    // This probe must come before the open below, whose O_TRUNC would empty a file that another
    // writer still holds.
    if (held_for_writing(os_to)) {
        ::close(in);
        return false;
    }
    const int out = retry_open(os_to, O_WRONLY | O_CREAT | O_TRUNC);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::vector<char> chunk(64 * 1024);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, chunk.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    ::close(in);
    // Some file systems report a failed write only at close, so its result counts. A failed copy
    // leaves the partly written target in place.
    if (::close(out) != 0) ok = false;
    return ok;
}

// --- the data root ------------------------------------------------------------

namespace {
std::string& data_root() {
    // Allocated once and not freed, so the path stays usable while other static objects are
    // destroyed at exit.
    static std::string* root = new std::string;
    return *root;
}
}  // namespace

const std::string& data_dir() { return data_root(); }
// Assigns to the one shared string, so a reference obtained earlier from data_dir shows the new
// path.
void set_data_dir(std::string_view path) { data_root() = std::string(path); }

}  // namespace tovik

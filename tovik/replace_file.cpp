/*
 * Replaces a file's contents in one step: the bytes go to a temporary file beside the target,
 * which is then renamed over it. Until the rename the old file is untouched, and a failure removes
 * the temporary file and returns false, with a message if the caller passed a string.
 */
#include "tovik/replace_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/save_fault.h"

namespace tovik {

namespace {

bool fail(std::string* error, const std::string& what, int code) {
    if (error) *error = what + ": " + std::strerror(code);
    return false;
}

// A write may take only part of the bytes, so the loop goes on with the rest. On failure errno is
// left for the caller.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The permissions a file made by open(..., 0666) would get: mkstemp makes
// its file private, which a settings file need not be.
mode_t default_file_mode() {
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives
    // 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool write_file_replacing(std::string_view path, std::string_view bytes, std::string* error) {
    const std::string target = platform::resolve_path(path);
    if (target.empty() || target.back() == '/') return fail(error, "no file name in \"" + std::string(path) + "\"", EINVAL);
    const std::size_t slash = target.rfind('/');
    // The folder keeps its slash: "a/b.cfg" gives the template "a/.b.cfg.XXXXXX". Sharing the
    // folder matters because rename cannot cross file systems.
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

    std::string temp = folder + "." + name + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return fail(error, "cannot create a temporary file beside \"" + target + "\"", errno);

    struct stat old_file;
    mode_t mode = ::stat(target.c_str(), &old_file) == 0 ? (old_file.st_mode & 07777) : default_file_mode();

    bool ok = write_all(fd, bytes);
    int code = ok ? 0 : errno;
    // The data is synced before the rename, so that the target's name does not come to stand for
    // contents still unwritten. errno is saved at once, as the later close and unlink may change
    // it.
    if (ok && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)) ok = false, code = errno;
    // close runs whatever happened before, but its error counts only if there was no earlier one.
    if (::close(fd) != 0 && ok) ok = false, code = errno;
    if (ok) platform::save_fault_point(temp, target);
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false, code = errno;
    if (!ok) {
        ::unlink(temp.c_str());
        return fail(error, "cannot write \"" + target + "\"", code);
    }
    return true;
}

}  // namespace tovik

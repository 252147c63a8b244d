/*
 * Lets a program find out whether it is already running and hand two 32-bit numbers to the copy
 * that runs. Locking, sending and listening each turn the caller's name into a safe one, as a file
 * name or a socket address, so both sides must use the same name. A file or socket that cannot be
 * opened leaves the descriptor at -1, which later calls check.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>

#include "platform/paths.h"
#include "platform/text.h"

namespace platform {

namespace {

void make_folders(const std::string& folder) {
    // Each prefix before a slash is created in turn, so the folder must end in '/' to get its last
    // part: "/a/b/" makes /a, then /a/b. Folders that already exist make mkdir fail, which is
    // ignored.
    for (std::size_t pos = folder.find('/', 1); pos != std::string::npos; pos = folder.find('/', pos + 1))
        ::mkdir(folder.substr(0, pos).c_str(), 0700);
}

sockaddr_un socket_address(std::string_view name, socklen_t& length) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Abstract namespace: a leading NUL, then the text (not NUL-terminated).
    const std::string text = "kiln-" + std::to_string(::getuid()) + "-" + safe_instance_name(name);
    const std::size_t n = std::min(text.size(), sizeof addr.sun_path - 1);
    std::memcpy(addr.sun_path + 1, text.data(), n);
    // In an abstract name every counted byte matters, zeros too, so the length covers the leading
    // NUL and the n text bytes but no padding.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    return addr;
}

}  // namespace

std::string safe_instance_name(std::string_view name) {
    std::string out;
    bool only_dots = true;
    for (char c : name) {
        const bool ok = is_ascii_alnum(c) || c == '-' || c == '_' || c == '.';
        out.push_back(ok ? c : '_');
        if (c != '.') only_dots = false;
    }
    // An empty name also leaves only_dots true and becomes "_"; ".." becomes "_..", so neither can
    // name a folder.
    if (only_dots) out.insert(out.begin(), '_');
    return out;
}

InstanceLock::InstanceLock(std::string_view name) {
    const std::string folder = os_path(user_config_folder()) + "kiln/locks/";
    make_folders(folder);
    const std::string path = folder + safe_instance_name(name) + ".lock";
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) return;  // no lock can be had: carry on as the only instance
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) m_already_existed = (errno == EWOULDBLOCK);
}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing drops the lock
}

std::uint32_t RegisterWindowMessageA(std::string_view name) {
    if (name.empty()) return 0;
    static std::mutex lock;
    static std::map<std::string, std::uint32_t> ids;
    std::lock_guard guard(lock);
    auto [it, added] = ids.emplace(ascii_lower_copy(name), 0);
    // The new entry is already counted, so the first name gets 0xC000 and the second 0xC001. Names
    // that differ only in ASCII case share an id.
    if (added) it->second = 0xC000u + static_cast<std::uint32_t>(ids.size() - 1);
    return it->second;
}

InstanceMessageListener::InstanceMessageListener(std::string_view name) {
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return;
    socklen_t length;
    const sockaddr_un addr = socket_address(name, length);
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

InstanceMessageListener::~InstanceMessageListener() {
    if (m_fd >= 0) ::close(m_fd);
}

bool InstanceMessageListener::poll(std::uint32_t& wparam, std::uint32_t& lparam) {
    if (m_fd < 0) return false;
    unsigned char bytes[8];
    const ssize_t n = ::recv(m_fd, bytes, sizeof bytes, MSG_DONTWAIT);
    // Covers both an empty queue, where recv gives -1, and a datagram shorter than 8 bytes, which
    // is consumed and dropped.
    if (n != static_cast<ssize_t>(sizeof bytes)) return false;
    auto word = [&](int at) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(bytes[at + i]) << (8 * i);
        return v;
    };
    wparam = word(0);
    lparam = word(4);
    return true;
}

bool post_instance_message(std::string_view name, std::uint32_t wparam, std::uint32_t lparam) {
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    unsigned char bytes[8];
    // Low byte first, whatever the machine's byte order, to match word() in poll(): 0x01020304
    // travels as 04 03 02 01.
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<unsigned char>(wparam >> (8 * i));
        bytes[4 + i] = static_cast<unsigned char>(lparam >> (8 * i));
    }
    socklen_t length;
    const sockaddr_un addr = socket_address(name, length);
    const bool sent = ::sendto(fd, bytes, sizeof bytes, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&addr),
                               length) == static_cast<ssize_t>(sizeof bytes);
    ::close(fd);
    return sent;
}

}  // namespace platform

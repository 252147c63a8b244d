#include "framework/foundation/http_transfer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "framework/foundation/app_hooks.h"
#include "framework/foundation/bit_buffer.h"
#include "framework/foundation/string_utils.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace Kiln {

namespace {

std::atomic<int> g_next_transfer_id{1};

int new_transfer_id() { return g_next_transfer_id.fetch_add(1); }

// A header line beyond this many bytes is no HTTP we can read; the server is
// not allowed to make us buffer without end.
constexpr std::size_t max_line_length = 8192;

bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (platform::ascii_lower(text[i]) != platform::ascii_lower(prefix[i])) return false;
    return true;
}

// A header's decimal value: false for anything but digits or for a value
// beyond the int range.
bool read_decimal(std::string_view text, int& value) {
    const std::string trimmed = trim_whitespace(text);
    if (trimmed.empty()) return false;
    long long v = 0;
    for (char c : trimmed) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > 0x7FFFFFFF) return false;
    }
    value = static_cast<int>(v);
    return true;
}

// A chunk-size line: hexadecimal digits, optionally followed by chunk
// extensions after ';', which carry nothing we use.
bool read_chunk_size(std::string_view line, int& size) {
    const std::size_t semicolon = line.find(';');
    if (semicolon != std::string_view::npos) line = line.substr(0, semicolon);
    const std::string digits = trim_whitespace(line);
    // "0x" alone reads as 0; more than 7 digits would wrap in 32 bits.
    if (digits.empty() || digits.size() > 7) return false;
    return string_to_int("0x" + digits, size) && size >= 0;
}

}  // namespace

HTTPTransfer::HTTPTransfer() : m_transfer_id(new_transfer_id()) {}

HTTPTransfer::~HTTPTransfer() {
    m_abort_requested = true;
    m_done = true;
    if (m_worker_started) wait_for_worker();
}

void HTTPTransfer::wait_for_worker() {
    while (m_thread_running.load()) {
        platform::Sleep(20);
        std::this_thread::yield();
    }
}

void HTTPTransfer::set_target(const std::string& url) {
    abort();
    m_transfer_id = new_transfer_id();
    m_url = url;
    m_abort_requested = false;
    m_done = false;
    m_result = result_in_progress;
    m_content.clear();
    m_content_length = 0;
    m_port = 80;

    std::size_t host_start = 0;
    const std::size_t slashes = url.find("//");
    m_scheme.clear();
    if (url.size() >= 2 && slashes != std::string::npos) {
        m_scheme = url.substr(0, slashes == 0 ? 0 : slashes - 1);
        host_start = slashes + 2;
    }
    const std::size_t slash = url.find('/', host_start);
    if (slash != std::string::npos) {
        m_host = url.substr(host_start, slash - host_start);
        m_path = url.substr(slash);
    } else {
        m_host = url.substr(host_start);
        m_path.assign(1, '/');
    }
    const std::size_t colon = m_host.find(':');
    if (colon != std::string::npos) {
        m_port = std::atoi(m_host.c_str() + colon + 1);
        m_host.resize(colon);
    }
}

void HTTPTransfer::send_request(const std::string& url, const std::string& request) {
    set_target(url);
    m_request = request;
    m_busy = true;
    AppHooks* app = app_hooks();
    if (app && app->demo_playing()) return;  // the outcome comes from the demo
    m_thread_running = true;
    m_worker_started = true;
    try {
        std::thread([this] { run(); }).detach();
    } catch (const std::system_error&) {
        m_result = result_socket_error;
        m_done = true;
        m_busy = false;
        m_thread_running = false;
    }
}

void HTTPTransfer::request_stop() {
    m_abort_requested = true;
    m_done = true;
}

void HTTPTransfer::abort() {
    if (m_worker_started) {
        request_stop();
        while (m_busy.load() || m_thread_running.load()) {
            sync_with_demo();
            platform::Sleep(20);
            std::this_thread::yield();
        }
        m_worker_started = false;
    }
    // Playback runs no worker: whatever the demo has not answered is dropped.
    m_busy = false;
    m_result = result_idle;
    m_reported_result = result_idle;
    m_transfer_id = new_transfer_id();
    m_content.clear();
    m_url.clear();
    m_request.clear();
    m_path.clear();
    m_abort_requested = false;
    m_done = false;
}

void HTTPTransfer::finish(int result) {
    m_result = result;
    m_done = true;
}

bool HTTPTransfer::wait_socket(bool readable, bool writable) {
    while (!m_done.load()) {
        pollfd p{};
        p.fd = m_socket;
        p.events = static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
        const int n = ::poll(&p, 1, 100);
        if (n < 0) {
            if (errno == EINTR) continue;
            finish(result_socket_error);
            return false;
        }
        if (n == 0) continue;
        if (p.revents & (POLLERR | POLLNVAL)) {
            finish(result_socket_error);
            return false;
        }
        // A closed peer still lets the reader see the end of the data.
        if ((p.revents & POLLHUP) && !readable) {
            finish(result_socket_error);
            return false;
        }
        return true;
    }
    return true;
}

void HTTPTransfer::run() {
    m_socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_socket < 0) {
        finish(result_socket_error);
    } else {
        ::fcntl(m_socket, F_SETFL, ::fcntl(m_socket, F_GETFL) | O_NONBLOCK);
    }

    if (!m_done) {
        in_addr_t address = ::inet_addr(m_host.c_str());
        if (address == INADDR_NONE && !m_host.empty()) {
            addrinfo hints{};
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            if (::getaddrinfo(m_host.c_str(), nullptr, &hints, &found) == 0 && found) {
                address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
                ::freeaddrinfo(found);
            }
        }
        if (address == INADDR_NONE) finish(result_no_host);

        if (!m_done) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = address;
            to.sin_port = htons(static_cast<std::uint16_t>(m_port));
            if (::connect(m_socket, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
                finish(result_connect_failed);
            } else if (!wait_socket(false, true)) {
                finish(result_connect_failed);
            } else if (!m_done) {
                int error = 0;
                socklen_t length = sizeof error;
                if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
                    finish(result_connect_failed);
            }
        }

        while (!m_request.empty() && !m_done) {
            if (!wait_socket(false, true) || m_done) break;
            const ssize_t sent = ::send(m_socket, m_request.data(), m_request.size(), MSG_NOSIGNAL);
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            if (sent < 1) {
                finish(result_send_failed);
                break;
            }
            m_request.erase(0, static_cast<std::size_t>(sent));
        }

        if (!m_done && !receive_response() && m_result == result_in_progress && !m_abort_requested)
            finish(result_socket_error);
    }

    if (m_socket >= 0) ::close(m_socket);
    m_socket = -1;
    if (m_abort_requested) {
        finish(result_aborted);
    } else {
        int expected = result_in_progress;
        m_result.compare_exchange_strong(expected, result_finished);
    }
    m_busy = false;
    // The last touch of the object: the owner may destroy it from here on.
    m_thread_running = false;
}

// Reads the response; true when it was read to its end. A failure that
// already set a result (or the owner's stop) also answers false.
bool HTTPTransfer::receive_response() {
    std::string buffer;
    std::size_t pos = 0;
    bool headers_finished = false, chunked = false, have_length = false;
    bool skip_chunk_end = false;
    int chunk_remaining = 0, length_remaining = 0;
    bool need_more = true;

    for (;;) {
        if (m_done) return false;
        if (need_more || pos >= buffer.size()) {
            if (pos > 0) {
                buffer.erase(0, pos);
                pos = 0;
            }
            if (!wait_socket(true, false) || m_done) return false;
            char bytes[256];
            const ssize_t n = ::recv(m_socket, bytes, sizeof bytes, 0);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
                return false;  // a receive error is no end of the response
            }
            if (n == 0) {
                // The connection closed: the end of a body that runs until
                // then, a cut response otherwise.
                return headers_finished && !chunked && !have_length;
            }
            buffer.append(bytes, static_cast<std::size_t>(n));
            need_more = false;
        }

        if (!headers_finished) {
            const std::size_t end = buffer.find("\r\n", pos);
            if (end == std::string::npos) {
                if (buffer.size() - pos > max_line_length) return false;
                need_more = true;
                continue;
            }
            const std::string_view line(buffer.data() + pos, end - pos);
            pos = end + 2;
            if (line.substr(0, 7) == "HTTP/1.") {
                // "HTTP/1.1 200 OK": the status is the three characters from 9.
                const std::string_view status = line.size() >= 12 ? line.substr(9, 3) : std::string_view();
                if (status == "404") {
                    finish(result_not_found);
                    return false;
                }
                if (status != "200") {
                    finish(result_bad_status);
                    return false;
                }
            } else if (starts_with_ignore_case(line, "Transfer-Encoding: ")) {
                if (trim_whitespace(line.substr(19)) != "identity") chunked = true;
            } else if (starts_with_ignore_case(line, "Content-Length: ")) {
                if (!read_decimal(line.substr(16), length_remaining)) return false;
                m_content_length = length_remaining;
                have_length = true;
            } else if (line.empty()) {
                headers_finished = true;
                // A chunked body says its own length.
                if (chunked) have_length = false;
                if (have_length && length_remaining == 0) return true;
            }
            continue;
        }

        if (chunked) {
            if (skip_chunk_end) {
                if (buffer.size() - pos < 2) {
                    need_more = true;
                    continue;
                }
                if (buffer.compare(pos, 2, "\r\n") != 0) return false;
                pos += 2;
                skip_chunk_end = false;
                continue;
            }
            if (chunk_remaining == 0) {
                const std::size_t end = buffer.find("\r\n", pos);
                if (end == std::string::npos) {
                    if (buffer.size() - pos > max_line_length) return false;
                    need_more = true;
                    continue;
                }
                int size = 0;
                const bool read = read_chunk_size(std::string_view(buffer.data() + pos, end - pos), size);
                pos = end + 2;
                if (!read) return false;
                if (size == 0) return true;  // the last chunk (trailers are not read)
                chunk_remaining = size;
            }
            const std::size_t take = std::min(buffer.size() - pos, static_cast<std::size_t>(chunk_remaining));
            m_content.append(buffer, pos, take);
            pos += take;
            chunk_remaining -= static_cast<int>(take);
            if (chunk_remaining == 0) skip_chunk_end = true;
            continue;
        }

        if (!have_length) {
            m_content.append(buffer, pos, std::string::npos);
            pos = buffer.size();
            continue;
        }
        const std::size_t take = std::min(buffer.size() - pos, static_cast<std::size_t>(length_remaining));
        m_content.append(buffer, pos, take);
        pos += take;
        length_remaining -= static_cast<int>(take);
        if (length_remaining == 0) return true;
    }
}

void HTTPTransfer::sync_with_demo() {
    AppHooks* app = app_hooks();
    if (!app) return;
    Buffer* demo = app->demo_buffer();
    if (!demo) return;
    if (app->demo_playing()) {
        if (app->due_demo_command() != demo_command) return;
        const int mark = demo->read_position();
        if (demo->read_int32() != m_transfer_id) {
            demo->set_read_position(mark);
            return;
        }
        const int result = demo->read_byte();
        m_content = demo->read_string();
        m_result = result;
        m_reported_result = result;
        app->consume_demo_command();
        if (result != result_in_progress) m_busy = false;
    } else if (app->demo_recording()) {
        const int result = m_result.load();
        if (result == m_reported_result) return;
        // A final outcome is written once the worker has let go of the body.
        if (result != result_in_progress && m_busy.load()) return;
        app->write_demo_update_marker();
        demo->write_bits(0, 1);
        demo->write_bits(demo_command, 5);
        demo->write_int32(m_transfer_id);
        demo->write_byte(static_cast<std::uint8_t>(result));
        demo->write_string(result == result_in_progress ? std::string_view() : std::string_view(m_content));
        m_reported_result = result;
    }
}

}  // namespace Kiln

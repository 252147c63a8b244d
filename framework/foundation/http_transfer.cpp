/*
 * Runs one HTTP request on a detached worker thread and brings its outcome back to the owner, or
 * takes that outcome from a demo. send_request resets the object through set_target and starts
 * run, which connects, sends, and passes received bytes to an HttpResponseReader. The two sides
 * meet through atomic flags: m_done ends the worker's loops, m_abort_requested turns the outcome
 * into an abort, and m_thread_running tells when the object may be reused or destroyed. The owner
 * has to call sync_with_demo regularly for outcomes to enter or leave a demo.
 */
#include "framework/foundation/http_transfer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "framework/foundation/app_hooks.h"
#include "framework/foundation/bit_buffer.h"
#include "framework/foundation/http_response_reader.h"
#include "platform/clock.h"

namespace Kiln {

namespace {

// Demos identify a transfer by this number, so playback must draw numbers in the same order as the
// recording. A first transfer gets 1 when built; its first set_target draws 2 inside abort and
// then keeps 3.
std::atomic<int> g_next_transfer_id{1};

int new_transfer_id() { return g_next_transfer_id.fetch_add(1); }

}  // namespace

HTTPTransfer::HTTPTransfer() : m_transfer_id(new_transfer_id()) {}

// The detached thread works on this object's members, so destruction has to wait for it. The wait
// is on m_thread_running, because m_busy is cleared while the worker still has one member to
// write.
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
    // The worker must be gone before the plain strings below are rewritten, since no lock guards
    // them.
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
    // Set before the playback check, so that a played-back transfer also counts as busy until
    // sync_with_demo reads a result other than 2.
    m_busy = true;
    AppHooks* app = app_hooks();
    if (app && app->demo_playing()) return;  // the outcome comes from the demo
    // Raised before the thread exists; if run raised it itself, an abort or destructor called
    // straight away could see false and not wait.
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
        // Both flags are awaited: m_busy falls first, and only the fall of m_thread_running means
        // that the worker no longer uses the members reset below.
        while (m_busy.load() || m_thread_running.load()) {
            sync_with_demo();
            platform::Sleep(20);
            std::this_thread::yield();
        }
        m_worker_started = false;
    }
    // Playback runs no worker: whatever the demo has not answered is dropped.
    m_busy = false;
    // Current and reported result become equal, so a recording sees no change to write for an idle
    // transfer.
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

// Waits until the socket is ready or m_done is set. The 100 ms limit on each poll is what lets a
// stop be noticed on a silent connection. True is also the answer when m_done ended the wait, so
// callers must test m_done before they use the socket.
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
        // A dotted address is used as it is; only other host names go through the resolver.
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
                // Replaces the result_socket_error that wait_socket has just set, so the owner
                // sees a failure at this stage as a failed connect.
                finish(result_connect_failed);
            } else if (!m_done) {
                // A non-blocking connect reports its outcome late: writable only means that the
                // attempt has ended, and SO_ERROR tells whether it succeeded.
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
            // A send may take only part of the request. If 300 of 500 bytes went out, the
            // remaining 200 stay for the next round, and an empty string ends the loop.
            m_request.erase(0, static_cast<std::size_t>(sent));
        }

        // Covers the failures that receive_response leaves without a result; a more exact one such
        // as result_not_found is kept.
        if (!m_done && !receive_response() && m_result == result_in_progress && !m_abort_requested)
            finish(result_socket_error);
    }

    if (m_socket >= 0) ::close(m_socket);
    m_socket = -1;
    // An abort overrides whatever result was reached. Otherwise only a result still in progress
    // becomes finished, so an earlier failure survives the exchange.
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
    HttpResponseReader reader(m_content);
    for (;;) {
        if (m_done) return false;
        if (!wait_socket(true, false) || m_done) return false;
        char bytes[256];
        const ssize_t n = ::recv(m_socket, bytes, sizeof bytes, 0);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return false;  // a receive error is no end of the response
        }
        if (n == 0)
            reader.close();
        else
            reader.feed(std::string_view(bytes, static_cast<std::size_t>(n)));
        m_content_length = reader.content_length();
        if (reader.finished()) return true;
        if (reader.failed()) {
            // A cut or unreadable response is left to run(), which reports
            // it unless the owner stopped the transfer.
            if (reader.failure() != result_socket_error) finish(reader.failure());
            return false;
        }
    }
}

void HTTPTransfer::sync_with_demo() {
    AppHooks* app = app_hooks();
    if (!app) return;
    Buffer* demo = app->demo_buffer();
    if (!demo) return;
    if (app->demo_playing()) {
        if (app->due_demo_command() != demo_command) return;
        // The command may belong to another transfer. The read position is then put back and the
        // command is left unconsumed, so that its own transfer can still read it.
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
        // A normal transfer is written twice: first result 2 with an empty body, as the reported
        // result is still idle, then the final result with the content. The field order and widths
        // must match what the playback branch reads.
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

// A small HTTP server on the loopback address for the transfer's tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace kiln_test {

// A one-connection HTTP server on the loopback address. It answers the first
// request with a canned response and stops by itself, at the latest after a
// few seconds, whatever the client does.
class LoopbackServer {
public:
    enum class Ending { close, reset };

    // A held server answers only once release() is called, so a test can see
    // the transfer while it is still waiting for the answer.
    explicit LoopbackServer(std::string response, Ending ending = Ending::close, bool held = false)
        : m_response(std::move(response)), m_ending(ending), m_released(!held) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 1);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        m_thread.join();
        ::close(m_listener);
    }

    void release() { m_released = true; }

    std::string url(const std::string& path = "/") const { return "127.0.0.1:" + std::to_string(m_port) + path; }
    // What the client sent (complete once the server has stopped).
    std::string request() {
        m_thread.join();
        m_thread = std::thread([] {});
        return m_request;
    }

private:
    void serve() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int client = -1;
        while (client < 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 50) == 1) client = ::accept(m_listener, nullptr, nullptr);
        }
        if (client < 0) return;
        while (!request_complete() && std::chrono::steady_clock::now() < deadline) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1) continue;
            char bytes[512];
            const ssize_t n = ::recv(client, bytes, sizeof bytes, 0);
            if (n <= 0) break;
            m_request.append(bytes, static_cast<std::size_t>(n));
        }
        while (!m_released && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::send(client, m_response.data(), m_response.size(), MSG_NOSIGNAL);
        if (m_ending == Ending::reset) {
            linger hard{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        ::close(client);
    }

    // The headers, and the body when they give its length.
    bool request_complete() const {
        const std::size_t end = m_request.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        const std::size_t length = m_request.find("Content-Length: ");
        if (length == std::string::npos || length > end) return true;
        return m_request.size() >= end + 4 + std::stoul(m_request.substr(length + 16));
    }

    std::string m_response;
    Ending m_ending;
    std::atomic<bool> m_released;
    int m_listener = -1;
    int m_port = 0;
    std::string m_request;
    std::thread m_thread;
};

// Waits for a transfer's worker (a guard against a hung transfer, not a
// timing test).
template <class Transfer>
bool wait_idle(const Transfer& transfer) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (transfer.busy() || transfer.thread_running()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace kiln_test

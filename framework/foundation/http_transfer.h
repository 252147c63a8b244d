// One HTTP/1.1 request sent on a worker thread.
//
// The owner hands over a prepared request with send_request and polls
// result() while it keeps its own windows alive; the worker connects, sends,
// and collects the response body (Content-Length, chunked, or until the
// connection closes), which HttpResponseReader reads. Sockets are
// non-blocking and polled in 100 ms steps so that the owner can stop the
// worker at any moment.
//
// Transfers take part in demos: while a demo is recorded, sync_with_demo
// writes a changed outcome into it; while one plays back, no thread and no
// socket is used and the outcome is read from the demo instead.
//
// Everything the worker and the owner share is atomic; the body is only read
// by the owner once busy() is false.
#pragma once

#include <atomic>
#include <string>

namespace Kiln {

class HTTPTransfer {
public:
    enum Result : int {
        result_finished = 0,
        result_idle = 1,
        result_in_progress = 2,
        result_not_found = 3,        // status "404"
        result_bad_status = 4,       // any status but "200", or none readable
        result_aborted = 5,
        result_socket_error = 6,     // no socket, a failed wait or receive, a cut or unreadable body
        result_no_host = 7,
        result_connect_failed = 8,
        result_send_failed = 9,
    };
    // The demo command that carries a transfer's outcome.
    static constexpr int demo_command = 17;

    HTTPTransfer();
    virtual ~HTTPTransfer();
    HTTPTransfer(const HTTPTransfer&) = delete;
    HTTPTransfer& operator=(const HTTPTransfer&) = delete;

    // Aborts what runs and prepares a new transfer to `url` (result 2).
    void set_target(const std::string& url);
    // Starts sending `request` to `url` (no thread while a demo plays back).
    void send_request(const std::string& url, const std::string& request);
    // Stops the worker, waits for it, and returns to idle with a new number.
    void abort();
    // Asks the worker to stop without waiting; it ends with result 5.
    void request_stop();
    // Records a changed outcome in the demo being recorded, or takes the
    // outcome of this transfer from the demo being played back.
    void sync_with_demo();

    int result() const { return m_result.load(); }
    int transfer_id() const { return m_transfer_id; }
    // The response body; complete once busy() is false.
    const std::string& content() const { return m_content; }
    bool busy() const { return m_busy.load(); }
    bool thread_running() const { return m_thread_running.load(); }

    const std::string& url() const { return m_url; }
    const std::string& scheme() const { return m_scheme; }
    const std::string& host() const { return m_host; }
    int port() const { return m_port; }
    const std::string& path() const { return m_path; }
    int content_length() const { return m_content_length; }

private:
    void run();
    bool wait_socket(bool readable, bool writable);
    bool receive_response();
    void finish(int result);
    void wait_for_worker();

    int m_transfer_id = 0;
    int m_socket = -1;
    std::string m_request;
    std::string m_url, m_scheme, m_host, m_path;
    int m_port = 80;
    int m_content_length = 0;
    std::string m_content;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_thread_running{false};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_abort_requested{false};
    std::atomic<bool> m_worker_started{false};
    std::atomic<int> m_result{result_idle};
    int m_reported_result = result_idle;
};

}  // namespace Kiln

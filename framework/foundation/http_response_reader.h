// Reads an HTTP/1.x response as its bytes arrive, without any socket.
//
// The owner feeds whatever it received, in pieces of any size, and tells the
// reader when the connection closed; the reader answers whether it needs
// more, has read the response to its end, or has failed. How the bytes were
// cut into pieces never changes the outcome or the body.
//
// What is read: the status line ("200" goes on; "404", any other status
// and headers without a status line fail), Transfer-Encoding (anything but
// "identity" means chunked) and Content-Length; the body is then chunked, of
// the given length, or runs until the connection closes. Other headers,
// chunk extensions and trailers carry nothing we use.
//
// The bytes come from a server we do not control: no line may grow beyond
// max_line_length, and the body stops at a limit (a response that would pass
// it fails) so that an endless or huge answer cannot take all memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Kiln {

class HttpResponseReader {
public:
    enum class State { need_more, finished, failed };

    // Longest status, header or chunk-size line, without its "\r\n".
    static constexpr std::size_t max_line_length = 8192;
    // The body a transfer keeps at most; our server's answers are a few
    // hundred bytes.
    static constexpr std::size_t default_max_body = std::size_t(64) << 20;

    // The body is appended to `body`, which must outlive the reader.
    explicit HttpResponseReader(std::string& body, std::size_t max_body = default_max_body);

    // Takes the next received bytes. Once the reader has finished or failed,
    // further bytes are ignored.
    State feed(std::string_view bytes);
    // The connection closed: the end of a body that runs until then, a cut
    // response otherwise.
    State close();

    State state() const { return m_state; }
    bool needs_more() const { return m_state == State::need_more; }
    bool finished() const { return m_state == State::finished; }
    bool failed() const { return m_state == State::failed; }
    // Why it failed, as HTTPTransfer's result code: result_not_found,
    // result_bad_status or result_socket_error (a cut, unreadable or
    // oversized response). result_in_progress while it has not failed.
    int failure() const { return m_failure; }
    // The last Content-Length header's value, 0 when none came.
    int content_length() const { return m_content_length; }

private:
    // Reads what is buffered as far as it goes.
    void parse();
    // The next line from the read position without its "\r\n", moving past
    // it; false when it is not complete yet (or too long, which fails).
    bool next_line(std::string_view& line);
    void header_line(std::string_view line);
    void append_body(std::size_t count);
    void fail(int result);

    std::string& m_body;
    std::size_t m_max_body;
    std::size_t m_body_size = 0;
    std::string m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_line_searched = 0;  // bytes of the line in progress known to hold no "\r\n"
    State m_state = State::need_more;
    int m_failure;
    int m_content_length = 0;
    bool m_status_ok = false;  // a status line "200" came
    bool m_headers_finished = false;
    bool m_chunked = false;
    bool m_have_length = false;
    bool m_skip_chunk_end = false;
    int m_chunk_remaining = 0;
    int m_length_remaining = 0;
};

}  // namespace Kiln

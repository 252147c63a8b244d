#include "framework/foundation/http_response_reader.h"

#include <algorithm>

#include "framework/foundation/http_transfer.h"
#include "framework/foundation/string_utils.h"
#include "platform/text.h"

namespace Kiln {

namespace {

bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
    return platform::ascii_iequals(text.substr(0, prefix.size()), prefix);
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 16;
}

// A number in the base (10 or 16) between optional white space: false for
// any other character or for a value beyond the int range. Leading zeros
// are allowed; a value too large is refused rather than wrapped.
bool read_number(std::string_view text, int base, int& value) {
    const std::string digits = trim_whitespace(text);
    if (digits.empty()) return false;
    long long v = 0;
    for (char c : digits) {
        const int digit = digit_value(c);
        if (digit >= base) return false;
        v = v * base + digit;
        if (v > 0x7FFFFFFF) return false;
    }
    value = static_cast<int>(v);
    return true;
}

// A chunk-size line: hexadecimal digits, optionally followed by chunk
// extensions after ';', which carry nothing we use.
bool read_chunk_size(std::string_view line, int& size) {
    return read_number(line.substr(0, line.find(';')), 16, size);
}

}  // namespace

HttpResponseReader::HttpResponseReader(std::string& body, std::size_t max_body)
    : m_body(body), m_max_body(max_body), m_failure(HTTPTransfer::result_in_progress) {}

HttpResponseReader::State HttpResponseReader::feed(std::string_view bytes) {
    if (m_state != State::need_more || bytes.empty()) return m_state;
    m_buffer.append(bytes);
    parse();
    // What was read is dropped, so that the buffer holds at most a line in
    // progress and the last piece.
    m_buffer.erase(0, m_pos);
    m_pos = 0;
    return m_state;
}

HttpResponseReader::State HttpResponseReader::close() {
    if (m_state != State::need_more) return m_state;
    if (m_headers_finished && !m_chunked && !m_have_length)
        m_state = State::finished;
    else
        fail(HTTPTransfer::result_socket_error);
    return m_state;
}

void HttpResponseReader::fail(int result) {
    m_state = State::failed;
    m_failure = result;
}

bool HttpResponseReader::next_line(std::string_view& line) {
    // A line arriving in small pieces is not searched again from its start.
    const std::size_t from = m_pos + m_line_searched;
    const std::size_t end = m_buffer.find("\r\n", from);
    if (end == std::string::npos) {
        std::size_t pending = m_buffer.size() - m_pos;
        // A last '\r' may be the start of the line's end.
        if (pending > 0 && m_buffer.back() == '\r') --pending;
        m_line_searched = pending;
        if (pending > max_line_length) fail(HTTPTransfer::result_socket_error);
        return false;
    }
    m_line_searched = 0;
    // The same limit whether the line came whole or in pieces.
    if (end - m_pos > max_line_length) {
        fail(HTTPTransfer::result_socket_error);
        return false;
    }
    line = std::string_view(m_buffer.data() + m_pos, end - m_pos);
    m_pos = end + 2;
    return true;
}

void HttpResponseReader::header_line(std::string_view line) {
    if (line.substr(0, 7) == "HTTP/1.") {
        // "HTTP/1.1 200 OK": the status is the three characters from 9.
        const std::string_view status = line.size() >= 12 ? line.substr(9, 3) : std::string_view();
        if (status == "404")
            fail(HTTPTransfer::result_not_found);
        else if (status != "200")
            fail(HTTPTransfer::result_bad_status);
        else
            m_status_ok = true;
    } else if (starts_with_ignore_case(line, "Transfer-Encoding: ")) {
        if (trim_whitespace(line.substr(19)) != "identity") m_chunked = true;
    } else if (starts_with_ignore_case(line, "Content-Length: ")) {
        if (!read_number(line.substr(16), 10, m_length_remaining)) {
            fail(HTTPTransfer::result_socket_error);
            return;
        }
        m_content_length = m_length_remaining;
        m_have_length = true;
    } else if (line.empty()) {
        // Whatever answered without a status line is no HTTP server: its
        // bytes are not taken for a successful response.
        if (!m_status_ok) {
            fail(HTTPTransfer::result_bad_status);
            return;
        }
        m_headers_finished = true;
        // A chunked body says its own length.
        if (m_chunked) m_have_length = false;
        if (m_have_length && m_length_remaining == 0) m_state = State::finished;
    }
}

void HttpResponseReader::append_body(std::size_t count) {
    // Up to the limit, then failure: the same body however the bytes came.
    const std::size_t room = m_max_body - m_body_size;
    const std::size_t take = std::min(count, room);
    m_body.append(m_buffer, m_pos, take);
    m_body_size += take;
    m_pos += count;
    if (count > room) fail(HTTPTransfer::result_socket_error);
}

void HttpResponseReader::parse() {
    while (m_state == State::need_more) {
        if (!m_headers_finished) {
            std::string_view line;
            if (!next_line(line)) return;
            header_line(line);
            continue;
        }

        if (m_chunked) {
            if (m_skip_chunk_end) {
                if (m_buffer.size() - m_pos < 2) return;
                if (m_buffer.compare(m_pos, 2, "\r\n") != 0) {
                    fail(HTTPTransfer::result_socket_error);
                    return;
                }
                m_pos += 2;
                m_skip_chunk_end = false;
                continue;
            }
            if (m_chunk_remaining == 0) {
                std::string_view line;
                if (!next_line(line)) return;
                int size = 0;
                if (!read_chunk_size(line, size)) {
                    fail(HTTPTransfer::result_socket_error);
                    return;
                }
                if (size == 0) {
                    m_state = State::finished;  // the last chunk (trailers are not read)
                    return;
                }
                m_chunk_remaining = size;
            }
            if (m_pos >= m_buffer.size()) return;
            const std::size_t take =
                std::min(m_buffer.size() - m_pos, static_cast<std::size_t>(m_chunk_remaining));
            m_chunk_remaining -= static_cast<int>(take);
            append_body(take);
            if (m_chunk_remaining == 0) m_skip_chunk_end = true;
            continue;
        }

        if (m_pos >= m_buffer.size()) return;
        if (!m_have_length) {
            // The body runs until the connection closes.
            append_body(m_buffer.size() - m_pos);
            continue;
        }
        const std::size_t take = std::min(m_buffer.size() - m_pos, static_cast<std::size_t>(m_length_remaining));
        m_length_remaining -= static_cast<int>(take);
        append_body(take);
        if (m_length_remaining == 0 && m_state == State::need_more) m_state = State::finished;
    }
}

}  // namespace Kiln

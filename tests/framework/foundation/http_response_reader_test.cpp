/*
 * Feeds canned HTTP responses to the reader without a socket and checks state, failure, body and
 * announced length. Each table row goes through expect_outcomes, which replays the same bytes in
 * different pieces through read_response and demands one identical outcome. This catches parsing
 * that depends on where a read happens to end. The second test repeats the scheme with a small
 * body limit.
 */
#include "framework/foundation/http_response_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/foundation/http_transfer.h"

namespace {

using Kiln::HTTPTransfer;
using Kiln::HttpResponseReader;
using State = HttpResponseReader::State;

struct Outcome {
    State state = State::need_more;
    int failure = 0;
    std::string body;
    int content_length = 0;
};

// Feeds the response cut at `cuts` (ascending offsets), then closes the
// connection when asked and the reader still waits.
Outcome read_response(const std::string& response, bool closed, const std::vector<std::size_t>& cuts,
                      std::size_t max_body = HttpResponseReader::default_max_body) {
    Outcome out;
    // The reader fills out.body through a reference, so the outcome is declared first and outlives
    // it.
    HttpResponseReader reader(out.body, max_body);
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        reader.feed(std::string_view(response).substr(from, cut - from));
        from = cut;
    }
    // Delivers whatever follows the last cut, which is the whole response when there are no cuts.
    reader.feed(std::string_view(response).substr(from));
    // Closing is signalled even to a reader that has already finished or failed, and must not
    // alter that result: the SSH case keeps result_bad_status instead of turning into a socket
    // error.
    if (closed) reader.close();
    out.state = reader.state();
    out.failure = reader.failure();
    out.content_length = reader.content_length();
    return out;
}

std::vector<std::size_t> every_byte(const std::string& response) {
    std::vector<std::size_t> cuts;
    // Starts at 1 and stops before the size, because the final feed delivers the last byte.
    // Responses of zero or one byte get no cuts.
    for (std::size_t i = 1; i < response.size(); ++i) cuts.push_back(i);
    return cuts;
}

// A response, whether the connection closes after it, and what it reads as.
struct Case {
    const char* name;
    std::string response;
    bool closed;
    Outcome expected;
};

// The outcome of a response must not depend on how its bytes arrive: each
// is read whole, byte by byte and (short ones) cut in two at every place.
template <std::size_t N>
void expect_outcomes(const Case (&cases)[N], std::size_t max_body = HttpResponseReader::default_max_body) {
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::vector<std::size_t>>> ways = {{"whole", {}},
                                                                              {"bytes", every_byte(c.response)}};
        // Every cut reads the response again, so the work grows with the square of its length. A
        // 40-byte response is read 41 times: whole, by bytes and at 39 cuts. The long-line cases
        // get only the first two ways.
        if (c.response.size() < 512)
            for (std::size_t i = 1; i < c.response.size(); ++i) ways.push_back({"cut at " + std::to_string(i), {i}});
        for (const auto& [way, cuts] : ways) {
            const Outcome got = read_response(c.response, c.closed, cuts, max_body);
            EXPECT_EQ(got.state, c.expected.state) << c.name << ", " << way;
            EXPECT_EQ(got.failure, c.expected.failure) << c.name << ", " << way;
            EXPECT_EQ(got.body, c.expected.body) << c.name << ", " << way;
            EXPECT_EQ(got.content_length, c.expected.content_length) << c.name << ", " << way;
        }
    }
}

// The failure code stays at this value as long as nothing has failed, even once the state is
// finished.
constexpr int waiting = HTTPTransfer::result_in_progress;
// Expected both for a connection that ends too early and for malformed sizes or exceeded limits.
constexpr int cut = HTTPTransfer::result_socket_error;

TEST(HttpResponseReader, OutcomeAndBodyWhateverThePieces) {
    // A 404 leaves the length at 0 although its header says 4, whereas a response with no status
    // line still has its length header read and reports 2. With neither a length nor chunks, only
    // the close marks the end of the body.
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    // Chunked coding wins over a Content-Length, though the length is still reported: the case
    // announcing 1 yields all of "hello". The zero-size line alone finishes the body; the blank
    // line after it is not needed.
    const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    // The prefix "X: " adds three characters, making the line exactly 8192 without its line end.
    // One more v gives 8193 and must fail, as does the chunk line of 2 + 8191 characters.
    const std::string line_8192(8192 - 3, 'v');
    // Sizes must fit a non-negative int. Chunk size 80000000 is 2147483648, one too many, while
    // 7fffffff is accepted and fails only because the connection closes after two bytes. 100000005
    // cut to 32 bits would be 5 and would wrongly read "hello". Leading zeros do not count as
    // overflow, so nine zeros still end the body. A response cut short keeps the body bytes that
    // did arrive.
    const Case cases[] = {
        {"length, extra bytes ignored", ok + "Content-Length: 3\r\n\r\nabcdef", false,
         {State::finished, waiting, "abc", 3}},
        {"length zero", ok + "content-length: 0\r\n\r\n", false, {State::finished, waiting, "", 0}},
        {"length still arriving", ok + "Content-Length: 5\r\n\r\nab", false, {State::need_more, waiting, "ab", 5}},
        {"length cut", ok + "Content-Length: 10\r\n\r\nabcd", true, {State::failed, cut, "abcd", 10}},
        {"until close", "HTTP/1.0 200 OK\r\nServer: t\r\n\r\nto the end", true,
         {State::finished, waiting, "to the end", 0}},
        {"until close, still open", ok + "\r\nso far", false, {State::need_more, waiting, "so far", 0}},
        {"identity is not chunked", ok + "Transfer-Encoding: identity\r\nContent-Length: 2\r\n\r\nabc", false,
         {State::finished, waiting, "ab", 2}},
        {"chunked", chunked + "3\r\nhel\r\n2;x=1\r\nlo\r\n0\r\n\r\n", false, {State::finished, waiting, "hello", 0}},
        {"chunked over a length", ok + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n",
         false, {State::finished, waiting, "hello", 1}},
        {"chunk sizes with leading zeros", chunked + "00000005 \r\nhello\r\n000000000\r\n", false,
         {State::finished, waiting, "hello", 0}},
        {"chunked cut", chunked + "5\r\nhel", true, {State::failed, cut, "hel", 0}},
        {"chunk without its line end", chunked + "5\r\nhelloXY0\r\n\r\n", false, {State::failed, cut, "hello", 0}},
        {"headers cut", ok + "Content-", true, {State::failed, cut, "", 0}},
        {"nothing at all", "", true, {State::failed, cut, "", 0}},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", false,
         {State::failed, HTTPTransfer::result_not_found, "", 0}},
        {"redirect", "HTTP/1.0 302 Found\r\nLocation: /x\r\n\r\n", false,
         {State::failed, HTTPTransfer::result_bad_status, "", 0}},
        {"short status line", "HTTP/1.1 20\r\n\r\n", false, {State::failed, HTTPTransfer::result_bad_status, "", 0}},
        {"no status line", "Content-Length: 2\r\n\r\nok", false,
         {State::failed, HTTPTransfer::result_bad_status, "", 2}},
        {"not HTTP at all", "SSH-2.0-server\r\n\r\nbytes", true,
         {State::failed, HTTPTransfer::result_bad_status, "", 0}},
        // Sizes a hostile server may send.
        {"unreadable chunk size", chunked + "zz\r\nhello\r\n", false, {State::failed, cut, "", 0}},
        {"negative chunk size", chunked + "-5\r\nhello\r\n", false, {State::failed, cut, "", 0}},
        {"chunk size with 0x", chunked + "0x5\r\nhello\r\n", false, {State::failed, cut, "", 0}},
        {"empty chunk size", chunked + " ;x\r\nhello\r\n", false, {State::failed, cut, "", 0}},
        {"chunk size beyond int", chunked + "80000000\r\nhello\r\n", false, {State::failed, cut, "", 0}},
        {"chunk size wrapping 32 bits", chunked + "100000005\r\nhello\r\n", false, {State::failed, cut, "", 0}},
        {"largest chunk size", chunked + "7fffffff\r\nab", true, {State::failed, cut, "ab", 0}},
        {"length beyond int", ok + "Content-Length: 2147483648\r\n\r\nabc", false, {State::failed, cut, "", 0}},
        {"negative length", ok + "Content-Length: -1\r\n\r\nabc", false, {State::failed, cut, "", 0}},
        {"largest length", ok + "Content-Length: 2147483647\r\n\r\nabc", true,
         {State::failed, cut, "abc", 2147483647}},
        // Lines up to the limit are read, longer ones fail however they arrive.
        {"header line at the limit", ok + "X: " + line_8192 + "\r\nContent-Length: 1\r\n\r\nab", false,
         {State::finished, waiting, "a", 1}},
        {"header line over the limit", ok + "X: " + line_8192 + "v\r\nContent-Length: 1\r\n\r\nab", false,
         {State::failed, cut, "", 0}},
        {"header line over the limit, no end yet", ok + "X: " + line_8192 + "v", false,
         {State::failed, cut, "", 0}},
        {"chunk-size line over the limit", chunked + "5;" + std::string(8191, 'e') + "\r\nhello\r\n0\r\n", false,
         {State::failed, cut, "", 0}},
    };
    expect_outcomes(cases);
}

TEST(HttpResponseReader, BodyStopsAtItsLimit) {
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    // Reaching 8 bytes is fine; only a ninth fails, and the first 8 are kept. The limit covers the
    // whole body rather than one chunk: 5 bytes plus 3 of the next 4 give "12345678". An announced
    // length of 9 is still reported and the body is read up to the limit.
    const Case cases[] = {
        {"length at the limit", ok + "Content-Length: 8\r\n\r\n12345678", false,
         {State::finished, waiting, "12345678", 8}},
        {"length over the limit", ok + "Content-Length: 9\r\n\r\n123456789", false,
         {State::failed, cut, "12345678", 9}},
        {"endless body", ok + "\r\n" + std::string(100, 'x'), false, {State::failed, cut, std::string(8, 'x'), 0}},
        {"chunks over the limit", ok + "Transfer-Encoding: chunked\r\n\r\n5\r\n12345\r\n4\r\n6789\r\n0\r\n", false,
         {State::failed, cut, "12345678", 0}},
    };
    expect_outcomes(cases, 8);
}

}  // namespace

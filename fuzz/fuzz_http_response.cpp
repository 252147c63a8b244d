// The HTTP response a transfer reads from a server: the input is a few
// bytes that decide how the response is cut into pieces (and sometimes a
// small body limit), then the response itself. Read in those pieces and then
// closed, it must give the same outcome, body and length as when it arrives
// in one piece.
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/foundation/http_response_reader.h"
#include "framework/foundation/http_transfer.h"
#include "fuzz/fuzz_support.h"

namespace {

using Kiln::HttpResponseReader;

struct Outcome {
    HttpResponseReader::State state = HttpResponseReader::State::need_more;
    int failure = 0;
    int content_length = 0;
    std::string body;
};

// Feeds the pieces (all of the response, in order) and closes the
// connection when the reader still waits, as a transfer does.
Outcome read(const std::vector<std::string_view>& pieces, std::size_t max_body) {
    Outcome out;
    HttpResponseReader reader(out.body, max_body);
    for (std::string_view piece : pieces) {
        if (!reader.needs_more()) break;
        reader.feed(piece);
    }
    reader.close();
    out.state = reader.state();
    out.failure = reader.failure();
    out.content_length = reader.content_length();
    return out;
}

bool same(const Outcome& a, const Outcome& b) {
    return a.state == b.state && a.failure == b.failure && a.content_length == b.content_length && a.body == b.body;
}

std::string control(std::initializer_list<std::uint8_t> pieces, std::uint8_t limit = 0) {
    std::string out(1, char(pieces.size()));
    out += char(limit);
    for (std::uint8_t p : pieces) out += char(p);
    return out;
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    seeds.add("length", control({7, 1, 30}) + ok + "Content-Length: 5\r\nServer: t\r\n\r\nhello");
    seeds.add("chunked", control({1}) + ok + "Transfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n");
    seeds.add("chunk_extensions",
              control({40, 2}) + ok + "Transfer-Encoding: chunked\r\n\r\n5;name=value\r\nhello\r\n0;last\r\n\r\n");
    seeds.add("until_close", control({}) + "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nto the end");
    seeds.add("limited", control({3}, 0x80 | 6) + ok + "\r\nlonger than six");
    seeds.add("not_found", control({16}) + "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone");
    seeds.add("server_error", control({5, 9}) + "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kiln_fuzz::Choices choices(data, size);
    const int count = choices.byte() % 8;
    const std::uint8_t limit = choices.byte();
    // A small limit now and then, so that the body limit is reached too.
    const std::size_t max_body = (limit & 0x80) ? (limit & 0x7F) : HttpResponseReader::default_max_body;
    std::vector<std::size_t> lengths;
    for (int i = 0; i < count; ++i) lengths.push_back(choices.byte());
    const std::string response = choices.rest();

    // The pieces take their lengths in turn; a length 0 is an empty piece
    // followed by one byte.
    std::vector<std::string_view> pieces;
    const std::string_view all(response);
    std::size_t pos = 0;
    for (std::size_t i = 0; pos < all.size(); ++i) {
        std::size_t length = lengths.empty() ? all.size() : lengths[i % lengths.size()];
        if (length == 0) {
            pieces.push_back(all.substr(pos, 0));
            length = 1;
        }
        pieces.push_back(all.substr(pos, length));
        pos += pieces.back().size();
    }

    const Outcome cut = read(pieces, max_body);
    const Outcome whole = read({all}, max_body);
    if (!same(cut, whole)) std::abort();
    if (cut.body.size() > max_body || cut.body.size() > response.size()) std::abort();
    const bool known_failure = cut.failure == Kiln::HTTPTransfer::result_not_found ||
                               cut.failure == Kiln::HTTPTransfer::result_bad_status ||
                               cut.failure == Kiln::HTTPTransfer::result_socket_error;
    if (cut.state == HttpResponseReader::State::failed ? !known_failure
                                                       : cut.failure != Kiln::HTTPTransfer::result_in_progress)
        std::abort();
    // Closed at the end, the reader has always decided.
    if (cut.state == HttpResponseReader::State::need_more) std::abort();
    return 0;
}

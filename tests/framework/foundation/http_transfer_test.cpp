/*
 * Drives HTTPTransfer from target parsing to its final result, over real loopback sockets or
 * through a demo buffer. A request normally runs on a worker thread, so tests call wait_idle
 * before they read the result and content. Each LoopbackServer serves one connection, hence a
 * fresh one per request. The demo tests install application hooks instead: playback takes the
 * outcome from the buffer, and recording writes outcomes into it as sync_with_demo notices
 * changes.
 */
#include "framework/foundation/http_transfer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "framework/foundation/app_hooks.h"
#include "framework/foundation/bit_buffer.h"
#include "tests/framework/foundation/http_transfer_test_server.h"

namespace {

using Kiln::HTTPTransfer;
using kiln_test::LoopbackServer;

using kiln_test::wait_idle;

TEST(HTTPTransferTarget, SplitsSchemeHostPortAndPath) {
    // A missing port becomes 80 and a missing path becomes "/". The query stays part of the path,
    // and the scheme is empty when the URL names none, even if it starts with "//".
    const struct {
        const char* url;
        const char* scheme;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"web://server:8080", "web", "server", 8080, "/"},
        {"server", "", "server", 80, "/"},
        {"http://example.org/a/b?c=1", "http", "example.org", 80, "/a/b?c=1"},
        {"127.0.0.1:9000/crash_report.php", "", "127.0.0.1", 9000, "/crash_report.php"},
        {"//host/x", "", "host", 80, "/x"},
    };
    for (const auto& c : cases) {
        HTTPTransfer t;
        // Setting a target starts a new transfer under a new number, which the demo code uses to
        // tell transfers apart.
        const int before = t.transfer_id();
        t.set_target(c.url);
        EXPECT_EQ(t.scheme(), c.scheme) << c.url;
        EXPECT_EQ(t.host(), c.host) << c.url;
        EXPECT_EQ(t.port(), c.port) << c.url;
        EXPECT_EQ(t.path(), c.path) << c.url;
        EXPECT_EQ(t.result(), HTTPTransfer::result_in_progress) << c.url;
        EXPECT_NE(t.transfer_id(), before) << c.url;
    }
}

TEST(HTTPTransferResponse, BodiesStatusesAndCutResponses) {
    const std::string big(2000, 'x');
    // Results are written as plain numbers: 0 for finished, 3 for a 404, 4 for any other unusable
    // status and 6 for a response that breaks off or cannot be read. Content received before a
    // break is kept, as "hel" from a chunk of 5.
    const struct {
        const char* name;
        std::string response;
        LoopbackServer::Ending ending;
        int result;
        std::string content;
    } cases[] = {
        {"length with extra bytes", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", LoopbackServer::Ending::close,
         0, "abc"},
        {"length over many reads", "HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n" + big,
         LoopbackServer::Ending::close, 0, big},
        {"header names in any case", "HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\nabc", LoopbackServer::Ending::close,
         0, "ab"},
        {"until close", "HTTP/1.0 200 OK\r\nServer: t\r\n\r\nto the end", LoopbackServer::Ending::close, 0,
         "to the end"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         LoopbackServer::Ending::close, 0, "hello"},
        {"chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n",
         LoopbackServer::Ending::close, 0, "hello"},
        {"chunk extension", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=1\r\nhello\r\n0\r\n\r\n",
         LoopbackServer::Ending::close, 0, "hello"},
        {"unreadable chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n",
         LoopbackServer::Ending::close, 6, ""},
        {"chunked cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel",
         LoopbackServer::Ending::close, 6, "hel"},
        {"length cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd", LoopbackServer::Ending::close, 6,
         "abcd"},
        {"headers cut short", "HTTP/1.1 200 OK\r\nContent-", LoopbackServer::Ending::close, 6, ""},
        {"connection reset", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab", LoopbackServer::Ending::reset, 6,
         ""},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", LoopbackServer::Ending::close, 3, ""},
        {"redirect", "HTTP/1.0 302 Found\r\nLocation: /x\r\n\r\n", LoopbackServer::Ending::close, 4, ""},
        {"short status line", "HTTP/1.1 20\r\n\r\n", LoopbackServer::Ending::close, 4, ""},
        {"bare version", "HTTP/1.1\r\n\r\n", LoopbackServer::Ending::close, 4, ""},
    };
    for (const auto& c : cases) {
        // Declared before the transfer, so it is destroyed after it.
        LoopbackServer server(c.response, c.ending);
        HTTPTransfer t;
        const std::string request = "GET /page HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        t.send_request(server.url("/page"), request);
        // The worker fills in the result and content, so both are read only once it has stopped.
        // The assertion ends the test here, since later checks would mean nothing on a running
        // transfer.
        ASSERT_TRUE(wait_idle(t)) << c.name;
        EXPECT_EQ(t.result(), c.result) << c.name;
        // A reset may drop bytes already received; what arrived is not checked then.
        if (c.ending == LoopbackServer::Ending::close) {
            EXPECT_EQ(t.content(), c.content) << c.name;
        }
        // Asking for the request joins the server thread, so this waits until the server is done.
        // The exact match shows that the text is sent as given, with nothing added.
        EXPECT_EQ(server.request(), request) << c.name;
    }
}

TEST(HTTPTransferResponse, FailuresBeforeAnyResponse) {
    // A port nobody listens on: bound, then released.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which lets the system pick a free one; getsockname then tells which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    const int closed_port = ntohs(address.sin_port);
    ::close(probe);

    // The first URL has a valid host that refuses the connection, the second has an empty host
    // between the slashes and must fail without one.
    const struct {
        std::string url;
        int result;
    } cases[] = {
        {"127.0.0.1:" + std::to_string(closed_port) + "/", HTTPTransfer::result_connect_failed},
        {"http:///no-host", HTTPTransfer::result_no_host},
    };
    for (const auto& c : cases) {
        HTTPTransfer t;
        t.send_request(c.url, "GET / HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(wait_idle(t)) << c.url;
        EXPECT_EQ(t.result(), c.result) << c.url;
    }
}

TEST(HTTPTransferAbort, StopDuringConnectionWaitEndsAborted) {
    // A listener whose one-place queue is already taken: further connections
    // stay unanswered, so the worker waits on its connect until stopped.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port zero again asks for a free port, read back below in network byte order.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // This connection takes the place in the queue and stays open until the end, because the
    // second half of the test needs the listener to stay unresponsive as well.
    int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);

    HTTPTransfer t;
    t.send_request("127.0.0.1:" + std::to_string(ntohs(address.sin_port)), "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(t.result(), HTTPTransfer::result_in_progress);
    // Only asks the worker to stop, so the test still has to wait before it can see the aborted
    // result.
    t.request_stop();
    ASSERT_TRUE(wait_idle(t));
    EXPECT_EQ(t.result(), HTTPTransfer::result_aborted);

    // abort() brings the transfer back to idle under a new number.
    const int id = t.transfer_id();
    // Unlike the stop request, this clears the aborted result, and the new number separates later
    // work from the old transfer.
    t.abort();
    EXPECT_EQ(t.result(), HTTPTransfer::result_idle);
    EXPECT_NE(t.transfer_id(), id);

    // A new request while one still waits on its connection stops the old
    // worker first; the new one runs alone to its end.
    t.send_request("127.0.0.1:" + std::to_string(ntohs(address.sin_port)), "GET / HTTP/1.1\r\n\r\n");
    LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    // Sent while the previous request is still stuck on the full queue. The result must come from
    // this server alone: an outcome left by the old worker would show as aborted or as missing
    // content.
    t.send_request(server.url(), "GET / HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(wait_idle(t));
    EXPECT_EQ(t.result(), HTTPTransfer::result_finished);
    EXPECT_EQ(t.content(), "ok");
    ::close(filler);
    ::close(listener);
}

// The application's demo as the transfer sees it.
struct DemoApp : Kiln::AppHooks {
    bool playing = false, recording = false;
    // -1 means that no command is due. Consuming one makes due_demo_command return -1 again
    // whatever this holds.
    int due = -1;
    bool consumed = false;
    int markers = 0;
    // Serves both directions: playback tests write what the transfer will read, and the recording
    // test reads what the transfer wrote.
    Kiln::Buffer buffer;
    bool demo_playing() override { return playing; }
    bool demo_recording() override { return recording; }
    Kiln::Buffer* demo_buffer() override { return &buffer; }
    int due_demo_command() override { return consumed ? -1 : due; }
    void consume_demo_command() override { consumed = true; }
    void write_demo_update_marker() override { ++markers; }
};

// Installs hooks for one scope and puts the previous ones back. It owns neither pointer, so the
// app must be declared before it. A transfer declared after it is destroyed while the hooks are
// still in place.
struct ScopedApp {
    explicit ScopedApp(Kiln::AppHooks* app) : previous(Kiln::set_app_hooks(app)) {}
    ~ScopedApp() { Kiln::set_app_hooks(previous); }
    Kiln::AppHooks* previous;
};

TEST(HTTPTransferDemo, PlaybackTakesTheOutcomeFromTheDemoWithoutASocket) {
    DemoApp app;
    app.playing = true;
    ScopedApp scoped(&app);
    HTTPTransfer t;
    // Nothing listens there: a socket would fail with 8, not give "hello".
    t.send_request("127.0.0.1:1/crash_report.php", "POST / HTTP/1.1\r\n\r\n");
    // No worker exists in playback, yet the transfer counts as busy until the demo delivers its
    // outcome.
    EXPECT_FALSE(t.thread_running());
    EXPECT_TRUE(t.busy());

    // A command 17 of another transfer is left for that one.
    app.due = HTTPTransfer::demo_command;
    // Adding 1000 makes the number belong to some other transfer. After looking at it, the
    // transfer has to put the read position back to 0 and leave the command unconsumed.
    app.buffer.write_int32(t.transfer_id() + 1000);
    t.sync_with_demo();
    EXPECT_EQ(t.result(), HTTPTransfer::result_in_progress);
    EXPECT_EQ(app.buffer.read_position(), 0);
    EXPECT_FALSE(app.consumed);

    // Rewinds the buffer so that the next record replaces the foreign one. Its order is transfer
    // number, result byte, then content; the command itself is announced through due_demo_command
    // and is not in the buffer.
    app.buffer.reset_positions();
    app.buffer.write_int32(t.transfer_id());
    app.buffer.write_byte(0);
    app.buffer.write_string("hello");
    t.sync_with_demo();
    EXPECT_EQ(t.result(), HTTPTransfer::result_finished);
    EXPECT_EQ(t.content(), "hello");
    EXPECT_TRUE(app.consumed);
    EXPECT_FALSE(t.busy());
}

TEST(HTTPTransferDemo, RecordingWritesEachChangedOutcome) {
    // The server is held so that the first sync is certain to see a request in progress; an early
    // answer could leave just one outcome to record.
    LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", LoopbackServer::Ending::close,
                          /*held=*/true);
    DemoApp app;
    app.recording = true;
    ScopedApp scoped(&app);
    HTTPTransfer t;
    t.send_request(server.url(), "GET / HTTP/1.1\r\n\r\n");
    t.sync_with_demo();  // in progress: the server has not answered yet
    // Has to follow the first sync. Without it the server would answer only when its own deadline
    // of five seconds runs out.
    server.release();
    ASSERT_TRUE(wait_idle(t));
    t.sync_with_demo();  // finished
    t.sync_with_demo();  // unchanged: nothing more

    EXPECT_EQ(app.markers, 2);
    Kiln::Buffer& b = app.buffer;
    // Two records are expected: result 2 with no content, then result 0 with "hello". Each starts
    // with a zero bit and the command number 17 in five bits, ahead of the fields that playback
    // reads.
    for (const auto& [result, content] : {std::pair{2, ""}, std::pair{0, "hello"}}) {
        EXPECT_EQ(b.read_bits(1, false), 0u);
        EXPECT_EQ(b.read_bits(5, false), 17u);
        EXPECT_EQ(b.read_int32(), t.transfer_id());
        EXPECT_EQ(b.read_byte(), result);
        EXPECT_EQ(b.read_string(), content);
    }
    // Nothing may be left over, which shows that the third sync wrote no record.
    EXPECT_TRUE(b.at_end());
}

}  // namespace

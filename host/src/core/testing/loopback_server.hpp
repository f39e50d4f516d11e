#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace folioray::testkit {

struct ReceivedRequest {
    std::string raw;          // exactly the bytes the client sent
    std::string requestLine;  // e.g. "POST /v1/messages HTTP/1.1"
    std::vector<std::string> headerLines;
    std::string body;

    // The value of the first header with this name (case-insensitive).
    std::string header(std::string_view name) const;
};

// One accepted connection, handed to the server's handler after the whole
// request was read.
class ServerConnection {
public:
    ServerConnection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

    // False once the client is gone.
    bool send(std::string_view bytes);
    // One chunk of a chunked body.
    bool sendChunk(std::string_view data);
    bool endChunks() { return send("0\r\n\r\n"); }
    bool stopping() const { return stopping_.load(); }

private:
    int fd_;
    const std::atomic<bool>& stopping_;
};

// A plain-HTTP server on 127.0.0.1 standing in for a remote peer (the
// provider, the update feed). Each connection gets its own thread; the
// handler writes the response, and the connection closes when it returns.
class LoopbackServer {
public:
    using Handler = std::function<void(const ReceivedRequest&, ServerConnection&)>;

    explicit LoopbackServer(Handler handler);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    std::string url(std::string_view path) const;
    std::vector<ReceivedRequest> requests() const;
    int connectionCount() const { return connections_.load(); }

private:
    void acceptLoop();
    void serve(int fd);

    Handler handler_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::atomic<int> connections_ = 0;
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    std::vector<int> openFds_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

// A loopback port nobody listens on (bound, then closed): a connection to it
// is refused.
int closedLoopbackPort();

// A whole response with a Content-Length body.
std::string plainResponse(int status, std::string_view body, std::string_view contentType = "application/json");

}  // namespace folioray::testkit

/*
 * Answers HTTP requests from tests over real loopback sockets. An acceptor thread polls for
 * connections and gives each to a worker, which reads one request, logs it and then runs the
 * handler on a ServerConnection. The mutex covers the request log and the open descriptors, which
 * the acceptor, the workers and the test share. Shutdown has a fixed order: set the stop flag,
 * join the acceptor so that no worker can be added, then wake and join the workers. Polls time out
 * after 50 ms to look at that flag.
 */
#include "core/testing/loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace folioray::testkit {

namespace {

// tolower is undefined for negative values, so each char goes in as unsigned char.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Reads one request (head and Content-Length body); false if the peer left
// or the server is stopping.
bool readRequest(int fd, const std::atomic<bool>& stopping, ReceivedRequest& out) {
    std::string data;
    std::size_t headEnd = std::string::npos;
    std::size_t needed = 0;
    char buffer[16384];
    while (!stopping) {
        // Checked before polling: when the whole request came in one read, another poll would wait
        // for bytes the client never sends.
        if (headEnd != std::string::npos && data.size() >= needed) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        data.append(buffer, static_cast<std::size_t>(n));
        // The head is parsed once, when the blank line first shows up. Searching all the data
        // finds it even when it was split across two reads.
        if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
            out.raw = data;
            std::size_t pos = 0;
            bool first = true;
            while (pos < headEnd) {
                const std::size_t end = data.find("\r\n", pos);
                const std::string line = data.substr(pos, end - pos);
                if (first) out.requestLine = line;
                else out.headerLines.push_back(line);
                first = false;
                pos = end + 2;
            }
            const std::string length = out.header("content-length");
            // With the blank line at offset 100 and a Content-Length of 20, 100 + 4 + 20 = 124
            // bytes are needed. Without the header the head is enough.
            needed = headEnd + 4 + (length.empty() ? 0 : std::stoul(length));
        }
    }
    if (stopping) return false;
    out.raw = data;
    out.body = data.substr(headEnd + 4);
    return true;
}

}  // namespace

std::string ReceivedRequest::header(std::string_view name) const {
    const std::string wanted = lower(name) + ":";
    for (const auto& line : headerLines) {
        if (lower(line).starts_with(wanted)) {
            std::string value = line.substr(wanted.size());
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
    }
    return {};
}

bool ServerConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a vanished
        // client an error here instead of a SIGPIPE that could end the process.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool ServerConnection::sendChunk(std::string_view data) {
    char size[32];
    // Chunk sizes are hexadecimal: 26 bytes are announced as "1a". Empty data would write the
    // chunk that ends the body.
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return send(std::string(size) + std::string(data) + "\r\n");
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below.
    address.sin_port = 0;
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listenFd_, 64) != 0)
        throw std::runtime_error("bind/listen");
    socklen_t length = sizeof address;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    stopping_ = true;
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        // Wakes workers blocked on their socket. serve removes and closes a descriptor under this
        // same lock, so the ones listed are still open.
        for (int fd : openFds_) shutdown(fd, SHUT_RDWR);
    }
    // Joined without the lock, because serve takes it to finish.
    for (auto& worker : workers_) worker.join();
    close(listenFd_);
}

std::string LoopbackServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<ReceivedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackServer::acceptLoop() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++connections_;
        std::lock_guard lock(mutex_);
        // Listed before its thread starts, so the erase in serve finds it.
        openFds_.push_back(fd);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

void LoopbackServer::serve(int fd) {
    ReceivedRequest request;
    if (readRequest(fd, stopping_, request)) {
        {
            std::lock_guard lock(mutex_);
            // Logged before the handler runs, so a test that has its response also finds the
            // request.
            requests_.push_back(request);
        }
        ServerConnection connection(fd, stopping_);
        handler_(request, connection);
    }
    std::lock_guard lock(mutex_);
    openFds_.erase(std::find(openFds_.begin(), openFds_.end(), fd));
    close(fd);
}

std::string plainResponse(int status, std::string_view body, std::string_view contentType) {
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Type: " + std::string(contentType) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + std::string(body);
}

int closedLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

}  // namespace folioray::testkit

/*
 * Serves HTTP/1.1 for each terminal of a fleet over nonblocking sockets driven by an event loop.
 * start opens one listener per distinct terminal address, and accept takes every waiting
 * connection and registers it. onEvent reads into the connection's input buffer, serve cuts
 * complete requests out of it by Content-Length and appends the subclass's answers from handle to
 * the output buffer, and flush sends that buffer. connections_ maps each descriptor to its buffers
 * and flags. closeConnection unwatches, erases and closes an entry, so a Connection reference is
 * dead after any call that may reach it.
 */
#include "http_service.h"

#include "json_text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {

// Binds and listens on address:port with a backlog of 64. On failure it closes the descriptor,
// puts the address, port and errno text in error and returns -1.
int openListener(const std::string& address, int port, std::string* error) {
    sockaddr_in a;
    const int fd = openSocket(SOCK_STREAM, address, port, &a, error);
    if (fd < 0)
        return -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 64) != 0) {
        *error = "listen " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

// Status text for the start line; statuses not listed get a generic phrase, so the number alone
// carries the meaning.
const char* reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    default:
        return "Error";
    }
}

// Content-Length is always the body size, which lets the client find the end of one answer on a
// kept-alive connection.
std::string response(int status, const std::string& body, bool close) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
    out += "Content-Type: application/json\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";
    out += body;
    return out;
}

} // namespace

// Starts after the first CRLF to skip the start line, then tests each header line whose name is
// exactly name followed by a colon; the first match wins. Example: for "Host" and the line "host:
// \t a:1" the result is "a:1". With no header lines or no match the result is empty.
std::string headerValue(const std::string& head, const char* name) {
    const size_t len = std::strlen(name);
    size_t pos = head.find("\r\n");
    while (pos != std::string::npos && pos + 2 < head.size()) {
        const size_t start = pos + 2;
        const size_t end = head.find("\r\n", start);
        const std::string line = head.substr(start, end == std::string::npos ? end : end - start);
        if (line.size() > len && line[len] == ':' && strncasecmp(line.c_str(), name, len) == 0) {
            size_t v = len + 1;
            while (v < line.size() && (line[v] == ' ' || line[v] == '\t'))
                ++v;
            return line.substr(v);
        }
        pos = end;
    }
    return {};
}

std::string HttpService::Request::header(const char* name) const {
    return headerValue(head, name);
}

std::string HttpService::errorBody(int code, const char* message) {
    return JsonObject().number("code", code).text("message", message).str();
}

HttpService::~HttpService() {
    for (auto& c : connections_)
        close(c.first);
    for (auto& l : listeners_)
        close(l.first);
}

bool HttpService::start(EventLoop& loop, Fleet& fleet, std::string* error) {
    loop_ = &loop;
    std::map<std::string, Terminal*> bound;
    for (Terminal& t : fleet) {
        // Terminals sharing an address (allowed for datagrams) share one listener:
        // the first of them answers.
        if (!bound.emplace(t.bind, &t).second)
            continue;
        const int fd = openListener(t.bind, port_, error);
        if (fd < 0)
            return false;
        listeners_[fd] = &t;
        Terminal* terminal = &t;
        // The callback keeps this and the terminal pointer, so the service and the fleet must
        // outlive the loop's use of them.
        loop.watch(fd, POLLIN, [this, fd, terminal](short) { accept(fd, terminal); });
    }
    return true;
}

void HttpService::accept(int listenFd, Terminal* terminal) {
    for (;;) {
        // Loops until accept4 fails so every connection queued since the last event is taken;
        // accepted sockets are made nonblocking.
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return; // EAGAIN, or a connection that went away before we took it
        Connection& c = connections_[fd];
        // Resets the entry in case the descriptor number is already a key, so no buffered data or
        // flags carry over.
        c = Connection{};
        c.terminal = terminal;
        watch(fd, false);
    }
}

void HttpService::watch(int fd, bool wantWrite) {
    loop_->watch(fd, wantWrite ? short(POLLIN | POLLOUT) : short(POLLIN),
                 [this, fd](short revents) { onEvent(fd, revents); });
}

void HttpService::onEvent(int fd, short revents) {
    auto it = connections_.find(fd);
    if (it == connections_.end())
        return;
    Connection& c = it->second;
    // A false flush means the connection was closed and c is dangling, so nothing more may touch
    // it.
    if ((revents & POLLOUT) && !flush(fd, c))
        return;
    if (!(revents & (POLLIN | POLLHUP | POLLERR)))
        return;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    // Zero is end of stream. EAGAIN or EINTR leave n negative and the buffer unchanged, so serve
    // still runs on what is already buffered.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        closeConnection(fd);
        return;
    }
    if (c.silent)
        return;
    // Once a close is pending, input is read and dropped so the socket does not stay readable with
    // data nobody takes.
    if (n > 0 && !c.closeAfterWrite)
        c.in.append(buf, size_t(n));
    serve(c);
    flush(fd, c);
}

void HttpService::serve(Connection& c) {
    // A refused request ends the connection once its answer is written.
    auto refuse = [&c](int status, const char* message) {
        c.out += response(status, errorBody(status, message), true);
        c.closeAfterWrite = true;
        c.in.clear();
    };
    // Handles pipelined requests one after another until no complete request is buffered or a
    // close has been decided.
    while (!c.closeAfterWrite) {
        const size_t headEnd = c.in.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            if (c.in.size() > maxRequestBytes)
                refuse(413, "request too large");
            return;
        }
        const std::string head = c.in.substr(0, headEnd);
        const std::string lengthText = headerValue(head, "Content-Length");
        char* end = nullptr;
        const unsigned long long length = std::strtoull(lengthText.c_str(), &end, 10);
        // An absent Content-Length parses as zero. A present one must be all digits: "12abc" stops
        // at 'a' and is refused.
        if (!lengthText.empty() && (end == lengthText.c_str() || *end != '\0'))
            return refuse(400, "bad Content-Length");
        // Checked before the sum below so that headEnd + 4 + length cannot overflow.
        if (headEnd > maxRequestBytes || length > maxRequestBytes)
            return refuse(413, "request too large");
        // Example: a head ending at offset 100 with Content-Length 20 needs 124 buffered bytes,
        // which are the head, the four bytes of the blank line and the body.
        if (c.in.size() < headEnd + 4 + length)
            return; // the body is still on its way
        const std::string body = c.in.substr(headEnd + 4, size_t(length));
        c.in.erase(0, headEnd + 4 + size_t(length));

        const size_t lineEnd = std::min(head.find("\r\n"), head.size());
        const std::string line = head.substr(0, lineEnd);
        const size_t sp1 = line.find(' ');
        const size_t sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
        if (sp2 == std::string::npos)
            return refuse(400, "bad request line");
        const std::string method = line.substr(0, sp1);
        const std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
        const std::string path = target.substr(0, target.find('?'));
        const std::string connection = headerValue(head, "Connection");
        // HTTP/1.0 closes unless it asks for keep-alive; any other version stays open unless it
        // asks to close. Only the text after the second space is compared, and it must be exactly
        // "HTTP/1.0".
        const bool close = line.compare(sp2 + 1, std::string::npos, "HTTP/1.0") == 0
                               ? strcasecmp(connection.c_str(), "keep-alive") != 0
                               : strcasecmp(connection.c_str(), "close") == 0;

        const Response answer = handle(*c.terminal, Request{method, target, path, body, head});
        // Drops the buffered requests and marks the connection so onEvent ignores its input from
        // then on; the socket stays open until the peer closes it.
        if (answer.silent) {
            c.in.clear();
            c.silent = true;
            return;
        }
        c.out += response(answer.status, answer.body, close);
        c.closeAfterWrite = close;
    }
}

bool HttpService::flush(int fd, Connection& c) {
    while (!c.out.empty()) {
        // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE; after a short write the rest
        // stays in out.
        const ssize_t n = send(fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                break;
            closeConnection(fd);
            return false;
        }
        c.out.erase(0, size_t(n));
    }
    // A closing connection ends here once everything is sent, and the caller must not use c after
    // false.
    if (c.out.empty() && c.closeAfterWrite) {
        closeConnection(fd);
        return false;
    }
    const bool wantWrite = !c.out.empty();
    // Re-registers only when write interest flips, so POLLOUT is asked for just while data waits.
    if (wantWrite != c.wantWrite) {
        c.wantWrite = wantWrite;
        watch(fd, wantWrite);
    }
    return true;
}

void HttpService::closeConnection(int fd) {
    // Unwatched before the descriptor is closed, so the loop never polls a number the system may
    // hand out again.
    loop_->unwatch(fd);
    connections_.erase(fd);
    close(fd);
}

} // namespace sim

/*
 * Fetches files over plain HTTP/1.1 from IPv4 addresses that belong to this machine, either whole
 * or in byte ranges. httpGet parses the url, connects a non-blocking socket, sends one GET and
 * reads until Content-Length is met or the peer closes, with one deadline covering every wait. In
 * range mode, fetchFile first asks for two bytes to learn the size from Content-Range, then joins
 * consecutive pieces. It falls back to one whole GET when no size is given.
 */
#include "http_fetch.h"

#include "http_service.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Url {
    std::string host;
    uint16_t port = 80;
    std::string path;
};

bool parseUrl(const std::string& url, Url* out) {
    const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0)
        return false;
    const size_t hostStart = scheme.size();
    const size_t slash = url.find('/', hostStart);
    const std::string authority = url.substr(hostStart, slash - hostStart);
    out->path = slash == std::string::npos ? "/" : url.substr(slash);
    const size_t colon = authority.find(':');
    out->host = authority.substr(0, colon);
    if (colon != std::string::npos) {
        char* end = nullptr;
        const long port = std::strtol(authority.c_str() + colon + 1, &end, 10);
        if (*end != '\0' || port <= 0 || port > 65535)
            return false;
        out->port = uint16_t(port);
    }
    return !out->host.empty();
}

// Closes its descriptor on every return path of the functions that use it.
class Socket {
public:
    ~Socket() {
        if (fd >= 0)
            close(fd);
    }
    int fd = -1;
};

// Waits for the descriptor to be ready for `events` until the deadline.
bool waitReady(int fd, short events, int64_t deadline) {
    // A deadline that has passed fails without polling; a poll error or time-out also returns
    // false.
    const int64_t left = deadline - nowMs();
    if (left <= 0)
        return false;
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, int(left)) > 0;
}

} // namespace

bool isLocalAddress(const std::string& ip) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1)
        return false;
    // Binding a socket to the address succeeds only when the address is assigned to this machine,
    // and the socket is closed again on return.
    Socket s;
    s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return s.fd >= 0 && ::bind(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

bool httpGet(const std::string& url, const std::string& bindAddress, const std::string& range,
             int timeoutMs, HttpReply* reply, std::string* error) {
    Url u;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    if (!parseUrl(url, &u) || inet_pton(AF_INET, u.host.c_str(), &to.sin_addr) != 1) {
        *error = "not an http://IPv4:port/path url: " + url;
        return false;
    }
    to.sin_port = htons(u.port);
    if (!isLocalAddress(u.host)) {
        *error = u.host + " is not an address of this machine";
        return false;
    }
    // One deadline covers connect, send and every read, so timeoutMs limits the whole request
    // rather than each step.
    const int64_t deadline = nowMs() + timeoutMs;
    Socket s;
    s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s.fd < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    if (!bindAddress.empty()) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        if (inet_pton(AF_INET, bindAddress.c_str(), &from.sin_addr) != 1 ||
            ::bind(s.fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            *error = "cannot bind " + bindAddress + ": " + std::strerror(errno);
            return false;
        }
    }
    // A non-blocking connect normally returns EINPROGRESS. Completion is then signalled by the
    // socket becoming writable, and SO_ERROR tells whether it succeeded.
    if (::connect(s.fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
        *error = "connect " + u.host + ": " + std::strerror(errno);
        return false;
    }
    if (!waitReady(s.fd, POLLOUT, deadline)) {
        *error = "connect " + u.host + ": time-out";
        return false;
    }
    int soError = 0;
    socklen_t len = sizeof soError;
    getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &soError, &len);
    if (soError != 0) {
        *error = "connect " + u.host + ": " + std::strerror(soError);
        return false;
    }

    std::string request = "GET " + u.path + " HTTP/1.1\r\nHost: " + u.host + ":" +
                          std::to_string(u.port) + "\r\nConnection: close\r\n";
    if (!range.empty())
        request += "Range: bytes=" + range + "\r\n";
    request += "\r\n";
    size_t sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end
        // the process.
        const ssize_t n = ::send(s.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitReady(s.fd, POLLOUT, deadline)) {
                *error = "send: time-out";
                return false;
            }
        } else {
            *error = std::string("send: ") + std::strerror(errno);
            return false;
        }
    }

    // Read until the body is complete (Content-Length) or the server closes.
    std::string in;
    size_t headEnd = std::string::npos;
    long long length = -1;
    for (;;) {
        // The head is parsed once, as soon as the blank line arrives; later reads only add body
        // bytes.
        if (headEnd == std::string::npos) {
            headEnd = in.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                const std::string head = in.substr(0, headEnd);
                const std::string cl = headerValue(head, "Content-Length");
                length = cl.empty() ? -1 : std::atoll(cl.c_str());
                reply->contentRange = headerValue(head, "Content-Range");
                // The status is the number after the first space: "HTTP/1.1 206 Partial Content"
                // gives 206. A head with no space gives 0, which is then reported as no HTTP
                // answer.
                reply->status =
                    std::atoi(head.c_str() + std::min<size_t>(head.find(' '), head.size()));
            }
        }
        // Without Content-Length, the loop ends only when the server closes or the deadline
        // passes.
        if (headEnd != std::string::npos && length >= 0 &&
            in.size() >= headEnd + 4 + size_t(length))
            break;
        if (!waitReady(s.fd, POLLIN, deadline)) {
            *error = "answer from " + u.host + ": time-out";
            return false;
        }
        char buf[64 * 1024];
        const ssize_t n = ::recv(s.fd, buf, sizeof buf, 0);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            *error = std::string("recv: ") + std::strerror(errno);
            return false;
        }
        in.append(buf, size_t(n));
    }
    if (headEnd == std::string::npos || reply->status == 0) {
        *error = "no HTTP answer from " + u.host;
        return false;
    }
    // Bytes beyond Content-Length are dropped; without that header, the body is everything up to
    // the close.
    reply->body = in.substr(headEnd + 4, length >= 0 ? size_t(length) : std::string::npos);
    if (length >= 0 && reply->body.size() != size_t(length)) {
        *error = "answer cut short after " + std::to_string(reply->body.size()) + " of " +
                 std::to_string(length) + " bytes";
        return false;
    }
    return true;
}

bool fetchFile(const std::string& url, const std::string& bindAddress, bool byRange,
               size_t pieceBytes, int timeoutMs, std::string* data, int* requests,
               std::string* error) {
    *requests = 0;
    HttpReply reply;
    // Each attempt counts as a request and starts from an empty reply, so fields of an earlier
    // answer do not carry into the next.
    auto get = [&](const std::string& range) {
        ++*requests;
        reply = HttpReply();
        return httpGet(url, bindAddress, range, timeoutMs, &reply, error);
    };
    size_t total = 0;
    if (byRange) {
        // The first two bytes tell the size: "bytes 0-1/SIZE" (or "bytes */SIZE" for a
        // file shorter than that).
        if (!get("0-1"))
            return false;
        const size_t slash = reply.contentRange.rfind('/');
        if ((reply.status == 206 || reply.status == 416) && slash != std::string::npos) {
            total = size_t(std::strtoull(reply.contentRange.c_str() + slash + 1, nullptr, 10));
        } else if (reply.status == 200) {
            *data = reply.body; // ranges not served: this was the whole file
            return true;
        } else {
            byRange = false; // no size given: take it whole
        }
    }
    if (!byRange) {
        if (!get(""))
            return false;
        if (reply.status != 200) {
            *error = "GET " + url + " answered " + std::to_string(reply.status);
            return false;
        }
        *data = reply.body;
        return true;
    }
    // The two probe bytes are thrown away and fetched again with the first piece. With total 5000
    // and pieceBytes 2048, the ranges are 0-2047, 2048-4095 and 4096-4999. A total of 0 skips the
    // loop and returns empty data.
    data->clear();
    while (data->size() < total) {
        const size_t first = data->size();
        const size_t last = std::min(total, first + pieceBytes) - 1;
        if (!get(std::to_string(first) + "-" + std::to_string(last)))
            return false;
        if (reply.status == 200 && reply.body.size() == total) {
            *data = reply.body; // a range the server takes for the whole file
            return true;
        }
        // Any other status, or a piece of the wrong length, fails the whole fetch and leaves data
        // holding the pieces read so far.
        if (reply.status != 206 || reply.body.size() != last - first + 1) {
            *error = "range " + std::to_string(first) + "-" + std::to_string(last) + " answered " +
                     std::to_string(reply.status) + " with " + std::to_string(reply.body.size()) +
                     " bytes";
            return false;
        }
        *data += reply.body;
    }
    return true;
}

} // namespace sim

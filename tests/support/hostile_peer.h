// What hostile peers do to a server, for tests that check it stays bounded: a header
// line that never ends. Plain sockets, no Qt; the server runs in another thread or
// process.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <string>

#include <poll.h>
#include <sys/socket.h>

namespace hostile {

struct EndlessHeader {
    std::size_t sent = 0; // bytes the server took before it closed
    bool closed = false;  // the server closed the connection
    std::string answer;   // what it answered first
};

// Starts a request on a connected socket and then sends header bytes without end,
// reading whatever comes back, until the server closes the connection, `most` bytes
// were taken or `guardMs` passed.
inline EndlessHeader sendEndlessHeader(int fd, std::size_t most = 256u << 20, int guardMs = 30000) {
    EndlessHeader out;
    const std::string start = "GET /hello HTTP/1.1\r\nHost: x\r\nX-Endless: ";
    if (::send(fd, start.data(), start.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(start.size()))
        return out;
    const std::string chunk(16 * 1024, 'a');
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!out.closed && out.sent < most && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN | POLLOUT, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0)
                out.answer.append(buf, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EAGAIN)
                out.closed = true;
            continue;
        }
        const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            out.sent += static_cast<std::size_t>(n);
        else if (errno != EAGAIN)
            out.closed = true;
    }
    return out;
}

} // namespace hostile

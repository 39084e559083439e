/*
 * Drives a simulated terminal's TCP session with the file-transfer server. connect opens a socket
 * within the time-out, then request frames a command through the Codec, sends it whole and waits
 * for the reply command carrying the same sequence. Received bytes flow from readSome into the
 * Codec. Frames of other commands that arrive while waitFor looks for one are parked in held_, and
 * later waitFor and readFrame calls serve them first. exchangeKey installs the agreed key in the
 * Codec, so it must run before anything that expects encryption; connect resets the Codec, held_
 * and the closed flag but not the sequence counter.
 */
#include "murlo_client.h"

#include "sim_md5.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace simmurlo {

namespace {

// Fills an IPv4 socket address; false when inet_pton rejects the text, and each caller turns that
// into its own error message.
bool toAddress(const std::string& ip, uint16_t port, sockaddr_in* a) {
    std::memset(a, 0, sizeof *a);
    a->sin_family = AF_INET;
    a->sin_port = htons(port);
    return inet_pton(AF_INET, ip.c_str(), &a->sin_addr) == 1;
}

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

Client::~Client() {
    close();
}

bool Client::connect(const std::string& server, uint16_t port, const std::string& bindAddress,
                     std::string* error) {
    close();
    sockaddr_in to;
    if (!toAddress(server, port, &to)) {
        *error = "not an IPv4 address: " + server;
        return false;
    }
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    if (!bindAddress.empty()) {
        sockaddr_in from;
        if (!toAddress(bindAddress, 0, &from) ||
            ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            *error = "cannot bind " + bindAddress + ": " + std::strerror(errno);
            close();
            return false;
        }
    }
    // Non-blocking while connecting, so an address nobody answers for costs at most the
    // time-out.
    const int flags = fcntl(fd_, F_GETFL);
    fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd_, POLLOUT, 0};
        // Writability means the handshake finished, successfully or not, and 0 means the time-out
        // passed first.
        rc = ::poll(&p, 1, timeoutMs_);
        int soError = 0;
        socklen_t len = sizeof soError;
        if (rc == 0)
            errno = ETIMEDOUT;
        else if (rc > 0 && getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &len) == 0)
            errno = soError;
        // Success needs poll to report the socket ready and SO_ERROR to be 0; otherwise errno
        // already names the cause used in the message below.
        rc = rc > 0 && soError == 0 ? 0 : -1;
    }
    if (rc != 0) {
        *error = "connect " + server + ":" + std::to_string(port) + ": " + std::strerror(errno);
        close();
        return false;
    }
    // Restores blocking mode, which sendBytes relies on: it treats every error except EINTR as
    // failure, so EAGAIN from a full send buffer would end a send.
    fcntl(fd_, F_SETFL, flags);
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A fresh Codec drops any key and partial frame from an earlier connection.
    codec_ = Codec();
    held_.clear();
    peerClosed_ = false;
    return true;
}

void Client::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool Client::sendBytes(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // send may take only part of the bytes, and the loop resumes from done. MSG_NOSIGNAL turns
        // a closed peer into an error return instead of a SIGPIPE that ends the process.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error_ = std::string("send: ") + std::strerror(errno);
            return false;
        }
        done += size_t(n);
    }
    return true;
}

bool Client::readSome(int timeoutMs) {
    if (fd_ < 0 || peerClosed_)
        return false;
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    if (r <= 0) {
        error_ = r == 0 ? "time-out waiting for the server" : std::strerror(errno);
        return false;
    }
    // Whatever recv returns, whether several frames or part of one, goes to the Codec, which
    // reassembles the frames.
    char buf[256 * 1024];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    // An orderly close (0) and an error both count as the server closing; after that, every later
    // read fails at once.
    if (n <= 0) {
        peerClosed_ = true;
        error_ = "connection closed by the server";
        return false;
    }
    codec_.feed(buf, size_t(n));
    return true;
}

std::optional<Frame> Client::readFrame() {
    // Parked frames are served oldest first, so they keep their arrival order.
    if (!held_.empty()) {
        Frame f = held_.front();
        held_.erase(held_.begin());
        return f;
    }
    // One deadline covers the whole call. With a 10000 ms time-out and data trickling in over
    // several reads, the call still returns within 10 s in total, not 10 s per read.
    const int64_t deadline = nowMs() + timeoutMs_;
    for (;;) {
        if (std::optional<Frame> f = codec_.next())
            return f;
        const int64_t left = deadline - nowMs();
        if (left <= 0 || !readSome(int(left)))
            return std::nullopt;
    }
}

std::optional<Frame> Client::waitFor(uint32_t command) {
    for (size_t i = 0; i < held_.size(); ++i)
        if (held_[i].command == command) {
            Frame f = held_[i];
            held_.erase(held_.begin() + long(i));
            return f;
        }
    const int64_t deadline = nowMs() + timeoutMs_;
    for (;;) {
        // Non-matching frames that come before the match are parked; frames after the match stay
        // in the Codec for the next call.
        while (std::optional<Frame> f = codec_.next()) {
            if (f->command == command)
                return f;
            held_.push_back(*f);
        }
        const int64_t left = deadline - nowMs();
        if (left <= 0 || !readSome(int(left)))
            return std::nullopt;
    }
}

bool Client::waitClosed(int timeoutMs) {
    const int64_t deadline = nowMs() + timeoutMs;
    while (!peerClosed_) {
        const int64_t left = deadline - nowMs();
        if (left <= 0)
            return false;
        // A time-out ends the loop through the deadline check and a close sets peerClosed_; frames
        // received in the meantime are decoded and dropped.
        readSome(int(left));
        while (codec_.next()) {
        }
    }
    return true;
}

std::optional<Frame> Client::request(uint32_t command, const std::string& body, uint32_t reply) {
    // sequence_ starts at 100 and is incremented first, so the first request of a Client carries
    // 101.
    const uint32_t seq = nextSequence();
    if (!sendBytes(codec_.encode(command, seq, body)))
        return std::nullopt;
    std::optional<Frame> f = waitFor(reply);
    // A reply of the right command but another sequence is consumed and reported as a failure, not
    // parked.
    if (f && f->sequence != seq) {
        error_ = "reply " + std::to_string(reply) + " carries sequence " +
                 std::to_string(f->sequence) + " for request " + std::to_string(seq);
        return std::nullopt;
    }
    return f;
}

bool Client::exchangeKey(size_t keyLength) {
    // The terminal's secret only has to be unpredictable enough for a simulator.
    std::random_device rd;
    // Four random_device draws form the secret. Its public value is turned into bytes, then padded
    // with a fixed filler byte or cut to exactly keyLength bytes.
    Num secret{rd(), rd(), rd(), rd()};
    std::string mine = numToBytes(publicValue(secret));
    mine.resize(keyLength, '\x5a');
    const std::optional<Frame> f =
        request(cmd::keyExchange, keyExchangeBody(mine), cmd::keyExchange);
    if (!f)
        return false;
    const std::optional<std::string> theirs = parseKeyReply(f->body);
    if (!theirs) {
        error_ = "malformed key reply";
        return false;
    }
    // Only a 16-byte reply installs a key, derived from their value and our secret by modPow. An
    // empty reply leaves the session unencrypted yet still counts as success, and encrypted()
    // tells the two cases apart.
    if (theirs->size() == 16)
        codec_.setKey(numToBytes(modPow(numFromBytes(*theirs), secret)));
    else if (!theirs->empty()) {
        error_ = "key reply of " + std::to_string(theirs->size()) + " bytes";
        return false;
    }
    return true;
}

bool Client::login(const Identity& who) {
    const std::optional<Frame> f = request(cmd::login, loginBody(who), cmd::loginReply);
    // Only a result byte of 1 succeeds; no reply, an unparsable body or any other byte gives
    // false.
    const std::optional<uint8_t> result = f ? parseLoginReply(f->body) : std::nullopt;
    return result && *result == 1;
}

std::optional<ListReply> Client::list() {
    const std::optional<Frame> f = request(cmd::listApps, {}, cmd::listReply);
    if (!f)
        return std::nullopt;
    std::optional<ListReply> r = parseListReply(f->body);
    if (!r)
        error_ = "malformed list reply";
    return r;
}

Download Client::download(int64_t fileId, const std::string& expectedMd5, bool keepData,
                          const std::function<bool(uint64_t received)>& progress) {
    Download d;
    const std::optional<Frame> f = request(cmd::download, fileIdBody(fileId), cmd::downloadReply);
    const std::optional<DownloadReply> reply = f ? parseDownloadReply(f->body) : std::nullopt;
    if (!reply) {
        // Without a reply, d.error takes request's own error_, such as a time-out, a close or a
        // sequence mismatch.
        d.error = f ? "malformed download reply" : error_;
        return d;
    }
    d.code = reply->code;
    d.message = reply->message;
    d.size = reply->size;
    // A non-200 code returns with error empty, and ok() is still false because it also checks the
    // code.
    if (d.code != 200)
        return d;
    if (keepData)
        d.data.reserve(d.size);
    while (d.received < d.size) {
        const std::optional<Frame> c = waitFor(cmd::chunk);
        if (!c) {
            d.error = "after " + std::to_string(d.received) + " of " + std::to_string(d.size) +
                      " bytes: " + error_;
            return d;
        }
        const std::optional<Chunk> chunk = parseChunk(c->body);
        if (!chunk) {
            d.error = "malformed chunk";
            return d;
        }
        d.chunks.emplace_back(chunk->offset, chunk->length);
        // The push is sequential: each chunk starts where the last one ended.
        if (c->sequence != 1 || chunk->fileId != fileId || chunk->offset != int64_t(d.received) ||
            chunk->length == 0 || d.received + chunk->length > d.size) {
            // Example with size 10000: chunks at 0 and 4096, each of 4096 bytes, pass and leave
            // 8192 received. A next chunk of 4096 at offset 8192 fails because 12288 exceeds
            // 10000. A zero-length chunk fails because it would never end the loop.
            d.error = "chunk at offset " + std::to_string(chunk->offset) + " of " +
                      std::to_string(chunk->length) + " bytes (sequence " +
                      std::to_string(c->sequence) + ", file " + std::to_string(chunk->fileId) +
                      ") does not continue the " + std::to_string(d.received) + " bytes so far";
            return d;
        }
        d.received += chunk->length;
        if (keepData)
            d.data += chunk->data;
        if (progress && !progress(d.received)) {
            d.error = "stopped after " + std::to_string(d.received) + " of " +
                      std::to_string(d.size) + " bytes";
            return d;
        }
    }
    if (!keepData)
        return d;
    d.md5 = simpelzo::md5Hex(d.data);
    // An empty expectedMd5 skips the comparison, but the MD5 is still computed.
    if (!expectedMd5.empty() && d.md5 != expectedMd5)
        d.error = "md5 " + d.md5 + " differs from the listed " + expectedMd5;
    return d;
}

bool Client::finish(int64_t fileId) {
    // True once a reply arrives with the right sequence; its body is not examined.
    return request(cmd::finish, fileIdBody(fileId), cmd::finishReply).has_value();
}

bool Client::ping() {
    return request(cmd::ping, {}, cmd::pingReply).has_value();
}

} // namespace simmurlo

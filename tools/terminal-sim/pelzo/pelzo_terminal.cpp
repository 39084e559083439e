/*
 * Simulates audio terminals over UDP. Each Terminal binds a non-blocking datagram socket, decodes
 * what arrives into state_, and answers logins and volume changes to whoever sent last; timers
 * send heartbeats, login challenges and numbered capture frames to that same peer. TerminalRunner
 * owns one thread: it calls every terminal's tick for its timers, polls all sockets plus a wake
 * pipe for the shortest wait the ticks report, and hands readable sockets to onReadable. mutex_
 * guards all of state_ and every change signals changed_, so other threads read it through
 * state(), activity() or waitFor. Terminals must be opened before the runner is built, because its
 * thread reads their descriptors once at start.
 */
#include "pelzo_terminal.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace simpelzo {

// Default runner clock; steady_clock is not moved by steps of the wall clock, so the terminals'
// timers keep their pace.
int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The random source is seeded from a hash of the address, not from time or a device.
Terminal::Terminal(TerminalConfig config)
    : config_(std::move(config)), random_(std::hash<std::string>{}(config_.address)) {}

Terminal::~Terminal() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool Terminal::open(std::string& error) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(config_.port);
    if (inet_pton(AF_INET, config_.address.c_str(), &sa.sin_addr) != 1) {
        error = "invalid address \"" + config_.address + "\"";
        return false;
    }
    // Non-blocking so that onReadable can drain the socket until recvfrom reports no more data.
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        error = std::string("socket(): ") + std::strerror(errno);
        return false;
    }
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        error = "bind " + config_.address + ":" + std::to_string(config_.port) + ": " +
                std::strerror(errno);
        ::close(fd_);
        // Resetting fd_ to -1 keeps the destructor from closing the socket a second time.
        fd_ = -1;
        return false;
    }
    return true;
}

void Terminal::sendTo(uint32_t ip, uint16_t port, const std::string& bytes) {
    // A silent terminal still receives and updates its state, but peers get no heartbeat or reply
    // from it.
    if (config_.silent)
        return;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(ip);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

void Terminal::sendToServer(const std::string& bytes) {
    // Port 0 means no peer yet: nothing is sent until setServer or an incoming datagram names one.
    if (state_.serverPort != 0)
        sendTo(state_.serverIp, state_.serverPort, bytes);
}

void Terminal::onReadable(int64_t now) {
    uint8_t buf[4096];
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n =
            ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0)
            return;
        // The lock is taken per datagram, so readers of the state are not held off for a whole
        // burst.
        std::lock_guard<std::mutex> lock(mutex_);
        ++state_.datagrams;
        state_.bytes += static_cast<uint64_t>(n);
        Packet p;
        if (!unframe(buf, static_cast<size_t>(n), p)) {
            ++state_.malformed;
        } else {
            // Only the first byte of each packet is kept, up to maxRecordedPackets; with 0 nothing
            // is kept and memory stays flat.
            if (state_.received.size() < config_.maxRecordedPackets)
                state_.received.push_back(p.byte0);
            handle(p, ntohl(from.sin_addr.s_addr), ntohs(from.sin_port), now);
        }
        changed_.notify_all();
    }
}

void Terminal::handle(const Packet& p, uint32_t ip, uint16_t port, int64_t now) {
    // The server is whoever talks to us; a terminal answers its last peer.
    state_.serverIp = ip;
    state_.serverPort = port;

    // The peer is recorded before the type is checked, so even a packet whose payload is then
    // rejected as malformed redirects later sends.
    switch (p.type()) {
    case kHeartbeat:
        if (p.replyMark())
            ++state_.heartbeatReplies;
        break;
    case kLogin: {
        std::string token;
        if (!decodeLoginRequest(p.payload, token)) {
            ++state_.malformed;
            return;
        }
        state_.lastToken = token;
        // Any challenge still open may be the one answered: a reply can cross
        // a newer challenge on the wire.
        bool ok = false;
        // Example: seeds A and then B are open, and a token computed for A arrives after B went
        // out; it still matches and logs in. Because every open seed is cleared on success, the
        // same token sent again matches nothing and is refused.
        for (uint32_t seed : openSeeds_)
            ok = ok ||
                 token == expectedToken(seed, config_.serial, config_.password, config_.deviceId);
        if (ok)
            openSeeds_.clear();
        // A refused login also logs out a terminal that was logged in.
        state_.loggedIn = ok;
        if (ok)
            ++state_.loginsAccepted;
        else
            ++state_.loginsRefused;
        sendTo(ip, port,
               frame(kLogin, ok ? encodeLoginResponse(200, "")
                                : encodeLoginResponse(401, config_.refusalMessage)));
        break;
    }
    case kVolume: {
        if (p.payload.size() < 2) {
            ++state_.malformed;
            return;
        }
        const int volume = static_cast<uint8_t>(p.payload[0]);
        const int which = static_cast<uint8_t>(p.payload[1]);
        ++state_.volumePackets;
        // Only selector 0 (input) or 1 (output) is applied and echoed; other selectors are counted
        // but get no reply.
        if (which == 0)
            state_.inputVolume = volume;
        else if (which == 1)
            state_.outputVolume = volume;
        else
            return;
        // Echoes exactly the two applied bytes and drops any extra payload.
        sendTo(ip, port, frame(kVolume, p.payload.substr(0, 2)));
        break;
    }
    case kStartCapture:
        if (p.payload.size() != 1) {
            ++state_.malformed;
            return;
        }
        ++state_.startRequests;
        state_.capturing = true;
        // Only the low four bits are kept as the rate code. Setting nextCapture_ to now makes the
        // first capture frame due at the next tick.
        state_.captureRateCode = static_cast<uint8_t>(p.payload[0]) & 0x0F;
        nextCapture_ = now;
        break;
    case kStopCapture:
        ++state_.stopRequests;
        state_.capturing = false;
        break;
    case kAudio: {
        AudioPayload audio;
        if (!decodeAudio(p.payload, audio)) {
            ++state_.malformed;
            return;
        }
        ++state_.audioPackets;
        state_.audioFrames += static_cast<int>(audio.frames.size());
        for (const std::string& f : audio.frames)
            if (state_.opus.size() < config_.maxRecordedFrames)
                state_.opus.push_back(f);
        state_.lastAudio = std::move(audio);
        break;
    }
    default:
        break;
    }
    // Traffic from a peer while logged out draws a challenge, rate-limited by the same
    // nextChallenge_ that tick uses. A login packet never draws one, so answering a challenge does
    // not at once provoke a new one.
    if (!state_.loggedIn && config_.challengeIntervalMs > 0 && now >= nextChallenge_ &&
        p.type() != kLogin) {
        challengeLocked();
        nextChallenge_ = now + config_.challengeIntervalMs;
    }
}

void Terminal::challengeLocked() {
    state_.lastSeed = static_cast<uint32_t>(random_());
    openSeeds_.push_back(state_.lastSeed);
    // At most kOpenChallenges seeds stay valid, and the oldest is forgotten first.
    if (openSeeds_.size() > kOpenChallenges)
        openSeeds_.pop_front();
    ++state_.challengesSent;
    sendToServer(
        frame(kChallenge, encodeChallenge(state_.lastSeed, config_.serial, config_.deviceId)));
}

// Returns the milliseconds until the soonest armed timer, or -1 when none is armed. Example: a
// 1000 ms heartbeat fired at now=5000 leaves 1000, and a 20 ms capture due at 5010 leaves 10, so
// tick returns 10.
int64_t Terminal::tick(int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t wait = -1;
    auto due = [&](int64_t interval, int64_t& next) {
        // Before a peer is known no timer fires, and such a timer does not shorten the wait.
        if (interval <= 0 || state_.serverPort == 0)
            return false;
        const bool fire = now >= next;
        if (fire)
            next = now + interval;
        const int64_t left = next - now;
        wait = wait < 0 ? left : std::min(wait, left);
        return fire;
    };
    if (due(config_.heartbeatIntervalMs, nextHeartbeat_))
        heartbeatLocked();
    if (!state_.loggedIn && due(config_.challengeIntervalMs, nextChallenge_))
        challengeLocked();
    if (state_.capturing && due(config_.captureIntervalMs, nextCapture_))
        captureLocked();
    changed_.notify_all();
    return wait;
}

void Terminal::setServer(uint32_t ip, uint16_t port) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.serverIp = ip;
    state_.serverPort = port;
}

void Terminal::setPassword(std::string password) {
    std::lock_guard<std::mutex> lock(mutex_);
    config_.password = std::move(password);
}

void Terminal::sendChallenge() {
    std::lock_guard<std::mutex> lock(mutex_);
    challengeLocked();
}

void Terminal::heartbeatLocked() {
    ++state_.heartbeatsSent;
    // While capturing, the heartbeat type is sent with bit 0x20 set.
    sendToServer(frame(kHeartbeat | (state_.capturing ? 0x20 : 0), ""));
}

// Captured audio is opaque to the SDK; a little-endian sequence number lets a
// test see order and loss.
void Terminal::captureLocked() {
    ++state_.captureSent;
    std::string payload(4, '\0');
    for (int i = 0; i < 4; ++i)
        payload[i] = static_cast<char>(captureSeq_ >> (8 * i));
    ++captureSeq_;
    sendToServer(frame(kCaptureAudio, payload));
}

void Terminal::sendHeartbeat() {
    std::lock_guard<std::mutex> lock(mutex_);
    heartbeatLocked();
}

void Terminal::sendCaptureFrame() {
    std::lock_guard<std::mutex> lock(mutex_);
    captureLocked();
}

void Terminal::sendRaw(const std::string& datagram) {
    std::lock_guard<std::mutex> lock(mutex_);
    sendToServer(datagram);
}

// A full copy taken under the lock, including the recorded packets and frames.
TerminalState Terminal::state() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

// Copies only the counters and login fields, without the recorded vectors, so frequent polling
// stays cheap.
TerminalActivity Terminal::activity() const {
    std::lock_guard<std::mutex> lock(mutex_);
    TerminalActivity a;
    a.serverIp = state_.serverIp;
    a.serverPort = state_.serverPort;
    a.loggedIn = state_.loggedIn;
    a.loginsAccepted = state_.loginsAccepted;
    a.loginsRefused = state_.loginsRefused;
    a.audioPackets = state_.audioPackets;
    a.audioFrames = state_.audioFrames;
    return a;
}

// pred runs under mutex_ at each notify of changed_; the result is false when pred still fails
// after guardMs.
bool Terminal::waitFor(const std::function<bool(const TerminalState&)>& pred,
                       int64_t guardMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(guardMs),
                             [&] { return pred(state_); });
}

TerminalRunner::TerminalRunner(std::vector<Terminal*> terminals, Clock clock)
    : terminals_(std::move(terminals)), clock_(clock ? std::move(clock) : Clock(steadyMs)) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_[0] = wake_[1] = -1;
    // The thread starts here, so the terminals list must be complete and every terminal already
    // open.
    thread_ = std::thread([this] { run(); });
}

TerminalRunner::~TerminalRunner() {
    stop();
    for (int fd : wake_)
        if (fd >= 0)
            ::close(fd);
}

void TerminalRunner::stop() {
    // After the thread has been joined, further calls return at once, so the destructor's call
    // after an explicit stop does nothing.
    if (!thread_.joinable())
        return;
    const char b = 'q';
    if (::write(wake_[1], &b, 1) < 0) {
        // The pipe is never full here; a failure leaves the thread to its poll time-out.
    }
    thread_.join();
}

void TerminalRunner::run() {
    std::vector<pollfd> fds;
    fds.push_back({wake_[0], POLLIN, 0});
    for (Terminal* t : terminals_)
        fds.push_back({t->fd(), POLLIN, 0});
    for (;;) {
        // The wait is at most 1000 ms, and less when a terminal's timer comes sooner.
        int64_t wait = 1000;
        const int64_t now = clock_();
        for (Terminal* t : terminals_) {
            const int64_t w = t->tick(now);
            if (w >= 0 && w < wait)
                wait = w;
        }
        if (::poll(fds.data(), fds.size(), static_cast<int>(wait)) < 0 && errno != EINTR)
            return;
        // Any event on the wake pipe, such as the byte stop writes, ends the thread.
        if (fds[0].revents)
            return;
        // Slot i holds terminal i-1 because slot 0 is the wake pipe; the clock is read again so
        // handlers see the time after the poll.
        for (size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents & POLLIN)
                terminals_[i - 1]->onReadable(clock_());
    }
}

} // namespace simpelzo

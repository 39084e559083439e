// A context's handling of the datagrams terminals (and strangers) send: challenges,
// login verdicts, heartbeats, volume reports, captured audio, lying length fields and
// wrong ports. The input is a run of datagrams, each [sender][length, 2 bytes][bytes];
// the sender byte's low bits pick the capture terminal, a terminal of the context or a
// stranger, its top bit a wrong source port. Whatever arrives, every answer is a
// well-formed packet for the sender, strangers change no record and get nothing but a
// heartbeat reply or a stop, and reports come only from known terminals.
#include "fuzz_check.h"

#include "pelzo-sdk/pelzo-sessions.h"

#include <vector>

namespace {

using namespace pelzo;

constexpr uint32_t kCapture = 0x0A4D0001;  // 10.77.0.1
constexpr uint32_t kTerminal = 0x0A4D0002; // 10.77.0.2
constexpr uint32_t kStranger = 0x0A4D0003; // 10.77.0.3

struct Recorder : PelzoPeer {
    struct Sent {
        uint32_t ip;
        std::string packet;
    };
    std::vector<Sent> sent;
    std::vector<uint32_t> reporters;
    int captures = 0;
    int heartbeats = 0;

    void sendPacket(uint32_t ip, const std::string& packet) override {
        sent.push_back({ip, packet});
    }
    void reportHeartbeat(uint32_t) override { ++heartbeats; }
    void reportCapture(const char*, int length) override {
        FUZZ_CHECK(length >= 0);
        ++captures;
    }
    void reportState(uint32_t ip, int, const std::string&) override { reporters.push_back(ip); }
    void reportVolume(uint32_t ip, VolumeKind kind, int volume) override {
        FUZZ_CHECK(kind == kInputVolume || kind == kOutputVolume);
        FUZZ_CHECK(volume >= 0 && volume <= 255);
        reporters.push_back(ip);
    }
};

bool sameRecord(const PelzoDev& a, const PelzoDev& b) {
    return a.ip == b.ip && a.password == b.password && a.deviceId == b.deviceId &&
           a.loggedIn == b.loggedIn && a.responding == b.responding &&
           a.sampleRate == b.sampleRate && a.lastMessage == b.lastMessage &&
           a.lastSeen == b.lastSeen && a.lastNotice == b.lastNotice &&
           a.outputVolume == b.outputVolume && a.inputVolume == b.inputVolume;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Choices choices(data, size);
    PelzoDev capture;
    capture.ip = kCapture;
    capture.password = "574213";
    capture.inputVolume = 40;
    PelzoDev terminal;
    terminal.ip = kTerminal;
    terminal.password = "secret";
    terminal.outputVolume = 70;
    PelzoDev* captureDev = &capture;
    const std::map<uint32_t, PelzoDev*> devices{{kTerminal, &terminal}};
    bool captureRequested = false;
    const PelzoSessions sessions{captureDev, devices, captureRequested};

    int64_t now = 1'000'000;
    while (!choices.empty()) {
        const uint8_t sender = choices.byte();
        const std::string_view datagram = choices.take(choices.u16());
        const uint32_t ip = sender % 3 == 0 ? kCapture : sender % 3 == 1 ? kTerminal : kStranger;
        const uint16_t port = (sender & 0x80) ? 21013 : kPelzoPort;
        captureRequested = (sender & 0x40) != 0;
        if (sender & 0x20)
            capture.sampleRate = 44100 + sender; // mostly a rate without a code

        const PelzoDev captureBefore = capture;
        const PelzoDev terminalBefore = terminal;
        Recorder peer;
        const auto* bytes = reinterpret_cast<const uint8_t*>(datagram.data());
        handleDatagram(sessions, ip, port, bytes, datagram.size(), ++now, peer);

        PacketView in;
        const bool wellFormed = parsePacket(bytes, datagram.size(), in) == PacketCheck::Ok;
        if (port != kPelzoPort || !wellFormed || ip == kStranger) {
            FUZZ_CHECK(sameRecord(capture, captureBefore) && sameRecord(terminal, terminalBefore));
            FUZZ_CHECK(peer.reporters.empty() && peer.captures == 0);
        }
        if (port != kPelzoPort || !wellFormed)
            FUZZ_CHECK(peer.sent.empty());
        // Every heartbeat is heard once, a stranger's too (it is answered).
        FUZZ_CHECK(peer.heartbeats ==
                   (port == kPelzoPort && wellFormed && in.type == kHeartbeat ? 1 : 0));
        for (const auto& out : peer.sent) {
            FUZZ_CHECK(out.ip == ip);
            PacketView packet;
            FUZZ_CHECK(parsePacket(reinterpret_cast<const uint8_t*>(out.packet.data()),
                                   out.packet.size(), packet) == PacketCheck::Ok);
            const uint8_t type = packet.type;
            if (ip == kStranger)
                FUZZ_CHECK(type == kHeartbeat || type == kStopCapture);
            else
                FUZZ_CHECK(type == kHeartbeat || type == kStopCapture || type == kStartCapture ||
                           type == kVolume || type == kLogin);
        }
        for (uint32_t reporter : peer.reporters)
            FUZZ_CHECK(reporter == ip && ip != kStranger);
        if (peer.captures)
            FUZZ_CHECK(ip == kCapture);
        if (ip != kStranger && port == kPelzoPort && wellFormed) {
            const PelzoDev& dev = ip == kCapture ? capture : terminal;
            FUZZ_CHECK(dev.responding && dev.lastSeen == now);
        }
    }
    return 0;
}

/*
 * Turns one received datagram into actions on a PelzoPeer. handleDatagram drops wrong ports and
 * short or inconsistent packets, looks the sender up first as the capture terminal and then among
 * the context's terminals, marks a known sender as responding, and dispatches on the packet type.
 * Challenges are answered with a login built from the record's password. Login verdicts update
 * loggedIn, then push volumes and, for the capture terminal, a start packet. Heartbeats are
 * answered for any sender and also steer the capture terminal toward the requested capture state.
 * The three send helpers are shared with the context, so both apply the same 0 to 100 volume range
 * and sample-rate check.
 */
#include "pelzo-sdk/pelzo-sessions.h"

#include "pelzo-sdk/pelzo-messages.h"

#include <lumo/logger.h>

namespace pelzo {

// A volume outside 0 to 100, for example -1 or 101, sends nothing; the record keeps that value and
// the same check repeats on every later accepted login.
void sendOutputVolume(PelzoPeer& peer, const PelzoDev& dev) {
    if (dev.outputVolume >= 0 && dev.outputVolume <= 100)
        peer.sendPacket(dev.ip, volumePacket(dev.outputVolume, kOutputVolume));
}

void sendInputVolume(PelzoPeer& peer, const PelzoDev& captureDev) {
    if (captureDev.inputVolume >= 0 && captureDev.inputVolume <= 100)
        peer.sendPacket(captureDev.ip, volumePacket(captureDev.inputVolume, kInputVolume));
}

// The heartbeat and login paths ignore the returned 1, so a rate without a code only logs there;
// startCapture refuses such a rate before it reaches the record.
int sendStart(PelzoPeer& peer, const PelzoDev& dev) {
    const int code = sampleRateCode(dev.sampleRate);
    if (code == kInvalidRateCode) {
        LUMO_LOG_INFO("Invalid sample rate %d", dev.sampleRate);
        return 1;
    }
    peer.sendPacket(dev.ip, startCapturePacket(code));
    return 0;
}

namespace {

void onHeartbeat(const PelzoSessions& s, uint32_t ip, PelzoDev* dev, bool capturing,
                 PelzoPeer& peer) {
    peer.reportHeartbeat(ip);
    peer.sendPacket(ip, heartbeatReply());
    // handleDatagram has already dereferenced captureDev, so a null dev from an unknown sender
    // always returns here.
    if (dev != s.captureDev)
        return;
    // Heartbeats keep the terminal's capture in line with what was asked.
    if (capturing && !s.captureRequested)
        peer.sendPacket(ip, stopCapturePacket());
    else if (!capturing && s.captureRequested)
        sendStart(peer, *dev);
}

// Decoding comes before the dev check, so a malformed verdict is logged even from an unknown
// address, while a well-formed one from an unknown address is dropped silently.
void onLoginResponse(const PelzoSessions& s, uint32_t ip, PelzoDev* dev, const uint8_t* payload,
                     size_t len, PelzoPeer& peer) {
    PelzoLoginRes res;
    if (!res.decode(payload, len)) {
        LUMO_LOG_WARN("failed to parse login response payload");
        return;
    }
    if (!dev)
        return;
    // The verdict is reported before loggedIn is updated.
    peer.reportState(ip, res.code, res.message);
    dev->loggedIn = res.code == PelzoLoginRes::kAccepted;
    // Only a refusal's message is stored; an accepted login leaves the earlier refusal text in
    // lastMessage.
    if (!dev->loggedIn)
        dev->lastMessage = res.message;
    if (dev->loggedIn) {
        sendOutputVolume(peer, *dev);
        if (dev == s.captureDev)
            sendInputVolume(peer, *s.captureDev);
    }
    // The capture terminal gets a start packet after every verdict, accepted or refused, whether
    // or not capture was requested.
    if (dev == s.captureDev)
        sendStart(peer, *dev);
}

void onChallenge(uint32_t ip, PelzoDev* dev, const uint8_t* payload, size_t len, PelzoPeer& peer) {
    PelzoChallenge challenge;
    if (!challenge.decode(payload, len)) {
        LUMO_LOG_WARN("failed to parse challenge payload");
        return;
    }
    if (!dev)
        return;
    dev->deviceId = challenge.deviceId;
    PelzoLoginReq req;
    req.token = loginToken(challenge, dev->password);
    peer.sendPacket(ip, buildPacket(kLogin, req.encode()));
}

} // namespace

// len must reach kHeaderSize before parsePacket checks the length field.
void handleDatagram(const PelzoSessions& s, uint32_t ip, uint16_t port, const uint8_t* data,
                    size_t len, int64_t now, PelzoPeer& peer) {
    if (port != kPelzoPort || len < kHeaderSize)
        return;

    PelzoDev* dev = nullptr;
    // An address that is both the capture terminal and in devices maps to the capture record.
    if (ip == s.captureDev->ip) {
        dev = s.captureDev;
    } else if (auto it = s.devices.find(ip); it != s.devices.end()) {
        dev = it->second;
    }

    PacketView packet;
    // Returning before lastSeen is touched means a terminal that sends only malformed datagrams
    // still falls silent for the keepalive check.
    if (parsePacket(data, len, packet) != PacketCheck::Ok) {
        LUMO_LOG_WARN("packet payload does not match packet length");
        return;
    }
    if (dev) {
        // Any well-formed datagram, even of an unhandled type, counts as a sign of life.
        dev->responding = true;
        dev->lastSeen = now;
    }

    switch (packet.type) {
    case kHeartbeat:
        onHeartbeat(s, ip, dev, packet.capturing, peer);
        break;
    case kCaptureAudio:
        // Audio from anyone but the capture terminal, unknown addresses included, is answered with
        // a stop packet instead of being passed on.
        if (dev && dev == s.captureDev)
            peer.reportCapture(reinterpret_cast<const char*>(packet.payload),
                               static_cast<int>(packet.payloadLength));
        else
            peer.sendPacket(ip, stopCapturePacket());
        break;
    case kVolume:
        // A report names the volume in its second byte; a shorter one is dropped.
        if (!dev || packet.payloadLength < 2)
            break;
        // Byte 0 is the level and byte 1 the kind; any other kind value is ignored.
        if (packet.payload[1] == kInputVolume)
            peer.reportVolume(ip, kInputVolume, packet.payload[0]);
        else if (packet.payload[1] == kOutputVolume)
            peer.reportVolume(ip, kOutputVolume, packet.payload[0]);
        break;
    case kLogin:
        onLoginResponse(s, ip, dev, packet.payload, packet.payloadLength, peer);
        break;
    case kChallenge:
        onChallenge(ip, dev, packet.payload, packet.payloadLength, peer);
        break;
    default:
        break;
    }
}

} // namespace pelzo

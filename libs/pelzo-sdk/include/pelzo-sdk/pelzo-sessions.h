// What a context does with the datagrams its terminals send: challenges answered with
// logins, heartbeats with replies and capture corrections, login verdicts with volumes
// and the capture start, volume reports and captured audio passed on. A pure function
// over the datagram, the context's terminal records and the time; everything it causes
// goes through a PelzoPeer, so a context sends and signals while tests and fuzzers
// record.
#pragma once

#include "pelzo-sdk/pelzo-dev.h"
#include "pelzo-sdk/pelzo-wire.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace pelzo {

// Where the reactions to a datagram go.
class PelzoPeer {
public:
    virtual ~PelzoPeer() = default;
    // A packet for port 21012 of ip.
    virtual void sendPacket(uint32_t ip, const std::string& packet) = 0;
    // A heartbeat from ip, before its reply is sent.
    virtual void reportHeartbeat(uint32_t ip) = 0;
    virtual void reportCapture(const char* data, int length) = 0;
    // A login verdict: the terminal's code and message.
    virtual void reportState(uint32_t ip, int code, const std::string& text) = 0;
    virtual void reportVolume(uint32_t ip, VolumeKind kind, int volume) = 0;
};

// The terminals of one context, by reference: the context's own members.
struct PelzoSessions {
    PelzoDev*& captureDev;
    const std::map<uint32_t, PelzoDev*>& devices;
    const bool& captureRequested;
};

// Handles one datagram from ip:port received at time now (milliseconds). Datagrams
// from another port than 21012, shorter than a header or whose length field lies are
// dropped (the last with a warning); packets from addresses that are neither a
// terminal of the context nor its capture terminal change no record, and only a
// heartbeat is answered.
void handleDatagram(const PelzoSessions& sessions, uint32_t ip, uint16_t port, const uint8_t* data,
                    size_t len, int64_t now, PelzoPeer& peer);

// The sending rules shared by the handler and the context's calls.
void sendOutputVolume(PelzoPeer& peer, const PelzoDev& dev);
void sendInputVolume(PelzoPeer& peer, const PelzoDev& captureDev);
// The start packet for the record's capture rate; 1 (and nothing sent) for a rate
// without a code.
int sendStart(PelzoPeer& peer, const PelzoDev& dev);

} // namespace pelzo

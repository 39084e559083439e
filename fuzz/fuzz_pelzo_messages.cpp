// The pakx messages of the Pelzo protocol (challenge, login request and verdict, audio
// wrapper), the packet header and the login digest. The first byte picks the message
// type, the rest is its encoding; decoded messages encode to bytes that decode the same.
#include "fuzz_check.h"

#include "pelzo-sdk/pelzo-messages.h"
#include "pelzo-sdk/pelzo-wire.h"

#include <cctype>

namespace {

using namespace pelzo;

bool sameFields(const PelzoChallenge& a, const PelzoChallenge& b) {
    return a.seed == b.seed && a.serial == b.serial && a.deviceId == b.deviceId;
}
bool sameFields(const PelzoLoginReq& a, const PelzoLoginReq& b) {
    return a.token == b.token;
}
// A verdict of code 0 cannot travel: 0 is not written and the absent code reads as 200.
bool sameFields(const PelzoLoginRes& a, const PelzoLoginRes& b) {
    return (a.code == b.code || (a.code == 0 && b.code == PelzoLoginRes::kAccepted)) &&
           a.message == b.message;
}
bool sameFields(const OpusAudioWrapper& a, const OpusAudioWrapper& b) {
    return a.frames == b.frames && a.jitter1 == b.jitter1 && a.jitter2 == b.jitter2;
}

template <typename M> void roundTrip(std::string_view bytes) {
    M message;
    if (!message.decode(bytes))
        return;
    const std::string encoded = message.encode();
    // Defaults are not written, so the encoding decodes onto a fresh record to the
    // same fields (a login verdict's absent code reads as its default 200).
    M back;
    FUZZ_CHECK(back.decode(encoded));
    FUZZ_CHECK(sameFields(message, back));
    M again;
    FUZZ_CHECK(again.decode(back.encode()) && sameFields(back, again));
}

bool hex32(const std::string& s) {
    if (s.size() != 32)
        return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c)) ||
            std::isupper(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Choices choices(data, size);
    const uint8_t which = choices.byte();
    const std::string_view bytes = choices.rest();
    switch (which % 4) {
    case 0: {
        roundTrip<PelzoChallenge>(bytes);
        PelzoChallenge challenge;
        if (challenge.decode(bytes))
            FUZZ_CHECK(hex32(loginToken(challenge, kDefaultPassword)));
        break;
    }
    case 1:
        roundTrip<PelzoLoginRes>(bytes);
        break;
    case 2:
        roundTrip<PelzoLoginReq>(bytes);
        break;
    default:
        roundTrip<OpusAudioWrapper>(bytes);
        break;
    }

    // The same bytes as a datagram: its header, and the packet rebuilt from its payload.
    PacketView packet;
    const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data());
    if (parsePacket(raw, bytes.size(), packet) == PacketCheck::Ok) {
        FUZZ_CHECK(packet.payloadLength + kHeaderSize == bytes.size());
        FUZZ_CHECK(packet.type == readType(raw) && packet.payloadLength == readLength(raw));
        const std::string rebuilt =
            buildPacket(packet.type, std::string_view(reinterpret_cast<const char*>(packet.payload),
                                                      packet.payloadLength));
        PacketView again;
        FUZZ_CHECK(parsePacket(reinterpret_cast<const uint8_t*>(rebuilt.data()), rebuilt.size(),
                               again) == PacketCheck::Ok);
        FUZZ_CHECK(again.type == packet.type && again.payloadLength == packet.payloadLength);
    }
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t before = pos;
        pakx::readVarint(raw, bytes.size(), pos);
        FUZZ_CHECK(pos > before && pos <= bytes.size());
    }
    return 0;
}

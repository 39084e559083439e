// WebSocket frames as a server reads them from a peer: masked or not, every length form,
// payloads over the bound refused before they arrive; and what the server encodes reads
// back the same. The first byte chooses the bound.
#include "fuzz_check.h"

#include <kohttp/websocket.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Choices choices(data, size);
    const std::size_t maxPayload = std::size_t(1) << (choices.byte() % 24);
    std::string_view buf = choices.rest();
    while (!buf.empty()) {
        kohttp::WsFrame frame;
        std::size_t used = 0;
        const kohttp::WsParse result = kohttp::parseWsFrame(buf, maxPayload, &frame, &used);
        if (result != kohttp::WsParse::Frame)
            break;
        FUZZ_CHECK(used >= 2 && used <= buf.size());
        FUZZ_CHECK(frame.payload.size() <= maxPayload && frame.payload.size() < used);
        FUZZ_CHECK(frame.opcode >= 0 && frame.opcode <= 15);

        const std::string encoded = kohttp::encodeWsFrame(frame.opcode, frame.payload);
        kohttp::WsFrame back;
        std::size_t backUsed = 0;
        FUZZ_CHECK(kohttp::parseWsFrame(encoded, maxPayload, &back, &backUsed) ==
                   kohttp::WsParse::Frame);
        FUZZ_CHECK(backUsed == encoded.size() && back.fin && back.opcode == frame.opcode &&
                   back.payload == frame.payload);
        buf.remove_prefix(used);
    }
    return 0;
}

// The file-transfer server's input: frames cut off a receive buffer that grows by pieces
// (lengths over the bound refused before their bytes arrive), and every message body
// read from any frame. The first byte picks the size of the pieces; each body read
// back from what it marshals to gives the same bytes again.
#include "fuzz_check.h"

#include "update/murlo_wire.h"

namespace {

using namespace murlo;

// Reading, writing and reading again: the second writing equals the first.
template <typename M> void body(const QByteArray& payload) {
    M first;
    unmarshal(payload, &first);
    const QByteArray bytes = marshal(first);
    M second;
    unmarshal(bytes, &second);
    FUZZ_CHECK(marshal(second) == bytes);
}

void everyBody(const QByteArray& payload) {
    body<KUB_KeyExchangeReq>(payload);
    body<KUB_KeyExchangeResp>(payload);
    body<KUB_LoginReq>(payload);
    body<KUB_LoginResp>(payload);
    body<KUB_PingReq>(payload);
    body<KUB_PingResp>(payload);
    body<KUB_ListAppReq>(payload);
    body<KUB_ListAppResp>(payload);
    body<KUB_DownloadFileReq>(payload);
    body<KUB_DownloadFileResp>(payload);
    body<KUB_FileChunkPutReq>(payload);
    body<KUB_FinishDownloadFileReq>(payload);
    body<KUB_FinishDownloadFileResp>(payload);
    KUB_LoginReq login;
    unmarshal(payload, &login);
    login.arch();
    login.type();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Choices choices(data, size);
    const int piece = 1 + choices.byte();
    const std::string_view stream = choices.rest();
    QByteArray buffer;
    for (size_t at = 0; at < stream.size(); at += size_t(piece)) {
        const size_t n = std::min(size_t(piece), stream.size() - at);
        buffer.append(stream.data() + at, int(n));
        for (;;) {
            const int before = buffer.size();
            Frame frame;
            const TakeResult r = takeFrame(buffer, &frame, 4096);
            if (r == TakeResult::TooLong) {
                FUZZ_CHECK(buffer.size() == before && readHeader(buffer.constData()).length > 4096);
                return 0; // the server closes such a connection
            }
            if (r == TakeResult::NeedMore) {
                FUZZ_CHECK(before < kHeaderSize ||
                           quint64(before) <
                               readHeader(buffer.constData()).length + quint64(kHeaderSize));
                break;
            }
            FUZZ_CHECK(buffer.size() == before - kHeaderSize - frame.payload.size());
            FUZZ_CHECK(encodeFrame(frame.command, frame.sequence, frame.payload).size() ==
                       kHeaderSize + frame.payload.size());
            everyBody(frame.payload);
        }
    }
    return 0;
}

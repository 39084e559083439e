// One server connection as both HTTP servers drive it: requests parsed and routed
// (literal, parameter and expression routes, a prefix handler answering ranges of
// in-memory content), answers written, a WebSocket upgrade and the frames after it
// (fragments, ping, pong, close), and the bounds on what a peer may make it hold. The
// first byte chooses the build and the size of the pieces the bytes arrive in.
#include "fuzz_check.h"
#include "http_fuzz.h"

#include <kohttp/http_connection.h>
#include <kohttp/http_router.h>

#include <algorithm>

namespace {

using namespace kohttp;

class Ranges : public HttpHandler {
public:
    bool isPrefix() const override { return true; }
    void handle(const HttpEventPtr& event) override {
        static const std::string content(1000, 'r');
        std::vector<ByteSlice> slices;
        auto& request = event->request();
        if (request.ranges.empty()) {
            event->response().setBody(content);
            return;
        }
        if (!applyRanges(event->response(), request.ranges, std::int64_t(content.size()), &slices))
            return;
        std::string body;
        for (const auto& s : slices)
            body.append(content, std::size_t(s.offset), std::size_t(s.length));
        event->response().setBody(std::move(body));
    }
};

// The connection being fed; the upgrade route switches it.
HttpConnection* current = nullptr;

const HttpRouter& router() {
    static HttpRouter r = [] {
        HttpRouter out;
        auto echo = std::make_shared<HttpHandlerByFunc>([](const HttpEventPtr& e) {
            std::string body = e->path() + "?";
            for (const auto& [k, v] : e->request().params)
                body += k + "=" + v + "&";
            e->response().setBody(std::move(body));
        });
        out.route(kMethodGet, "/hello", echo);
        out.route(kMethodGet, "/v1/<id>/items/{item}", echo);
        out.route(kMethodPost, "/v1/<id>", echo);
        out.route(kMethodGet, "/re/[a-z]+", echo);
        out.route(kMethodGet, "/data", std::make_shared<Ranges>());
        out.route(kMethodGet, "/ws", std::make_shared<HttpHandlerByFunc>([](const HttpEventPtr& e) {
                      e->response().setStatus(101, "Switching Protocols");
                      current->setWebSocket("/ws");
                  }));
        return out;
    }();
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Choices choices(data, size);
    const uint8_t how = choices.byte();
    const std::string_view bytes = choices.rest();
    const auto config = fuzz::httpConfig((how & 0x80) != 0);

    std::size_t written = 0;
    bool closed = false;
    bool writtenAfterClose = false;
    const HttpRouter& routes = router();
    HttpConnection::Hooks hooks;
    hooks.write = [&](std::string b) {
        writtenAfterClose = writtenAfterClose || closed;
        written += b.size();
    };
    hooks.close = [&] { closed = true; };
    hooks.dispatch = [&](const HttpEventPtr& e) { routes.dispatch(e); };
    hooks.wsMessage = [&](int opcode, std::string payload) {
        FUZZ_CHECK(opcode == kWsText || opcode == kWsBinary ||
                   (opcode == kWsPong && config->wsDispatchPong));
        FUZZ_CHECK(payload.size() <= config->limits.maxWsMessageBytes);
        current->sendWsFrame(opcode, payload);
    };
    std::int64_t clock = 1'000'000;
    hooks.now = [&] { return clock; };
    hooks.coalesceWrites = (how & 0x40) != 0;
    hooks.pendingOutput = [&] { return written; };

    auto owner = std::make_shared<int>(0);
    HttpConnection connection(config, "127.0.0.1:40000", hooks);
    current = &connection;
    connection.setOwner(owner);
    const std::size_t piece = 1 + (how & 0x3F);
    for (std::size_t at = 0; at < bytes.size() && !connection.isClosed(); at += piece) {
        connection.receive(bytes.data() + at, std::min(piece, bytes.size() - at));
        FUZZ_CHECK(connection.buffered() <= config->limits.maxReceiveBuffer + piece);
        if (connection.isPaused()) {
            written = 0; // the peer took everything
            connection.resume();
        }
        if (connection.isWebSocket()) {
            clock += 31'000;
            connection.heartbeat();
        }
    }
    current = nullptr;
    FUZZ_CHECK(!writtenAfterClose);
    FUZZ_CHECK(connection.unanswered() == 0);
    return 0;
}

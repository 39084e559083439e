// Request parsing: pipelining, fragmented input, headers, cookies, ranges and
// the bounds on what one peer may send.
#include "test_util.h"

#include <gtest/gtest.h>

#include <random>

using kohttp::ByteRange;
using kohttp::HttpConfig;
using kohttp::HttpParserContext;
using kohttp_test::parse;

namespace {

// A POST whose path carries a percent escape and a query, whose token header appears twice in
// different letter case, whose cookie ends in a piece with no '=', and whose Content-Length of 7
// matches the seven bytes of {"k":1}.
const std::string kRequestWithHeaders = "POST /up%20load?x=1 HTTP/1.1\r\n"
                                        "Host: example.test:8080\r\n"
                                        "X-Token: one\r\n"
                                        "x-token: two\r\n"
                                        "Cookie: a=1; b = 2; c\r\n"
                                        "Content-Type: application/json\r\n"
                                        "Content-Length: 7\r\n"
                                        "\r\n"
                                        "{\"k\":1}";

// Three complete requests arrive in one buffer. Each must come out as its own request, in the
// order sent, from one context.
TEST(HttpParser, PipelinedRequestsQueueInArrivalOrder) {
    HttpParserContext ctx(HttpConfig::manager());
    std::string bytes = "GET /first HTTP/1.1\r\nHost: h\r\n\r\n"
                        "DELETE /second HTTP/1.1\r\nHost: h\r\n\r\n"
                        "GET /third HTTP/1.1\r\nHost: h\r\n\r\n";
    std::size_t consumed = 0;
    auto reqs = parse(ctx, bytes, 0, &consumed);
    // Consumed equals the whole buffer, so nothing of the third request is left waiting for more
    // input.
    EXPECT_EQ(consumed, bytes.size());
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0]->url, "/first");
    EXPECT_EQ(reqs[1]->url, "/second");
    EXPECT_EQ(reqs[1]->method, kohttp::kMethodDelete);
    EXPECT_EQ(reqs[2]->url, "/third");
    EXPECT_EQ(ctx.error(), HttpParserContext::Error::None);
}

// Every way of cutting the bytes into reads must give the same request.
TEST(HttpParser, FragmentedInputGivesTheSameRequest) {
    // Step sizes 1 and 2 cut between almost every byte. 7 and 16 cut inside tokens, header lines
    // and the body. SCOPED_TRACE tags any failure with the step that caused it.
    for (std::size_t step : {0u, 1u, 2u, 3u, 7u, 16u}) {
        SCOPED_TRACE(step);
        HttpParserContext ctx(HttpConfig::manager());
        std::size_t consumed = 0;
        auto reqs = parse(ctx, kRequestWithHeaders, step, &consumed);
        EXPECT_EQ(consumed, kRequestWithHeaders.size());
        ASSERT_EQ(reqs.size(), 1u);
        const auto& r = *reqs[0];
        EXPECT_EQ(r.method, kohttp::kMethodPost);
        // The %20 escape is decoded to a space in the path, and the query is kept as sent.
        EXPECT_EQ(r.url, "/up load?x=1");
        // The Host value keeps its port.
        EXPECT_EQ(r.host, "example.test:8080");
        EXPECT_EQ(r.body, "{\"k\":1}");
        // A repeated header replaces the earlier one; names are lower-cased;
        // host, cookie and content-type are consumed, not stored.
        std::map<std::string, std::string> expected{{"content-length", "7"}, {"x-token", "two"}};
        EXPECT_EQ(r.headers, expected);
        std::map<std::string, std::string> cookies{{"a", "1"}, {"b", "2"}};
        // "b = 2" loses the spaces around '='. The bare "c" has no value and is dropped.
        EXPECT_EQ(r.cookies, cookies);
        // There is no multipart part because the content type is application/json.
        EXPECT_FALSE(r.multipart);
    }
}

TEST(HttpParser, NonHttpBytesAreAParseError) {
    // Three kinds of input that are not a request line: raw binary bytes, a line with no method
    // and version form, and a version naming another protocol.
    for (std::string junk :
         {std::string("\x16\x03\x01\x02\x00\x01\x00", 7), std::string("hello there\r\n\r\n"),
          std::string("GET / FTP/1.0\r\n")}) {
        HttpParserContext ctx(HttpConfig::manager());
        std::size_t consumed = 0;
        auto reqs = parse(ctx, junk, 0, &consumed);
        // Consumed stays below the input size, so the context never claims bytes it refused.
        EXPECT_LT(consumed, junk.size());
        EXPECT_TRUE(reqs.empty());
        EXPECT_EQ(ctx.error(), HttpParserContext::Error::Syntax);
        // A broken stream stays broken.
        EXPECT_EQ(ctx.feed("GET / HTTP/1.1\r\n\r\n", 18), 0u);
    }
}

// Bytes that fail to parse after a complete request do not take that request back. It is
// delivered, then the error is set.
TEST(HttpParser, RequestsBeforeGarbageAreStillDelivered) {
    HttpParserContext ctx(HttpConfig::manager());
    std::string bytes = "GET /ok HTTP/1.1\r\n\r\n\x01\x02garbage";
    std::size_t consumed = 0;
    auto reqs = parse(ctx, bytes, 0, &consumed);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0]->url, "/ok");
    EXPECT_LT(consumed, bytes.size());
    EXPECT_EQ(ctx.error(), HttpParserContext::Error::Syntax);
}

TEST(HttpParser, KeepAliveAndUpgradeAreReported) {
    HttpParserContext ctx(HttpConfig::manager());
    auto reqs = parse(ctx, "GET / HTTP/1.0\r\n\r\n");
    ASSERT_EQ(reqs.size(), 1u);
    // An HTTP/1.0 request with no Connection header does not keep the connection alive.
    EXPECT_FALSE(reqs[0]->keepAlive);

    // A fresh context is used, since the first one has already seen a request.
    HttpParserContext ws(HttpConfig::manager());
    std::string bytes = "GET /ws HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n\r\n"
                        "\x81\x05hello";
    std::size_t consumed = 0;
    // Consumed stops at the end of the upgrade request's head. The frame bytes behind it stay with
    // the caller.
    reqs = parse(ws, bytes, 0, &consumed);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_TRUE(reqs[0]->upgrade);
    EXPECT_EQ(bytes.substr(consumed), "\x81\x05hello"); // left for the new protocol
    EXPECT_EQ(ws.error(), HttpParserContext::Error::None);
}

// Found by fuzz_http_request: an upgrade request with a body whose bytes came in a later
// read was never completed (the context stopped reading at the end of its head), so the
// connection was closed as an upgrade nobody took. Every cut of the bytes now gives the
// request with its body, and the bytes behind it are left for the new protocol.
TEST(HttpParser, UpgradeRequestWithABodyInLaterReads) {
    const std::string request = "GET /ws HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
                                "Content-Length: 5\r\n\r\nhello";
    // Four bytes for the new protocol follow the 5-byte body and must not be consumed.
    const std::string bytes = request + "\x81\x02hi";
    // With steps 1 and 7 the body arrives in reads after the head.
    for (std::size_t step : {0u, 1u, 7u, 64u}) {
        SCOPED_TRACE(step);
        HttpParserContext ctx(HttpConfig::manager());
        std::size_t consumed = 0;
        auto reqs = parse(ctx, bytes, step, &consumed);
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_TRUE(reqs[0]->upgrade);
        EXPECT_EQ(reqs[0]->body, "hello");
        // Consumed is exactly the request with its body. The four trailing bytes are excluded.
        EXPECT_EQ(consumed, request.size());
        EXPECT_EQ(ctx.error(), HttpParserContext::Error::None);
    }
    // The input the fuzzer reduced it to: bare line ends, a one-byte body after the head.
    const char reduced[] = "GET /\nConnection:Upgrade\nUpgrade:\0\nContent-Length:1\n\r\0\0";
    HttpParserContext ctx(HttpConfig::manager());
    // sizeof reduced - 1 drops only the array's closing NUL and keeps the embedded NULs as data.
    // The input is fed with step 1.
    auto reqs = parse(ctx, std::string(reduced, sizeof reduced - 1), 1);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_TRUE(reqs[0]->upgrade);
    EXPECT_EQ(reqs[0]->body.size(), 1u);
}

TEST(HttpParser, Cookies) {
    struct Case {
        const char* header;
        std::map<std::string, std::string> cookies;
    };
    // "x=1; x=2" shows that a later cookie replaces an earlier one. "k=v=w" shows that a piece
    // with two '=' is dropped without losing its neighbours. A header of only separators and
    // spaces gives no cookies.
    const Case cases[] = {
        {"a=1; b = 2; c", {{"a", "1"}, {"b", "2"}}},
        {"x=1; x=2", {{"x", "2"}}},
        {"k=v=w; ok=1", {{"ok", "1"}}},
        {";;  ; ", {}},
        {"empty=", {}}, // "empty=" splits into one piece only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        HttpParserContext ctx(HttpConfig::manager());
        // Each header value is placed in a minimal GET, so the only thing that varies is the
        // cookie text.
        auto reqs = parse(ctx, std::string("GET / HTTP/1.1\r\nCookie: ") + c.header + "\r\n\r\n");
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0]->cookies, c.cookies);
    }
}

TEST(HttpParser, RangeHeaders) {
    struct Case {
        const char* header;
        bool ok;
        std::vector<ByteRange> ranges;
    };
    // kToEnd fills the end of an open range such as "500-".
    const std::int64_t toEnd = ByteRange::kToEnd;
    // A suffix "-5" is stored as {-5, 0}. "0-" and "0-0" yield no ranges at all. The bounds above
    // 4294967295 come back unchanged. Each rejected case fails for one reason: no '=', a second
    // '=', an empty element between commas, or an empty element after the last comma.
    const Case cases[] = {
        {"bytes=0-99,200-299", true, {{0, 99}, {200, 299}}},
        {"bytes=0-99, 200-299 ,-5", true, {{0, 99}, {200, 299}, {-5, 0}}},
        {"bytes=-100", true, {{-100, 0}}},
        {"bytes=500-", true, {{500, toEnd}}},
        {"bytes=0-", true, {}},
        {"bytes=0-0", true, {}},
        {"bytes=4294967296-4294967300", true, {{4294967296LL, 4294967300LL}}},
        {"bytes 0-99", false, {}},
        {"bytes=0-1=2", false, {}},
        {"bytes=0-9,,20-29", false, {}},
        {"bytes=0-9, ", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        HttpParserContext ctx(HttpConfig::manager());
        auto reqs = parse(ctx, std::string("GET /f HTTP/1.1\r\nRange: ") + c.header + "\r\n\r\n");
        // A bad Range value rejects the whole request with a Syntax error. It is not just ignored.
        if (!c.ok) {
            EXPECT_TRUE(reqs.empty());
            EXPECT_EQ(ctx.error(), HttpParserContext::Error::Syntax);
            continue;
        }
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0]->ranges, c.ranges);
        // A parsed Range header is consumed, so it does not also appear in the header map.
        EXPECT_EQ(reqs[0]->headers.count("range"), 0u);
    }
}

TEST(HttpParser, TooManyRangesFail) {
    std::string header = "bytes=1-1";
    // One range plus forty more makes 41 ranges. Any error kind counts as a pass, since only "not
    // None" is checked.
    for (int i = 0; i < 40; ++i) {
        header += ",1-1";
    }
    HttpParserContext ctx(HttpConfig::manager());
    auto reqs = parse(ctx, "GET /f HTTP/1.1\r\nRange: " + header + "\r\n\r\n");
    EXPECT_TRUE(reqs.empty());
    EXPECT_NE(ctx.error(), HttpParserContext::Error::None);
}

TEST(HttpParser, SdkBuildKeepsRangeAsPlainHeader) {
    // With the sdk configuration, Range is not parsed. Even a value that would be a syntax error
    // under manager is kept as a plain header.
    HttpParserContext ctx(HttpConfig::sdk());
    auto reqs = parse(ctx, "GET /f HTTP/1.1\r\nRange: no equals sign\r\n\r\n");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_TRUE(reqs[0]->ranges.empty());
    EXPECT_EQ(reqs[0]->headers.at("range"), "no equals sign");
}

TEST(HttpParser, MultipartContentTypeNeedsABoundary) {
    struct Case {
        const char* contentType;
        bool ok;
        const char* boundary;
    };
    // A multipart type needs a non-empty boundary parameter, and charset does not count. The type
    // name matches in any letter case, with or without a space after ';'. A quoted boundary loses
    // its quotes. A boundary parameter on a non-multipart type is not checked.
    const Case cases[] = {
        {"multipart/form-data", false, ""},
        {"multipart/form-data; charset=utf-8", false, ""},
        {"multipart/form-data; boundary=", false, ""},
        {"multipart/form-data; boundary=xyz", true, "xyz"},
        {"Multipart/Form-Data;boundary=\"q z\"", true, "q z"},
        {"text/plain; boundary=", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType);
        HttpParserContext ctx(HttpConfig::manager());
        auto reqs = parse(ctx, std::string("POST /u HTTP/1.1\r\nContent-Type: ") + c.contentType +
                                   "\r\nContent-Length: 0\r\n\r\n");
        if (!c.ok) {
            EXPECT_TRUE(reqs.empty());
            EXPECT_EQ(ctx.error(), HttpParserContext::Error::Syntax);
            continue;
        }
        ASSERT_EQ(reqs.size(), 1u);
        // A null boundary marks the case where no multipart part may be created.
        if (c.boundary) {
            ASSERT_TRUE(reqs[0]->multipart);
            EXPECT_EQ(reqs[0]->multipart->boundary(), c.boundary);
        } else {
            EXPECT_FALSE(reqs[0]->multipart);
        }
    }
}

// Each test gets a context whose limits are tightened to a 256-byte head and a 64-byte body. Every
// log message the context writes is recorded.
class HttpParserBounds : public ::testing::Test {
protected:
    HttpParserBounds() {
        // The shared manager configuration is copied, so the tightened limits do not reach other
        // tests.
        auto config = std::make_shared<HttpConfig>(*HttpConfig::manager());
        config->limits.maxHeadBytes = 256;
        config->limits.maxBodyBytes = 64;
        // The lambda captures this. Members are destroyed in reverse order, so ctx is destroyed
        // before logs, and no log call can outlive the vector.
        config->log = [this](kohttp::LogLevel, const char*, int, const std::string& msg) {
            logs.push_back(msg);
        };
        ctx = std::make_unique<HttpParserContext>(config);
    }
    std::vector<std::string> logs;
    std::unique_ptr<HttpParserContext> ctx;
};

TEST_F(HttpParserBounds, HeadOverBoundIsTooLarge) {
    // A 300-byte path alone exceeds the 256-byte head limit. Feeding in pieces of 10 means the
    // bound has to hold across reads. Exactly one log line is expected.
    std::string bytes = "GET /" + std::string(300, 'a') + " HTTP/1.1\r\n\r\n";
    auto reqs = parse(*ctx, bytes, 10);
    EXPECT_TRUE(reqs.empty());
    EXPECT_EQ(ctx->error(), HttpParserContext::Error::TooLarge);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("head over 256 bytes"), std::string::npos);
}

TEST_F(HttpParserBounds, DeclaredBodyOverBoundIsRefusedBeforeItArrives) {
    // Content-Length 65 is one byte over the limit. It is refused from the head alone, with no
    // body bytes sent.
    auto reqs = parse(*ctx, "POST / HTTP/1.1\r\nContent-Length: 65\r\n\r\n");
    EXPECT_TRUE(reqs.empty());
    EXPECT_EQ(ctx->error(), HttpParserContext::Error::TooLarge);
}

TEST_F(HttpParserBounds, ChunkedBodyOverBoundIsTooLarge) {
    std::string bytes = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 10; ++i) {
        // Each chunk of size hex a carries 10 bytes, so ten chunks make 100 bytes against the 64
        // allowed. There is no terminating zero chunk, so the error must come while the body is
        // still open.
        bytes += "a\r\n0123456789\r\n";
    }
    auto reqs = parse(*ctx, bytes);
    EXPECT_TRUE(reqs.empty());
    EXPECT_EQ(ctx->error(), HttpParserContext::Error::TooLarge);
}

TEST_F(HttpParserBounds, BodyAtTheBoundIsAccepted) {
    // A body of exactly 64 bytes is allowed and produces no log message.
    auto reqs = parse(*ctx, "POST / HTTP/1.1\r\nContent-Length: 64\r\n\r\n" + std::string(64, 'b'));
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0]->body.size(), 64u);
    EXPECT_TRUE(logs.empty());
}

TEST(HttpParser, PayloadTooLargeAnswer) {
    // Content-Length 44 is the byte count of the JSON body that follows.
    EXPECT_EQ(kohttp::payloadTooLargeResponse(),
              "HTTP/1.1 413 Payload Too Large\r\n"
              "connection: close\r\n"
              "content-type: application/json\r\n"
              "Content-Length: 44\r\n\r\n"
              "{\"code\": 413,\"message\": \"Payload Too Large\"}");
}

// Random bytes and mutated valid requests fed in random pieces: the context
// must never crash, over-read, claim more than it was given or report an
// error and then deliver more requests.
TEST(HttpParserFuzz, RandomInputIsHandledSafely) {
    // A fixed seed makes every round repeat exactly when a failure is rerun.
    std::mt19937 rng(42);
    // The seed request exercises escapes, cookies, a Range list, a multipart boundary and a second
    // pipelined request, so mutations reach each of those paths.
    const std::string valid =
        "POST /a%20b?x=1 HTTP/1.1\r\nHost: h\r\nCookie: a=1; b=2\r\nRange: bytes=1-2,-3\r\n"
        "Content-Type: multipart/form-data; boundary=zz\r\nContent-Length: 60\r\n\r\n"
        "--zz\r\nContent-Disposition: form-data; name=k\r\n\r\nv\r\n--zz--\r\n"
        "GET / HTTP/1.1\r\n\r\n";
    const std::string alphabet = "\r\n:;=-,% zGET/HTTP1.\x00\xff";
    for (int round = 0; round < 3000; ++round) {
        std::string input;
        if (round % 3 == 0) {
            // Random inputs are between 1 and 200 bytes long.
            input.resize(1 + rng() % 200);
            for (char& c : input) {
                c = static_cast<char>(rng());
            }
        } else {
            input = kohttp_test::mutate(rng, valid, alphabet, 5);
        }
        // Odd rounds use manager and even rounds use sdk. Since 2 and 3 share no factor, both
        // configurations see both pure random and mutated input.
        auto config = round % 2 ? HttpConfig::manager() : HttpConfig::sdk();
        HttpParserContext ctx(config);
        ASSERT_TRUE(kohttp_test::feedRandomly(
            rng, input, 64, [&](const char* d, std::size_t n) { return ctx.feed(d, n); }));
        // Drains every finished request before checking the error state.
        while (ctx.takeCompleted()) {
        }
        // Once an error is set, a valid request must be refused and nothing else may be delivered.
        if (ctx.error() != HttpParserContext::Error::None) {
            EXPECT_EQ(ctx.feed("GET / HTTP/1.1\r\n\r\n", 18), 0u);
            EXPECT_EQ(ctx.takeCompleted(), nullptr);
        }
    }
}

} // namespace

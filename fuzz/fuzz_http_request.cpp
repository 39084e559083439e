// The HTTP request parser of both builds (request line and headers through http_parser,
// cookies, ranges, content types, multipart bodies, URL decoding), the URL split of every
// request and the range rule against content of a chosen size. The first two bytes
// choose the build, the size of the pieces the bytes arrive in and the content size.
#include "fuzz_check.h"
#include "http_fuzz.h"

#include <kohttp/http_type.h>

#include <algorithm>
#include <vector>

namespace {

using kohttp::HttpParserContext;
using kohttp::HttpRequestPtr;

// Holds the outcome of one parse run: each completed request in order, the total number of bytes
// the parser accepted, and the error state it ended in.
struct Parsed {
    std::vector<HttpRequestPtr> requests;
    std::size_t consumed = 0;
    HttpParserContext::Error error = HttpParserContext::Error::None;
};

// Feeds the bytes in chunks of at most piece bytes. A piece larger than the input, as the
// whole-input run passes, gives a single feed call. Feeding stops at the first chunk the parser
// does not take in full, because the remaining bytes follow the point it rejected.
Parsed parse(const kohttp::HttpConfigPtr& config, std::string_view bytes, std::size_t piece) {
    Parsed out;
    HttpParserContext ctx(config);
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t len = std::min(piece, bytes.size() - at);
        const std::size_t used = ctx.feed(bytes.data() + at, len);
        FUZZ_CHECK(used <= len);
        out.consumed += used;
        // Completed requests are drained after every feed, so a chunk that ends several pipelined
        // requests yields all of them, in order.
        while (auto r = ctx.takeCompleted())
            out.requests.push_back(r);
        if (used < len)
            break;
        at += len;
    }
    out.error = ctx.error();
    // Once the stream has ended in an error, even a well-formed 18-byte request must be refused
    // with zero bytes taken.
    if (out.error != HttpParserContext::Error::None) {
        // A broken stream stays broken.
        FUZZ_CHECK(ctx.feed("GET / HTTP/1.1\r\n\r\n", 18) == 0);
    }
    return out;
}

// Compares every field the parser fills in. Multipart parts are walked in map order, which lines
// up once the sizes agree. File parts are compared by data, md5, filename and flag, but their
// files are not read.
bool sameRequest(const kohttp::HttpRequest& a, const kohttp::HttpRequest& b) {
    if (a.url != b.url || a.method != b.method || a.host != b.host || a.headers != b.headers ||
        a.cookies != b.cookies || a.body != b.body || a.ranges != b.ranges ||
        a.keepAlive != b.keepAlive || bool(a.multipart) != bool(b.multipart))
        return false;
    if (!a.multipart)
        return true;
    const auto& pa = a.multipart->parts();
    const auto& pb = b.multipart->parts();
    if (pa.size() != pb.size())
        return false;
    for (auto i = pa.begin(), j = pb.begin(); i != pa.end(); ++i, ++j) {
        if (i->first != j->first || i->second.data != j->second.data ||
            i->second.md5 != j->second.md5 || i->second.filename != j->second.filename ||
            i->second.isFile != j->second.isFile)
            return false;
    }
    return true;
}

// The split path never ends in a slash, and each segment is non-empty and contains no slash.
// Either every range applies, giving 206 and one slice per range inside the content, or the answer
// is 416 with no slices.
void checkRequest(const kohttp::HttpRequest& request, std::int64_t contentSize) {
    const kohttp::SplitUrl split = kohttp::splitUrl(request.url);
    FUZZ_CHECK(split.path.empty() || split.path.back() != '/');
    for (const auto& segment : split.segments)
        FUZZ_CHECK(!segment.empty() && segment.find('/') == std::string::npos);
    kohttp::HttpResponse response;
    std::vector<kohttp::ByteSlice> slices;
    if (kohttp::applyRanges(response, request.ranges, contentSize, &slices)) {
        FUZZ_CHECK(response.status() == 206);
        FUZZ_CHECK(slices.size() == request.ranges.size());
        for (const auto& s : slices)
            FUZZ_CHECK(s.offset >= 0 && s.length > 0 && s.offset + s.length <= contentSize);
    } else {
        FUZZ_CHECK(response.status() == 416 && slices.empty());
    }
    for (const auto& part : request.multipart ? request.multipart->parts()
                                              : std::map<std::string, kohttp::MultipartPart>{}) {
        // A file part keeps its bytes in the file, not in data, and carries an MD5 written as 32
        // characters.
        if (part.second.isFile) {
            FUZZ_CHECK(part.second.md5.size() == 32);
            FUZZ_CHECK(part.second.file && part.second.data.empty());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Choices choices(data, size);
    const uint8_t how = choices.byte();
    // The content size is a multiple of 16 from 0 to 4080; for example, a byte of 3 gives 48.
    const std::int64_t contentSize = choices.byte() * 16;
    const std::string_view bytes = choices.rest();
    const auto config = fuzz::httpConfig((how & 0x80) != 0);

    const Parsed whole = parse(config, bytes, bytes.size() + 1);
    FUZZ_CHECK(whole.consumed <= bytes.size());
    for (const auto& r : whole.requests)
        checkRequest(*r, contentSize);

    // However the bytes are cut into reads, the same requests come out.
    const std::size_t piece = 1 + (how & 0x1F);
    // The low five bits give pieces of 1 to 32 bytes; for example, how 0x85 gives 6-byte pieces
    // and the build chosen by bit 0x80.
    const Parsed cut = parse(config, bytes, piece);
    // The two runs are compared only when both end cleanly, since an error can stop each run at a
    // different request.
    if (whole.error == HttpParserContext::Error::None &&
        cut.error == HttpParserContext::Error::None) {
        FUZZ_CHECK(cut.requests.size() == whole.requests.size());
        for (std::size_t i = 0; i < whole.requests.size(); ++i)
            FUZZ_CHECK(sameRequest(*whole.requests[i], *cut.requests[i]));
    }
    return 0;
}

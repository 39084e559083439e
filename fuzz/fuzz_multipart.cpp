// multipart/form-data bodies: the byte-by-byte parser with part headers, text parts and
// file parts streamed to temporary files with their MD5, under the bounds on parts and
// bytes. The input is the boundary up to the first line feed, then the body; the bit
// 0x80 of the first byte picks the SDK's build, the rest the size of the pieces.
#include "fuzz_check.h"
#include "http_fuzz.h"

#include <kohttp/multipart.h>

#include <algorithm>

namespace {

struct Result {
    bool failed = false;
    bool finished = false;
    std::size_t consumed = 0;
    std::map<std::string, kohttp::MultipartPart> parts;
};

Result run(const std::string& boundary, const kohttp::HttpConfigPtr& config, std::string_view body,
           std::size_t piece) {
    kohttp::HttpMultipart multipart(boundary, config);
    Result out;
    for (std::size_t at = 0; at < body.size(); at += piece) {
        const std::size_t len = std::min(piece, body.size() - at);
        const std::size_t used = multipart.execute(body.data() + at, len);
        FUZZ_CHECK(used <= len);
        out.consumed += used;
        if (used < len) {
            out.failed = true;
            break;
        }
    }
    out.finished = multipart.finished();
    out.parts = multipart.parts();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Choices choices(data, size);
    const uint8_t how = choices.byte();
    std::string_view rest = choices.rest();
    const std::size_t eol = rest.find('\n');
    if (eol == std::string_view::npos || eol == 0)
        return 0;
    std::string boundary(
        rest.substr(0, std::min<std::size_t>(eol, kohttp::HttpMultipart::kMaxBoundary)));
    const std::string_view body = rest.substr(eol + 1);
    const auto config = fuzz::httpConfig((how & 0x80) != 0);

    const Result whole = run(boundary, config, body, body.size() + 1);
    for (const auto& [name, part] : whole.parts) {
        FUZZ_CHECK(part.name == name);
        if (part.isFile) {
            FUZZ_CHECK(part.md5.size() == 32 && part.file);
            FUZZ_CHECK(part.file->size() <= config->limits.maxUploadBytes);
        }
    }
    FUZZ_CHECK(whole.parts.size() <= config->limits.maxParts);

    // Fed in pieces the parser finds the same parts.
    const Result cut = run(boundary, config, body, 1 + (how & 0x3F));
    FUZZ_CHECK(cut.failed == whole.failed && cut.finished == whole.finished);
    if (!whole.failed) {
        FUZZ_CHECK(cut.parts.size() == whole.parts.size());
        for (auto i = whole.parts.begin(), j = cut.parts.begin(); i != whole.parts.end();
             ++i, ++j) {
            FUZZ_CHECK(i->first == j->first && i->second.data == j->second.data);
            FUZZ_CHECK(i->second.md5 == j->second.md5 && i->second.isFile == j->second.isFile);
            if (i->second.isFile)
                FUZZ_CHECK(i->second.file->readAll() == j->second.file->readAll());
        }
    }
    return 0;
}

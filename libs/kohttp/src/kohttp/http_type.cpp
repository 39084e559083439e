/*
 * Builds HTTP responses and runs request parsing on top of http_parser. HttpParserContext::feed
 * hands bytes to the parser, whose callbacks reach the private Impl through parser.data; they
 * gather the url and header fragments, apply the head and body limits, and queue each finished
 * request for takeCompleted. A callback that returns nonzero stops the parser, and feed turns that
 * into a lasting error, TooLarge when a limit was hit and Syntax otherwise. HttpEvent sends its
 * response only when its last owner lets go, either through a finish hook or through sendResponse.
 */
#include <kohttp/http_type.h>

#include "log.h"
#include "text_util.h"

#include <http_parser.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace kohttp {

// ---- HttpResponse ----

void HttpResponse::setStatus(int status, std::string reason) {
    status_ = status;
    reason_ = std::move(reason);
}

void HttpResponse::setHeader(std::string_view name, std::string_view value) {
    // Names are stored lowercased, so setting "Content-Type" and then "content-type" keeps one
    // entry, and header() finds it whatever the case.
    headers_[detail::toLower(name)] = std::string(value);
}

std::string HttpResponse::header(std::string_view name) const {
    auto it = headers_.find(detail::toLower(name));
    return it == headers_.end() ? std::string() : it->second;
}

void HttpResponse::setBody(std::string body) {
    // A body and a file exclude each other: setting one clears the other, along with any ranges
    // the file had.
    body_ = std::move(body);
    filePath_.clear();
    ranges_.clear();
}

void HttpResponse::setFile(std::string path, std::vector<ByteRange> ranges) {
    body_.clear();
    filePath_ = std::move(path);
    ranges_ = std::move(ranges);
}

// ---- HttpEvent ----

HttpEvent::HttpEvent(HttpConfigPtr config, HttpRequestPtr request, std::shared_ptr<void> session,
                     WriteFn write)
    : config_(std::move(config)), request_(std::move(request)), session_(std::move(session)),
      write_(std::move(write)), split_(splitUrl(request_->url)) {
    // Query parameters are added to the request's params through emplace, after anything the
    // request already holds.
    for (const auto& [key, value] : split_.query) {
        request_->params.emplace(key, value);
    }
}

std::shared_ptr<HttpEvent> HttpEvent::create(HttpConfigPtr config, HttpRequestPtr request,
                                             std::shared_ptr<void> session, WriteFn write) {
    return std::shared_ptr<HttpEvent>(
        new HttpEvent(std::move(config), std::move(request), std::move(session), std::move(write)));
}

HttpEvent::~HttpEvent() {
    // Runs from whichever holder lets go last; nothing may escape a destructor.
    try {
        if (finish_) {
            finish_(*this);
        } else if (write_) {
            // For a HEAD request the flag is passed on to sendResponse. The finish hook, when set,
            // replaces this default send entirely.
            sendResponse(*config_, response_, request_->method == kMethodHead, write_);
        }
        if (afterSend_) {
            afterSend_();
        }
    } catch (const std::exception& e) {
        KOHTTP_LOG(*config_, LogLevel::Error, std::string("sending response failed: ") + e.what());
    } catch (...) {
        KOHTTP_LOG(*config_, LogLevel::Error, "sending response failed");
    }
}

// ---- HttpParserContext ----

namespace {

// strtol-style decimal: leading blanks and a sign allowed, junk reads as 0,
// overflow saturates (and is then beyond any satisfiable range).
std::int64_t parseDecimal(std::string_view text) {
    // strtoll needs a NUL-terminated string, which a string_view does not promise, so the text is
    // copied first.
    std::string copy(text);
    errno = 0;
    long long v = std::strtoll(copy.c_str(), nullptr, 10);
    return static_cast<std::int64_t>(v);
}

bool parseRangeHeader(std::string_view value, std::size_t maxRanges,
                      std::vector<ByteRange>* ranges) {
    auto pieces = detail::split(value, ',');
    if (pieces.empty()) {
        return false;
    }
    // The first piece carries the unit, as in "bytes=100-199", and must split on '=' into exactly
    // two parts. Only the part after '=' is kept, and the unit itself is not checked.
    auto first = detail::split(pieces[0], '=');
    if (first.size() != 2) {
        return false;
    }
    pieces[0] = first[1];
    for (std::string_view piece : pieces) {
        std::string_view rangeText = detail::trim(piece);
        if (rangeText.empty()) {
            return false;
        }
        auto parts = detail::split(rangeText, '-');
        ByteRange range;
        if (parts[0].empty()) {
            // A suffix range "-500" becomes start -500 with end 0. So "bytes=100-199,-500" yields
            // {100,199} and {-500,0}, while "-0" gives start 0, end 0 and is skipped below.
            range.start = parts.size() > 1 ? -parseDecimal(parts[1]) : 0;
            range.end = 0;
        } else {
            range.start = parseDecimal(parts[0]);
            range.end = parts.size() > 1 ? parseDecimal(parts[1]) : ByteRange::kToEnd;
        }
        // "0-" and "0-0" ask for nothing the whole file does not give.
        if (range.start == 0 && (range.end == 0 || range.end == ByteRange::kToEnd)) {
            continue;
        }
        // Ranges accepted before the refusal stay in the vector; the false return then stops the
        // parse.
        if (ranges->size() == maxRanges) {
            return false;
        }
        ranges->push_back(range);
    }
    return true;
}

} // namespace

struct HttpParserContext::Impl {
    explicit Impl(HttpConfigPtr cfg) : config(std::move(cfg)) {
        http_parser_init(&parser, HTTP_REQUEST);
        // The callbacks are static functions, so self() finds this Impl again through the data
        // pointer. That pointer stays valid because Impl lives behind impl_ and does not move.
        parser.data = this;
        http_parser_settings_init(&settings);
        settings.on_message_begin = &Impl::onMessageBegin;
        settings.on_url = &Impl::onUrl;
        settings.on_header_field = &Impl::onHeaderField;
        settings.on_header_value = &Impl::onHeaderValue;
        settings.on_headers_complete = &Impl::onHeadersComplete;
        settings.on_body = &Impl::onBody;
        settings.on_message_complete = &Impl::onMessageComplete;
        request = std::make_shared<HttpRequest>();
    }

    static Impl& self(http_parser* p) { return *static_cast<Impl*>(p->data); }

    bool overLimit(const std::string& what) {
        tooLarge = true;
        KOHTTP_LOG(*config, LogLevel::Warn, "request refused: " + what);
        return false;
    }

    bool countHead(std::size_t len) {
        headBytes += len;
        // headBytes counts url, field and value bytes together and restarts with each message.
        // Setting tooLarge is what lets feed report TooLarge rather than Syntax.
        if (headBytes > config->limits.maxHeadBytes) {
            return overLimit("head over " + std::to_string(config->limits.maxHeadBytes) + " bytes");
        }
        return true;
    }

    static int onMessageBegin(http_parser* p) {
        Impl& s = self(p);
        s.headBytes = 0;
        s.rawUrl.clear();
        s.field.clear();
        s.value.clear();
        s.inValue = false;
        return 0;
    }

    // Fragments of one token may arrive in several calls when the bytes come
    // in pieces, so names, values and the url are gathered before use.
    static int onUrl(http_parser* p, const char* at, std::size_t len) {
        Impl& s = self(p);
        if (!s.countHead(len)) {
            return 1;
        }
        s.rawUrl.append(at, len);
        return 0;
    }

    static int onHeaderField(http_parser* p, const char* at, std::size_t len) {
        Impl& s = self(p);
        if (!s.countHead(len)) {
            return 1;
        }
        // A field callback that comes after value bytes starts a new header, so the previous name
        // and value are complete and are handled first.
        if (s.inValue && !s.finishHeader()) {
            return 1;
        }
        s.field.append(at, len);
        return 0;
    }

    static int onHeaderValue(http_parser* p, const char* at, std::size_t len) {
        Impl& s = self(p);
        if (!s.countHead(len)) {
            return 1;
        }
        s.inValue = true;
        s.value.append(at, len);
        return 0;
    }

    static int onHeadersComplete(http_parser* p) {
        Impl& s = self(p);
        if (s.inValue && !s.finishHeader()) {
            // In http_parser, returning 1 from on_headers_complete means the message has no body,
            // not an error. -1 is what makes the parser stop with an error.
            return -1;
        }
        HttpRequest& req = *s.request;
        req.url = urlDecode(s.rawUrl);
        req.method = static_cast<int>(p->method);
        req.keepAlive = http_should_keep_alive(p) != 0;
        req.upgrade = p->upgrade != 0;
        const HttpLimits& limits = s.config->limits;
        // A multipart request may carry maxUploadBytes on top of maxBodyBytes. With both at 4096,
        // a declared length of 8192 passes and 8193 is refused. ULLONG_MAX is http_parser's value
        // for a request without Content-Length, so such a body is checked chunk by chunk in
        // onBody.
        std::uint64_t bound =
            s.multipart ? static_cast<std::uint64_t>(limits.maxUploadBytes) + limits.maxBodyBytes
                        : limits.maxBodyBytes;
        if (p->content_length != ULLONG_MAX && p->content_length > bound) {
            s.overLimit("body of " + std::to_string(p->content_length) + " bytes");
            return -1;
        }
        auto expect = req.headers.find("expect");
        // Header names are stored lowercased, so "expect" matches whatever case the client sent.
        // The flag is handed out once through takeContinue.
        s.continuePending = expect != req.headers.end() &&
                            detail::equalsNoCase(detail::trim(expect->second), "100-continue");
        return 0;
    }

    static int onBody(http_parser* p, const char* at, std::size_t len) {
        Impl& s = self(p);
        if (s.multipart) {
            std::size_t used = s.multipart->execute(at, len);
            if (used < len) {
                // The multipart reader stops early either on its own limit or on malformed input.
                // Its overLimit decides which error feed will report.
                s.tooLarge = s.multipart->overLimit();
                return 1;
            }
            return 0;
        }
        // This running total also bounds bodies that declared no length, such as chunked ones.
        if (s.request->body.size() + len > s.config->limits.maxBodyBytes) {
            s.overLimit("body over " + std::to_string(s.config->limits.maxBodyBytes) + " bytes");
            return 1;
        }
        s.request->body.append(at, len);
        return 0;
    }

    static int onMessageComplete(http_parser* p) {
        Impl& s = self(p);
        // The bytes after an upgrade request belong to the new protocol. The parser
        // marks the upgrade when the head ends, but a body declared by the request is
        // still read first, whatever reads its bytes come in.
        s.upgraded = p->upgrade != 0;
        // The multipart reader goes with the request, and a new request is made at once, so
        // pipelined messages in the same feed each get their own record.
        s.request->multipart = std::move(s.multipart);
        s.multipart.reset();
        s.completed.push_back(std::move(s.request));
        s.request = std::make_shared<HttpRequest>();
        return 0;
    }

    bool finishHeader() {
        std::string name = detail::toLower(field);
        // The name is lowercased before dispatch, so every comparison below and every key of
        // req.headers is in lowercase.
        bool ok = handleHeader(name, value);
        field.clear();
        value.clear();
        inValue = false;
        return ok;
    }

    bool handleHeader(const std::string& name, const std::string& val) {
        HttpRequest& req = *request;
        if (name == "cookie") {
            for (std::string_view piece : detail::split(val, ';')) {
                auto kv = detail::split(piece, '=');
                // Only pieces with exactly one '=' become cookies, so "a=b=c" and "flag" are
                // dropped.
                if (kv.size() == 2) {
                    req.cookies[std::string(detail::trim(kv[0]))] = detail::trim(kv[1]);
                }
            }
            return true;
        }
        if (name == "content-type") {
            auto pieces = detail::split(val, ';');
            if (pieces.empty() ||
                !detail::equalsNoCase(detail::trim(pieces[0]), "multipart/form-data")) {
                // A content-type that is not multipart is accepted but is stored neither in
                // req.headers nor anywhere else.
                return true;
            }
            constexpr std::string_view key = "boundary=";
            for (std::size_t k = 1; k < pieces.size(); ++k) {
                std::string_view param = detail::trim(pieces[k]);
                if (param.substr(0, key.size()) != key) {
                    continue;
                }
                std::string_view boundary = param.substr(key.size());
                // The boundary may be sent as a quoted string.
                if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') {
                    boundary = boundary.substr(1, boundary.size() - 2);
                }
                if (boundary.empty()) {
                    return false;
                }
                multipart = std::make_shared<HttpMultipart>(std::string(boundary), config);
                return true;
            }
            // A multipart content-type without a boundary parameter fails the whole request as a
            // syntax error.
            return false;
        }
        // When parseRange is off, a Range header is not parsed and falls through into req.headers
        // like any other header.
        if (name == "range" && config->parseRange) {
            return parseRangeHeader(val, config->limits.maxRanges, &req.ranges);
        }
        if (name == "host") {
            req.host = val;
            return true;
        }
        // Host is kept only in req.host. For other names, a repeated header overwrites the earlier
        // value, so the last one wins.
        req.headers[name] = val;
        return true;
    }

    HttpConfigPtr config;
    http_parser parser{};
    http_parser_settings settings{};
    HttpRequestPtr request;
    std::string rawUrl;
    std::string field;
    std::string value;
    bool inValue = false;
    std::size_t headBytes = 0;
    bool tooLarge = false;
    bool continuePending = false;
    // Per-message state lives here: rawUrl, field and value gather fragments, and inValue tells
    // whether the last fragment was a value.
    bool upgraded = false; // an upgrade request was completed: nothing more is HTTP
    std::shared_ptr<HttpMultipart> multipart;
    std::deque<HttpRequestPtr> completed;
    Error error = Error::None;
};

HttpParserContext::HttpParserContext(HttpConfigPtr config)
    : impl_(std::make_unique<Impl>(std::move(config))) {}

HttpParserContext::~HttpParserContext() = default;

std::size_t HttpParserContext::feed(const char* data, std::size_t len) {
    // After an error or a completed upgrade, nothing more is parsed and 0 is returned. After an
    // upgrade, the bytes past the returned count belong to the new protocol.
    if (len == 0 || impl_->error != Error::None || impl_->upgraded) {
        return 0;
    }
    std::size_t used = http_parser_execute(&impl_->parser, &impl_->settings, data, len);
    enum http_errno err = HTTP_PARSER_ERRNO(&impl_->parser);
    if (err != HPE_OK) {
        // HPE_HEADER_OVERFLOW is http_parser's own header size limit, so it is reported as
        // TooLarge like the configured limits. The error is kept, so every later feed returns 0.
        bool large = impl_->tooLarge || err == HPE_HEADER_OVERFLOW;
        impl_->error = large ? Error::TooLarge : Error::Syntax;
    }
    return used;
}

HttpRequestPtr HttpParserContext::takeCompleted() {
    // Requests come out in the order they completed; an empty queue gives nullptr.
    if (impl_->completed.empty()) {
        return nullptr;
    }
    HttpRequestPtr req = std::move(impl_->completed.front());
    impl_->completed.pop_front();
    return req;
}

bool HttpParserContext::takeContinue() {
    bool pending = impl_->continuePending;
    impl_->continuePending = false;
    return pending;
}

std::size_t HttpParserContext::pendingCount() const {
    return impl_->completed.size();
}

HttpParserContext::Error HttpParserContext::error() const {
    return impl_->error;
}

const HttpConfigPtr& HttpParserContext::config() const {
    return impl_->config;
}

} // namespace kohttp

#pragma once

#include <string>

namespace sim {

// A terminal fetching a file over HTTP/1.1 (a container runner's payload): one
// blocking request per connection, from the terminal's own address.
struct HttpReply {
    int status = 0;
    std::string contentRange; // the Content-Range header, when sent
    std::string body;
};

// Whether ip is an address of this machine (one a socket can bind). The simulator only
// ever connects to such addresses: whatever it is told, nothing leaves for a real network.
bool isLocalAddress(const std::string& ip);

// GET url ("http://IPV4:PORT/path"), with "Range: bytes=<range>" when range is not
// empty. False with the reason when no complete answer came within timeoutMs.
bool httpGet(const std::string& url, const std::string& bindAddress, const std::string& range,
             int timeoutMs, HttpReply* reply, std::string* error);

// The whole file: in one request, or byRange in pieces of pieceBytes (the size learnt
// from a first two-byte range). requests counts what was sent.
bool fetchFile(const std::string& url, const std::string& bindAddress, bool byRange,
               size_t pieceBytes, int timeoutMs, std::string* data, int* requests,
               std::string* error);

} // namespace sim

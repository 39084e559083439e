// Helpers of the HTTP targets: the two builds of the message layer with their log lines
// dropped, and feeding a parser in pieces.
#pragma once

#include <kohttp/http_config.h>

#include <memory>

namespace fuzz {

// The manager's (ranges, file responses, named temporary files) or the SDK's build,
// chosen by one bit of the input, with small bounds so a few kilobytes reach them.
inline kohttp::HttpConfigPtr httpConfig(bool sdk) {
    auto config = std::make_shared<kohttp::HttpConfig>(sdk ? *kohttp::HttpConfig::sdk()
                                                           : *kohttp::HttpConfig::manager());
    config->limits.maxHeadBytes = 2048;
    config->limits.maxBodyBytes = 4096;
    config->limits.maxUploadBytes = 4096;
    config->limits.maxParts = 8;
    config->limits.maxPartHeadBytes = 512;
    config->limits.maxRanges = 8;
    config->limits.maxWsMessageBytes = 4096;
    config->limits.maxReceiveBuffer = 16384;
    config->limits.maxPendingOutput = 65536;
    config->log = [](kohttp::LogLevel, const char*, int, const std::string&) {};
    return config;
}

} // namespace fuzz

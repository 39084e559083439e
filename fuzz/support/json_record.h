// The check every JSON record target makes: decode the text into a record, encode the
// record, and decode and encode that again. Whatever the text, decoding either succeeds
// or fails with an error text, and what a record encodes to reads back to the same
// record, compact and pretty alike.
#pragma once

#include "fuzz_check.h"

#include "vo/json.h"

#include <string>
#include <string_view>

namespace fuzz {

template <typename Record> void decodeAndRoundTrip(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Record record;
    std::string error;
    if (!vo::fromJson(error, record, text))
        FUZZ_CHECK(!error.empty());
    // Fields decoded before a failure keep their values: the record is still sound.
    const std::string compact = vo::toJson(record, false);
    FUZZ_CHECK(!compact.empty());
    Record again;
    std::string againError;
    FUZZ_CHECK(vo::fromJson(againError, again, compact));
    FUZZ_CHECK(vo::toJson(again, false) == compact);
    Record fromPretty;
    std::string prettyError;
    FUZZ_CHECK(vo::fromJson(prettyError, fromPretty, vo::toJson(record, true)));
    FUZZ_CHECK(vo::toJson(fromPretty, false) == compact);
}

} // namespace fuzz

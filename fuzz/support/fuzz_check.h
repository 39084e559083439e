// What every fuzz target shares: a check that aborts with a message (so libFuzzer keeps
// the input as a crash), and a way to read the first bytes of an input as choices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <sanitizer/common_interface_defs.h>

// Fails the run when an invariant of the parser does not hold for this input. The text
// goes to the sanitizer's report stream too, which stays open when scripts/fuzz.sh
// silences the targets' own output (-close_fd_mask).
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            char fuzzCheckText[512];                                                               \
            std::snprintf(fuzzCheckText, sizeof fuzzCheckText, "invariant failed: %s at %s:%d",    \
                          #cond, __FILE__, __LINE__);                                              \
            std::fprintf(stderr, "%s\n", fuzzCheckText);                                           \
            __sanitizer_report_error_summary(fuzzCheckText);                                       \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace fuzz {

// Takes leading bytes off an input as small numbers; an exhausted input gives zeros.
class Choices {
public:
    Choices(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    uint8_t byte() {
        if (size_ == 0)
            return 0;
        --size_;
        return *data_++;
    }
    uint16_t u16() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
    // The rest of the input.
    std::string_view rest() const {
        return std::string_view(reinterpret_cast<const char*>(data_), size_);
    }
    // Up to n bytes off the front.
    std::string_view take(std::size_t n) {
        if (n > size_)
            n = size_;
        std::string_view out(reinterpret_cast<const char*>(data_), n);
        data_ += n;
        size_ -= n;
        return out;
    }
    bool empty() const { return size_ == 0; }

private:
    const uint8_t* data_;
    std::size_t size_;
};

} // namespace fuzz

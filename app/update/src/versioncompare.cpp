/*
 * Compares dot-separated version strings segment by segment and decides from that whether a new
 * version should be installed. compareVersions pulls one segment from each side per loop through
 * takeSegment, compares digit-only pairs by numeric value and all other pairs by their characters,
 * and returns -1, 0 or 1 at the first difference. needsUpdate builds on it.
 */
#include "update/versioncompare.h"

#include <algorithm>

namespace update {

namespace {

bool isNumber(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int sign(int v) {
    return (v > 0) - (v < 0);
}

// Decimal texts of any length: without leading zeros the longer one is larger.
int compareNumbers(std::string_view a, std::string_view b) {
    // An all-zero text such as "000" has no non-zero digit, so the whole text is dropped and it
    // equals "0".
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return sign(a.compare(b));
}

// The next segment of `rest` (up to a dot), or none once it is used up.
bool takeSegment(std::string_view& rest, bool& more, std::string_view* segment) {
    // Text with no dot, even empty text, still yields one segment.
    if (!more)
        return false;
    const size_t dot = rest.find('.');
    *segment = rest.substr(0, dot);
    if (dot == std::string_view::npos) {
        more = false;
        rest = {};
    } else {
        rest.remove_prefix(dot + 1);
    }
    return true;
}

} // namespace

int compareVersions(std::string_view a, std::string_view b) {
    bool moreA = true, moreB = true;
    for (;;) {
        std::string_view sa, sb;
        const bool hasA = takeSegment(a, moreA, &sa);
        const bool hasB = takeSegment(b, moreB, &sb);
        if (!hasA && !hasB)
            return 0;
        if (!hasA)
            sa = isNumber(sb) ? std::string_view("0") : std::string_view();
        if (!hasB)
            sb = isNumber(sa) ? std::string_view("0") : std::string_view();
        const int c = isNumber(sa) && isNumber(sb) ? compareNumbers(sa, sb) : sign(sa.compare(sb));
        if (c != 0)
            return c;
    }
}

bool needsUpdate(std::string_view version, std::string_view newVersion, bool forced) {
    if (newVersion.empty())
        return false;
    // Forced installs any different version, older ones included.
    if (forced)
        return newVersion != version;
    return compareVersions(version, newVersion) < 0;
}

} // namespace update

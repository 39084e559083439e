// Public: how the updater decides that a terminal's app needs the bundle's version.
// Pure functions over the version texts terminals report.
#pragma once

#include <string_view>

namespace update {

// Compares dotted versions segment by segment: numerically where both segments are
// decimal numbers (any length, leading zeros ignored), byte by byte otherwise. A missing
// segment counts as 0 against a number and as empty text against text, so 1.2 equals
// 1.2.0 and 1.9 comes before 1.10. Negative, 0 or positive like strcmp.
int compareVersions(std::string_view a, std::string_view b);

// Whether an app at `version` is to be updated to `newVersion`: never to an empty
// version; when forced, whenever the two differ (so an older bundle is reinstalled);
// otherwise only when newVersion is newer.
bool needsUpdate(std::string_view version, std::string_view newVersion, bool forced);

} // namespace update

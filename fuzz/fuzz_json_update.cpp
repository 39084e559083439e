// The updater's REST records as a terminal's replies decode them (login, update-source
// settings, app list) and the requests a terminal reads, and the version rule applied to
// every app a decoded list names.
#include "json_record.h"
#include "update/updaterecords.h"
#include "update/versioncompare.h"

namespace {

int sign(int v) {
    return (v > 0) - (v < 0);
}

// What the updater relies on when it compares two reported versions.
void checkVersions(const std::string& a, const std::string& b) {
    FUZZ_CHECK(update::compareVersions(a, a) == 0);
    FUZZ_CHECK(sign(update::compareVersions(a, b)) == -sign(update::compareVersions(b, a)));
    const bool newer = update::needsUpdate(a, b, false);
    FUZZ_CHECK(newer == (!b.empty() && update::compareVersions(a, b) < 0));
    FUZZ_CHECK(!update::needsUpdate(a, a, false) && !update::needsUpdate(a, a, true));
    // Forcing only adds updates: whatever is newer is also updated when forced.
    if (newer)
        FUZZ_CHECK(update::needsUpdate(a, b, true));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::decodeAndRoundTrip<LoginRes>(data, size);
    fuzz::decodeAndRoundTrip<KubDaemonConfig>(data, size);
    fuzz::decodeAndRoundTrip<KubDaemonConfig::Value>(data, size);
    fuzz::decodeAndRoundTrip<LoginReq>(data, size);
    fuzz::decodeAndRoundTrip<UpdateAppReq>(data, size);
    fuzz::decodeAndRoundTrip<ListAppsRes>(data, size);

    ListAppsRes apps;
    std::string error;
    if (vo::fromJson(error, apps, std::string_view(reinterpret_cast<const char*>(data), size))) {
        for (const auto& app : apps.value)
            checkVersions(app.version, app.new_version);
        for (std::size_t i = 1; i < apps.value.size(); ++i)
            checkVersions(apps.value[i - 1].version, apps.value[i].version);
    }
    return 0;
}

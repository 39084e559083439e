// The terminal's answer to GET /rest/device_info, as the address-range probe decodes it,
// and the row the probe makes of it.
#include "devicelink/addressprobe.h"
#include "devicelink/ifacedlg.h"
#include "json_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::decodeAndRoundTrip<DeviceInfoResp>(data, size);
    DeviceInfoResp resp;
    std::string error;
    if (vo::fromJson(error, resp, std::string_view(reinterpret_cast<const char*>(data), size))) {
        const DeviceInfo row = AddressProbe::deviceFromReply(resp.value);
        FUZZ_CHECK(row.devId.reported == QString::fromStdString(resp.value.device_id));
        FUZZ_CHECK(row.proto.reported == QStringLiteral("-"));
    }
    return 0;
}

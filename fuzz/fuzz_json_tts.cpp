// The speech request a terminal reads and the answer the manager decodes.
#include "../app/services/include/services/tts.h"
#include "json_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::decodeAndRoundTrip<TextToSpeechRes>(data, size);
    fuzz::decodeAndRoundTrip<TextToSpeechReq>(data, size);
    return 0;
}

// The vo mapping itself: every field kind (integers, flags, text, nested records, record
// lists, optional fields) decoded from any text, through the tests' records.
#include "../tests/json/test_records.h"
#include "json_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::decodeAndRoundTrip<testrec::Everything>(data, size);
    fuzz::decodeAndRoundTrip<testrec::ListReply>(data, size);
    return 0;
}

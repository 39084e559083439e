// The index member of an update bundle: lines split and trimmed, fields split on ",",
// and the entry a seven-field line becomes.
#include "fuzz_check.h"

#include "update/kubbundle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray index(reinterpret_cast<const char*>(data), int(size));
    for (const bundle::IndexLine& line : bundle::splitIndex(index)) {
        FUZZ_CHECK(!line.text.isEmpty() && line.text == line.text.trimmed());
        FUZZ_CHECK(!line.text.contains(QLatin1Char('\n')));
        FUZZ_CHECK(line.fields.join(QLatin1Char(',')) == line.text);
        if (line.fields.size() != 7)
            continue;
        const BundleEntry e = bundle::entryFromFields(line.fields);
        FUZZ_CHECK(e.file == line.fields[5].toUtf8() && e.desc == line.fields[6].toUtf8());
        FUZZ_CHECK(!e.desc.contains(','));
    }
    return 0;
}

// Update bundles as archives: the walk over ustar headers (octal sizes, type flags, the
// magic, sizes that run past the file) of an archive held in memory, and what a load
// then reads of it: the index and every member's container trailer.
#include "fuzz_check.h"

#include "update/kubbundle.h"
#include "update/tarreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray archive(reinterpret_cast<const char*>(data), int(size));
    const tar::Scan scan = tar::scanBytes(archive);
    FUZZ_CHECK(scan.ok == scan.error.isEmpty());
    if (!scan.ok) {
        FUZZ_CHECK(scan.members.isEmpty() || size % tar::kBlockSize == 0);
        return 0;
    }
    FUZZ_CHECK(size % tar::kBlockSize == 0);
    for (auto it = scan.members.cbegin(); it != scan.members.cend(); ++it) {
        const tar::Member& m = it.value();
        FUZZ_CHECK(m.name == it.key() && !m.name.contains('\0'));
        FUZZ_CHECK(m.offset >= tar::kBlockSize && m.offset % tar::kBlockSize == 0);
        FUZZ_CHECK(m.size >= 0 && m.offset + m.size <= qint64(size));
        const QByteArray member = archive.mid(int(m.offset), m.size);
        if (m.name == "index")
            bundle::splitIndex(member);
        if (auto trailer = bundle::readContainerTrailer(member))
            FUZZ_CHECK(quint64(trailer->offset) + trailer->length + bundle::kTrailerSize ==
                       quint64(member.size()));
    }
    return 0;
}

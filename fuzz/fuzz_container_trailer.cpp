// Container members of a bundle: the 16-byte trailer (offsets, length, version) and
// the runners built from a valid one, which are valid containers themselves. The first
// byte is the length of the url the runner gets.
#include "fuzz_check.h"

#include "update/kubbundle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Choices choices(data, size);
    const QByteArray url(choices.byte(), 'u');
    const std::string_view rest = choices.rest();
    const QByteArray member(rest.data(), int(rest.size()));
    const auto trailer = bundle::readContainerTrailer(member);
    if (!trailer)
        return 0;
    FUZZ_CHECK(trailer->version >= bundle::kMinContainerVersion);
    FUZZ_CHECK(trailer->raw == member.right(bundle::kTrailerSize));
    const QByteArray runner = bundle::buildRunner(member, *trailer, url);
    const auto again = bundle::readContainerTrailer(runner);
    FUZZ_CHECK(again && again->offset == trailer->offset && again->length == quint32(url.size()));
    FUZZ_CHECK(runner.mid(int(again->offset), url.size()) == url);
    FUZZ_CHECK(runner.left(int(trailer->offset)) == member.left(int(trailer->offset)));
    return 0;
}

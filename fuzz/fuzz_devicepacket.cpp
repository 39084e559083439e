// The terminal datagram as a scan reply arrives: unmarshal, the record the reply builds,
// and the type filter of the tabs. The input is the whole datagram.
#include "devicelink/devicediscovery.h"
#include "devicelink/devicepacket.h"
#include "fuzz_check.h"

#include <QHostAddress>
#include <QtGlobal>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// What the payload grammar promises about every pair it yields.
void checkPair(const QByteArray& key, const QByteArray& value) {
    FUZZ_CHECK(!key.contains(';') && !key.contains('='));
    FUZZ_CHECK(!value.contains(';'));
    FUZZ_CHECK(key.isEmpty() || (!blank(key.front()) && !blank(key.back())));
    FUZZ_CHECK(value.isEmpty() || (!blank(value.front()) && !blank(value.back())));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000 + DevicePacket::headerSize)
        return 0;
    const int length = static_cast<int>(size);
    DevicePacket packet;
    const int n = packet.unmarshal(reinterpret_cast<const char*>(data), length);
    FUZZ_CHECK(n == 0 || n == length);
    if (n == 0)
        return 0;
    FUZZ_CHECK(packet.payloadLen == length - DevicePacket::headerSize);
    for (const auto& pair : packet.pairs)
        checkPair(pair.first, pair.second);

    // Marshalling what was read and reading it again gives the same pairs, except that
    // a last pair with an empty value ("K=" at the end) yields nothing.
    const QByteArray again = packet.marshal();
    if (again.size() <= 0xFFFF + DevicePacket::headerSize) {
        DevicePacket reread;
        FUZZ_CHECK(reread.unmarshal(again.constData(), again.size()) == again.size());
        auto expected = packet.pairs;
        if (!expected.empty() && std::prev(expected.end())->second.isEmpty())
            expected.erase(std::prev(expected.end()));
        FUZZ_CHECK(reread.pairs == expected);
    }

    const auto& types = deviceTypes();
    const DeviceType& type = types[static_cast<size_t>(packet.code) % types.size()];
    DeviceInfo device;
    fillDeviceInfo(device, packet, QHostAddress(QStringLiteral("10.77.1.2")), type,
                   QStringLiteral("2024-01-01 00:00:00"));
    FUZZ_CHECK(device.devId.reported == QString::fromUtf8(packet.value("DEV_ID")));
    FUZZ_CHECK(!device.address.reported.isEmpty());
    FUZZ_CHECK(!device.pppdModuleRecognition.reported.isEmpty());
    for (int i = 0; i < DeviceInfo::fieldCount; ++i)
        FUZZ_CHECK(!device.field(i)->isModified());
    if (matchesType(device, type) && !type.feature.isEmpty() && type.feature != "any")
        FUZZ_CHECK(device.f.reported.contains(type.feature));
    // The keyword filter over received text (short pieces: the glob match is quadratic).
    wildcardMatch(device.devName.reported.left(64), QString::fromUtf8(packet.value("AN")).left(16));
    return 0;
}

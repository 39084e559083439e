// The 13 device types against a table written here from the documented rows, not read
// from deviceTypes(); and the scan datagrams the real sendScan broadcasts for them,
// caught on UDP port 7669 inside a private network namespace and compared with bytes
// built here by hand.
#include "devicelink/devicediscovery.h"
#include "netns.h"
#include "qtapp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Row {
    const char* feature;
    const char* label;
    const char* serverKey;
    const char* portKey;
};

// The documented table, row by row.
const Row kRows[13] = {
    {"any", "所有终端", "bcast-client/server.ip", "bcast-client/server.port"},
    {"aoip.p", "音箱音柱", "bcast-client/server.ip", "bcast-client/server.port"},
    {"aoip.c", "寻呼话筒", "bcast-client/server.ip", "bcast-client/server.port"},
    {"aoip.c/kb", "按键话筒", "bcast-client/server.ip", "bcast-client/server.port"},
    {"aoip.e", "采播终端", "bcast-client/server.ip", "bcast-client/server.port"},
    {"aoip.t", "TTS终端", "bcast-client/server.ip", "bcast-client/server.port"},
    {"aoip.s", "呼叫终端", "bcast-client/server.ip", "bcast-client/server.port"},
    {"aoip.svr", "广播服务", "", ""},
    {"aoip.f", "报警终端", "bcast-client/server.ip", "bcast-client/server.port"},
    {"aoip.x", "TTS播报", "bcast-client/server.ip", "bcast-client/server.port"},
    {"poc.s", "POC终端1", "smart_poc/poc.server.ip", "smart_poc.poc.server.port"},
    {"poc.i", "POC终端2", "smart_poc/poc.server.ip", "smart_poc.poc.server.port"},
    {"", "未授权", "", ""},
};

// A scan request by hand: magic, code 0, 0x01, 0x00 0x01, the payload length big-endian,
// 68 zero bytes, then the config_key pairs that exist and the feature.
std::string scanBytes(const Row& row) {
    std::string payload;
    if (*row.serverKey)
        payload += std::string("config_key=") + row.serverKey + ";";
    if (*row.portKey)
        payload += std::string("config_key=") + row.portKey + ";";
    payload += std::string("feature=") + row.feature;
    std::string out = {'\x76', '\x69', '\x00', '\x01', '\x00', '\x01'};
    out += char(payload.size() >> 8);
    out += char(payload.size() & 0xFF);
    out += std::string(68, '\0');
    return out + payload;
}

} // namespace

TEST(DeviceTypes, TheThirteenRowsAsDocumented) {
    const auto& types = deviceTypes();
    ASSERT_EQ(types.size(), 13u);
    for (size_t i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(types[i].feature.toStdString(), kRows[i].feature);
        EXPECT_STREQ(types[i].label, kRows[i].label);
        EXPECT_EQ(types[i].serverKey.toStdString(), kRows[i].serverKey);
        EXPECT_EQ(types[i].portKey.toStdString(), kRows[i].portKey);
    }
}

TEST(DeviceTypes, TheByteExampleOfRowZero) {
    // 81 payload bytes: 0x00 0x51 in the length field.
    const std::string bytes = scanBytes(kRows[0]);
    EXPECT_EQ(bytes.size(), 76u + 81u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x76\x69\x00\x01\x00\x01\x00\x51", 8));
}

TEST(DeviceTypes, SendScanBroadcastsTheDocumentedBytesForEveryRow) {
    std::string why;
    if (!netns::enter(&why))
        GTEST_SKIP() << why;
    ensureQtApp();
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(7669);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    DevicesModel model;
    DeviceDiscovery discovery(&model);
    for (int row = 0; row < 13; ++row) {
        SCOPED_TRACE(row);
        discovery.setDeviceTypeIndex(row);
        discovery.sendScan();
        // One copy per interface broadcast address and one to 255.255.255.255; all of them
        // arrived once the sends returned, since they stay inside this namespace.
        std::vector<std::string> received;
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, received.empty() ? 2000 : 100) > 0) {
            char buf[2048];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n < 0)
                break;
            received.emplace_back(buf, size_t(n));
        }
        ASSERT_FALSE(received.empty());
        for (const std::string& datagram : received)
            EXPECT_EQ(datagram, scanBytes(kRows[row]));
    }
    ::close(fd);
}

// A flood of garbage at the manager's scan socket while it scans a simulated fleet,
// inside a private network namespace: junk of every size, datagrams with the right magic
// and lying length fields, from many addresses. Every terminal is still found, nothing
// of the flood becomes a row, and the process's memory stays within the inbox's bound.
#include "devicelink/devicediscovery.h"
#include "netns.h"
#include "proc_self.h"
#include "qtapp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace {

constexpr int kTerminals = 20;

// Sends garbage to port of 10.77.0.1 from 10.77.200.1 upward until stopped.
class Flood {
public:
    explicit Flood(quint16 port) : port_(port) {
        thread_ = std::thread([this] { run(); });
    }
    ~Flood() {
        stop_ = true;
        thread_.join();
    }
    long sent() const { return sent_; }

private:
    void run() {
        std::mt19937 rng(23);
        std::vector<int> fds;
        for (int i = 0; i < 16; ++i) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in from{};
            from.sin_family = AF_INET;
            ::inet_pton(AF_INET, ("10.77.200." + std::to_string(i + 1)).c_str(), &from.sin_addr);
            ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
            fds.push_back(fd);
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port_);
        ::inet_pton(AF_INET, netns::managerAddress, &to.sin_addr);
        std::string bytes;
        while (!stop_) {
            const size_t n = 1 + rng() % 1400;
            bytes.resize(n);
            for (char& c : bytes)
                c = static_cast<char>(rng());
            if (n >= 76 && rng() % 2) {
                // The right magic, a reply code, a length field that lies.
                bytes[0] = 0x76;
                bytes[1] = 0x69;
                bytes[2] = 0x01;
                const size_t lie = (n - 76 + 1 + rng() % 100) & 0xFFFF;
                bytes[6] = static_cast<char>(lie >> 8);
                bytes[7] = static_cast<char>(lie & 0xFF);
            }
            const int fd = fds[rng() % fds.size()];
            if (::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
                         sizeof to) > 0)
                ++sent_;
        }
        for (int fd : fds)
            ::close(fd);
    }

    quint16 port_;
    std::atomic<bool> stop_{false};
    std::atomic<long> sent_{0};
    std::thread thread_;
};

} // namespace

TEST(ScanUnderFlood, EveryTerminalIsFoundAndMemoryStaysBounded) {
    std::string why;
    if (!netns::enter(&why))
        GTEST_SKIP() << why;
    ensureQtApp();
    netns::Child sim;
    ASSERT_TRUE(netns::startSimulator(sim, TERMINAL_SIM_PATH,
                                      "[generate]\n@count = " + std::to_string(kTerminals) +
                                          "\n@first = 10.77.2.1\nF = aoip.p\n",
                                      {"--listen", netns::broadcastAddress}, &why))
        << why;

    DevicesModel model;
    DeviceDiscovery discovery(&model);
    discovery.setCoalesceInterval(0);
    const long rssBefore = procself::statusKiB("VmRSS");
    long rssMost = rssBefore;
    Flood flood(discovery.socket()->localPort());

    // The flood is under way before the first scan and goes on through every one.
    QElapsedTimer guard;
    guard.start();
    while (flood.sent() < 20000 && guard.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        rssMost = std::max(rssMost, procself::statusKiB("VmRSS"));
    }
    // Three scans, as an operator would press "Search" again; each must find the fleet.
    int scans = 0;
    int foundEveryTime = 0;
    for (; scans < 3; ++scans) {
        model.clear();
        discovery.sendScan();
        QElapsedTimer round;
        round.start();
        while (round.elapsed() < 1000 ||
               (model.rowCount() < kTerminals && round.elapsed() < 10000)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            discovery.flushPending();
            rssMost = std::max(rssMost, procself::statusKiB("VmRSS"));
        }
        foundEveryTime += model.rowCount() == kTerminals;
    }
    const long sent = flood.sent();
    EXPECT_EQ(foundEveryTime, scans) << "scans that found the whole fleet";
    EXPECT_EQ(model.rowCount(), kTerminals);
    for (int n = 1; n <= kTerminals; ++n)
        EXPECT_NE(model.find(QStringLiteral("SIM%1").arg(n, 5, 10, QLatin1Char('0'))), nullptr)
            << n;
    EXPECT_GT(sent, 10000) << "the flood hardly ran";
    // The inbox holds at most 32 MiB of datagrams; the rest of the process stays put.
    const long grown = rssMost - rssBefore;
    EXPECT_LT(grown, (DeviceDiscovery::inboxByteLimit >> 10) + 32 * 1024) << grown << " KiB";
    std::printf("flood: %ld datagrams, %d scan(s), %lld dropped, resident memory grew %ld KiB\n",
                sent, scans, static_cast<long long>(discovery.droppedDatagrams()), grown);
}

// The program's two servers under attack, inside a private network namespace: a
// thousand idle connections on each of ports 18835 and 9208 while a simulated terminal
// downloads, a file-transfer peer announcing a 4 GiB frame, an HTTP peer whose header
// line never ends. Each case checks that the others are still served and that the
// program's descriptors and resident memory (read from /proc/<pid>) stay bounded.
#include "bundle_fixture.h"
#include "hostile_peer.h"
#include "netns.h"
#include "program_fixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

using fixture::BundleDir;
using fixture::ClientRun;
using fixture::md5;
using fixture::murloClient;
using fixture::Program;
using fixture::StandardBundle;

namespace {

std::string g_skip;
// The file-transfer server's session cap (update/murloserver.h).
constexpr int kMurloSessionCap = 256;

// What /proc says about the program under test.
long rssKiB(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

int descriptors(qint64 pid) {
    int n = 0;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    QDir dir(QString::fromStdString(folder));
    n = int(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
    return n;
}

int connectTo(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, netns::managerAddress, &sa.sin_addr);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits until the peer closed fd; false when the guard ran out first.
bool closedByPeer(int fd, int guardMs) {
    char buf[4096];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return true;
    }
    return false;
}

QByteArray curl(const QString& url) {
    QProcess p;
    p.start("curl", {"-sS", "--fail", "--max-time", "60", url});
    p.waitForFinished(90000);
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray("curl failed");
}

template <class Pred> bool within(int guardMs, Pred pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!pred() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return pred();
}

class HostilePeers : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_skip.empty())
            GTEST_SKIP() << g_skip;
        program_ = std::make_unique<Program>(bundle_.build(dir_));
        ASSERT_TRUE(program_->waitForLog("Server started on tcp port 9208"))
            << program_->log().toStdString();
        ASSERT_TRUE(program_->waitForLog("http server bound to tcp port 18835"))
            << program_->log().toStdString();
        // Both servers answer once before the counts are taken.
        ASSERT_EQ(curl(QStringLiteral("http://%1:18835/hello").arg(netns::managerAddress)),
                  "Hello, world!\n");
        ASSERT_EQ(murloClient({"list"}).exitCode, 0);
        pid_ = program_->pid();
        fdsBefore_ = descriptors(pid_);
        rssBefore_ = rssKiB(pid_);
    }

    // The download a terminal makes, whole and checked: every package of the bundle over
    // 9208, and the container's payload over 18835.
    void downloadsComplete() {
        const ClientRun r =
            murloClient({"--did", "T-1", "--arch", "armv7", "--type", "speaker", "update"});
        EXPECT_EQ(r.exitCode, 0) << r.lines.join('\n').toStdString();
        EXPECT_TRUE(
            r.lines.contains(QStringLiteral("download 1 code 200 size 200000 chunks 4 md5 %1 ok")
                                 .arg(QString(md5(bundle_.main)))))
            << r.lines.join('\n').toStdString();
        const QByteArray payload =
            curl(QStringLiteral("http://%1:18835/kub-container-firmware-data")
                     .arg(netns::managerAddress));
        EXPECT_EQ(payload.size(), bundle_.payload.size());
        EXPECT_TRUE(payload == bundle_.payload);
    }

    BundleDir dir_;
    StandardBundle bundle_;
    std::unique_ptr<Program> program_;
    qint64 pid_ = 0;
    int fdsBefore_ = 0;
    long rssBefore_ = 0;
};

} // namespace

TEST_F(HostilePeers, AThousandIdleConnectionsOnEachPortWhileATerminalDownloads) {
    constexpr int kIdle = 1000;
    std::vector<int> idle;
    for (uint16_t port : {uint16_t(18835), uint16_t(9208)}) {
        for (int i = 0; i < kIdle; ++i) {
            const int fd = connectTo(port);
            ASSERT_GE(fd, 0) << port << " connection " << i << ": " << std::strerror(errno)
                             << "; the program holds " << descriptors(pid_) - fdsBefore_
                             << " more descriptors; its log ends: "
                             << program_->log().right(2000).toStdString();
            idle.push_back(fd);
            if (i % 50 == 0)
                program_->drain();
        }
    }
    // The program holds one descriptor per connection it accepted, and nothing else grows.
    // The HTTP server holds all of them; the file-transfer server at most its cap, the
    // connections it displaced being closed.
    const int most = kIdle + kMurloSessionCap;
    EXPECT_TRUE(within(20000,
                       [&] {
                           program_->drain();
                           return descriptors(pid_) >= fdsBefore_ + most;
                       }))
        << descriptors(pid_) - fdsBefore_ << " more descriptors";
    downloadsComplete();
    program_->drain();
    EXPECT_LE(descriptors(pid_), fdsBefore_ + most + 16);
    // A few KiB per idle session at most.
    const long grown = rssKiB(pid_) - rssBefore_;
    EXPECT_LT(grown, 2 * kIdle * 32) << grown << " KiB more";
    RecordProperty("idle_connections_rss_growth_kib", std::to_string(grown));

    for (int fd : idle)
        ::close(fd);
    EXPECT_TRUE(within(20000,
                       [&] {
                           program_->drain();
                           return descriptors(pid_) <= fdsBefore_ + 4;
                       }))
        << descriptors(pid_) - fdsBefore_ << " descriptors left behind";
    downloadsComplete();
}

TEST_F(HostilePeers, AFileTransferPeerAnnouncingFourGiBIsClosedAtOnce) {
    // At the first frame, and after a well-formed ping.
    for (const bool afterPing : {false, true}) {
        const int fd = connectTo(9208);
        ASSERT_GE(fd, 0);
        std::string bytes;
        if (afterPing)
            bytes = std::string("\0\0\0\0\xeb\x03\0\0\x01\0\0\0", 12); // 1003, empty
        // Length 0xFFFFFFFF, command 1001, sequence 1, and a little of the "payload".
        const char header[12] = {'\xff', '\xff', '\xff', '\xff', '\xe9', '\x03', 0, 0, 1, 0, 0, 0};
        bytes += std::string(header, sizeof header);
        bytes += std::string(1000, 'x');
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
        EXPECT_TRUE(closedByPeer(fd, 5000)) << "the connection stays open";
        ::close(fd);
    }
    EXPECT_LT(rssKiB(pid_) - rssBefore_, 8 * 1024);
    EXPECT_TRUE(within(5000, [&] { return descriptors(pid_) <= fdsBefore_; }));
    downloadsComplete();
}

TEST_F(HostilePeers, AnEndlessHeaderLineIsClosedAtTheBound) {
    const int fd = connectTo(18835);
    ASSERT_GE(fd, 0);
    const hostile::EndlessHeader r = hostile::sendEndlessHeader(fd);
    ::close(fd);
    EXPECT_TRUE(r.closed) << r.sent << " bytes taken without an end";
    // The head bound is 64 KiB; the rest is what the sockets' buffers hold on the way.
    EXPECT_LT(r.sent, 16u << 20) << "bytes taken before the close";
    if (!r.answer.empty()) {
        EXPECT_EQ(r.answer.rfind("HTTP/1.1 413", 0), 0u) << r.answer.substr(0, 80);
    }
    EXPECT_LT(rssKiB(pid_) - rssBefore_, 8 * 1024);
    EXPECT_EQ(curl(QStringLiteral("http://%1:18835/hello").arg(netns::managerAddress)),
              "Hello, world!\n");
    EXPECT_TRUE(within(5000, [&] { return descriptors(pid_) <= fdsBefore_; }));
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string why;
    if (!netns::enter(&why))
        g_skip = why;
    // Two thousand connections of our own, and the program's side of them.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 8192);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    if (g_skip.empty() && limit.rlim_cur < 4096)
        g_skip = "needs 4096 descriptors, the limit is " + std::to_string(limit.rlim_max);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

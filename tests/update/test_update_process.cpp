// The program itself in a private network namespace: it serves the bundle saved under
// "bundle/path" on port 9208 to the simulated terminal's client (tools/terminal-sim
// murlo-client). Skips where no namespace can be made; nothing leaves the namespace.
#include "bundle_fixture.h"
#include "netns.h"
#include "program_fixture.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using fixture::BundleDir;
using fixture::ClientRun;
using fixture::md5;
using fixture::murloClient;
using fixture::Program;
using fixture::StandardBundle;

namespace {

// Reason the network namespace could not be entered, set by main before any test runs; while it is
// empty the tests run, otherwise each one skips with this text.
std::string g_skip;

class UpdateProcess : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_skip.empty())
            GTEST_SKIP() << g_skip;
    }
};

} // namespace

TEST_F(UpdateProcess, ServesTheSavedBundleOnPort9208) {
    BundleDir dir;
    StandardBundle s;
    // The client only connects after the program has logged its listen line.
    Program program(s.build(dir));
    ASSERT_TRUE(program.waitForLog("Server started on tcp port 9208"))
        << program.log().toStdString();

    const ClientRun r =
        murloClient({"--did", "T-9", "--arch", "armv7", "--type", "speaker", "update"});
    EXPECT_EQ(r.exitCode, 0) << r.lines.join('\n').toStdString();
    EXPECT_EQ(r.lines.value(0), "key encrypted");
    EXPECT_EQ(r.lines.value(1), "login ok");
    EXPECT_EQ(r.lines.value(2), "list code 200 count 3");
    // Each download line is compared whole, so size, chunk count and the member's md5 must all
    // agree: 200000 bytes in 4 chunks for the main member, 150000 in 3 for the web one.
    const QString main = QStringLiteral("download 1 code 200 size 200000 chunks 4 md5 %1 ok")
                             .arg(QString(md5(s.main)));
    const QString web = QStringLiteral("download 2 code 200 size 150000 chunks 3 md5 %1 ok")
                            .arg(QString(md5(s.web)));
    EXPECT_TRUE(r.lines.contains(main)) << r.lines.join('\n').toStdString();
    EXPECT_TRUE(r.lines.contains(web)) << r.lines.join('\n').toStdString();
    // The container's runner is the one made for the address the terminal reached.
    EXPECT_TRUE(program.waitForLog("add /kub-container-firmware-runner-10.77.0.1"));
    // The runner's served size is not fixed, since the container's runner is followed by the
    // payload URL and a trailer, so only the line's start and its ok ending are checked.
    bool runnerOk = false;
    for (const QString& line : r.lines)
        runnerOk =
            runnerOk || (line.startsWith("download 3 code 200 size ") && line.endsWith(" ok"));
    EXPECT_TRUE(runnerOk) << r.lines.join('\n').toStdString();
    EXPECT_TRUE(program.waitForLog("login from 10.77.0.1:")) << program.log().toStdString();
}

TEST_F(UpdateProcess, ContainerRunnerPointsAtItsPayloadOnTheFileServer) {
    BundleDir dir;
    StandardBundle s;
    Program program(s.build(dir));
    ASSERT_TRUE(program.waitForLog("Server started on tcp port 9208"))
        << program.log().toStdString();
    QTemporaryDir saved;
    // --save writes each download to a file named by its id, so the container's runner lands in
    // "<dir>/3".
    const ClientRun r = murloClient(
        {"--arch", "armv7", "--type", "speaker", "--save", saved.path(), "list", "download:3"});
    ASSERT_EQ(r.exitCode, 0) << r.lines.join('\n').toStdString();

    // The runner as served: the container's runner, the payload's URL, a trailer whose
    // length field is the URL's length.
    const QByteArray runner = BundleDir::read(saved.path() + "/3");
    // Strictly larger than runner plus the 16-byte trailer, so at least one URL byte lies between
    // them.
    ASSERT_GT(runner.size(), s.runner.size() + 16);
    EXPECT_EQ(runner.left(s.runner.size()), s.runner);
    const QByteArray trailer = runner.right(16);
    // Trailer bytes 8 and 9 hold the URL length, low byte first; << binds tighter than |, so bytes
    // 0x32 0x00 give 50.
    const int urlLength = quint8(trailer[8]) | quint8(trailer[9]) << 8;
    const QByteArray url = runner.mid(s.runner.size(), urlLength);
    EXPECT_EQ(url,
              QByteArray("http://") + netns::managerAddress + ":18835/kub-container-firmware-data");

    // Fetched with curl from the file server, the URL gives the payload.
    QProcess curl;
    // The file server may not accept connections yet, so curl retries up to 5 times, refused
    // connections included, with each attempt capped at 30 s and the whole run at 60 s.
    curl.start("curl", {"-sS", "--fail", "--max-time", "30", "--retry", "5", "--retry-connrefused",
                        QString::fromUtf8(url)});
    ASSERT_TRUE(curl.waitForFinished(60000));
    EXPECT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().toStdString();
    const QByteArray payload = curl.readAllStandardOutput();
    EXPECT_EQ(payload.size(), s.payload.size());
    // Sizes are compared first for a readable failure; the bytes go through EXPECT_TRUE so a
    // mismatch does not print both payloads.
    EXPECT_TRUE(payload == s.payload);
}

TEST_F(UpdateProcess, BrokenSavedBundleIsLoggedAndTheServerStillStarts) {
    Program program("/nonexistent/bundle.tar");
    EXPECT_TRUE(program.waitForLog(QString::fromUtf8("/nonexistent/bundle.tar : 文件不存在或损坏")))
        << program.log().toStdString();
    EXPECT_TRUE(program.waitForLog("Server started on tcp port 9208"));
    const ClientRun r = murloClient({"list"});
    // The list line comes third, after the key and login lines, as in the first test; with no
    // bundle loaded it lists zero entries.
    EXPECT_EQ(r.lines.value(2), "list code 200 count 0") << r.lines.join('\n').toStdString();
}

TEST_F(UpdateProcess, TakenPortIsReported) {
    // Holds port 9208 for the whole test so the program's own bind fails.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::Any, 9208));
    Program program("");
    EXPECT_TRUE(program.waitForLog("Failed to bind tcp port 9208")) << program.log().toStdString();
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string why;
    // The namespace is entered before QCoreApplication is made; on failure the reason is kept so
    // every UpdateProcess test skips instead of failing.
    if (!netns::enter(&why))
        g_skip = why;
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

// The README's tesmo-cli session, line for line, against the demo site as
// "scripts/run.sh --shell" starts it (scripts/demo-fleet.sh in a fresh private network
// namespace). Skips where no namespace can be made; nothing here can reach a real network.
#include "cli_run.h"

#include "../shell/test_support.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

namespace {

std::string gSkip;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The indented lines after the README's session marker that start with "tesmo-cli".
std::vector<std::string> sessionLines() {
    std::ifstream readme(env("TESMO_SOURCE_DIR") + "/README.md");
    std::vector<std::string> lines;
    bool inSession = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("<!-- demo session:", 0) == 0) {
            inSession = true;
            continue;
        }
        if (!inSession)
            continue;
        if (line.rfind("    tesmo-cli ", 0) != 0)
            break;
        lines.push_back(line.substr(4));
    }
    return lines;
}

} // namespace

TEST(ReadmeSession, WorksAgainstTheDemoFleet) {
    if (!gSkip.empty())
        GTEST_SKIP() << gSkip;
    const std::vector<std::string> lines = sessionLines();
    ASSERT_EQ(lines.size(), 3u);
    const QString dir = QDir::tempPath() + "/readme-session";
    ASSERT_TRUE(QDir().mkpath(dir));
    std::string script = "set -e; cd '" + dir.toStdString() + "'\n";
    for (const std::string& l : lines)
        script += l + "\n";
    const clitest::Result r =
        clitest::run({"/bin/bash", env("TESMO_SOURCE_DIR") + "/scripts/demo-fleet.sh",
                      env("TESMO_BINARY_DIR"), "--shell", "/bin/bash", "-c", script},
                     {}, 300000);
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    QFile fleet(dir + "/site.json");
    ASSERT_TRUE(fleet.open(QIODevice::ReadOnly));
    const QJsonObject scan = clitest::json(fleet.readAll().toStdString());
    EXPECT_EQ(scan.value("terminals").toArray().size(), 31);
    // The volume set before the update is what the terminals reported in its output.
    EXPECT_NE(r.out.find("P2401002  10.77.0.12  40         ok"), std::string::npos) << r.out;

    QFile report(dir + "/report.csv");
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const auto rows = clitest::csv(report.readAll().toStdString());
    ASSERT_EQ(rows.size(), 9u);
    const int result = rows[0].indexOf("RESULT");
    const int after = rows[0].indexOf("VERSIONS_AFTER");
    std::multiset<QString> results;
    for (size_t i = 1; i < rows.size(); ++i) {
        results.insert(rows[i][result]);
        EXPECT_TRUE(rows[i][after].contains("app-main 1.2.0")) << rows[i].join(',').toStdString();
    }
    // Every speaker gets the bundle's firmware container, half of them app-main 1.2.0 too.
    EXPECT_EQ(results.count("verified"), 8u);
}

int main(int argc, char** argv) {
    tesmo::test::isolateEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNET) != 0)
        gSkip = "needs root and a private network namespace";
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

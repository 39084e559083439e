// The device updater against simulated terminals (terminal-sim with its update side on
// 8080) and the program's own file-transfer and HTTP file servers, inside a private
// network namespace; plus the version rule and the REST records on their own.
#include "update_env.h"

#include "../shell/test_support.h"
#include "rest/rest.h"
#include "update/deviceupdater.h"
#include "update/updaterecords.h"
#include "update/versioncompare.h"

#include <QApplication>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <set>

using env::eventually;

namespace {

// Empty unless env::runTests, which main hands its address, stores a reason in it; a non-empty
// value makes every UpdaterTest skip with that text.
std::string g_skip;

// What one updater run reported.
struct UpdaterRun {
    // Builds the updater for simulated terminal n and records each status text, each fail (with
    // its phase and text) and each success, checking that both carry the updater's own device id.
    explicit UpdaterRun(int n) : updater(env::device(n)), terminal(n) {
        QObject::connect(&updater, &DeviceUpdater::status,
                         [this](const QString&, const QString& m) { statuses << m; });
        QObject::connect(&updater, &DeviceUpdater::fail,
                         [this](const QString& id, int phase, const QString& m) {
                             ++fails;
                             failPhase = phase;
                             failText = m;
                             EXPECT_EQ(id, updater.deviceId());
                         });
        QObject::connect(&updater, &DeviceUpdater::success, [this](const QString& id) {
            ++successes;
            EXPECT_EQ(id, updater.deviceId());
        });
        // Polls come quickly; the stall bound runs on the test's clock when it sets one.
        updater.setScheduler([this](int ms, QObject* context, std::function<void()> fn) {
            // Each requested delay is added to fakeNow, but the callback fires after 20 ms of real
            // time. For example, a poll asking for 1000 ms moves fakeNow by 1000 while only 20 ms
            // pass.
            fakeNow += ms;
            QTimer::singleShot(20, context, std::move(fn));
        });
    }
    // Only after this call does the updater read fakeNow. Without it the scheduler's additions to
    // fakeNow change nothing the updater sees.
    void useFakeClock() {
        updater.setClock([this] { return fakeNow; });
    }
    // Starts a run as the update model does and waits for its end.
    bool run(bool forced = false) {
        // Phase 0 is set before proceed, so every run starts from its first step and the forced
        // flag governs which version rule applies.
        updater.setForced(forced);
        updater.setPhase(0);
        updater.proceed();
        // The run counts as ended only when a fail or success was seen and the updater has stopped
        // too; false means eventually gave up first.
        return eventually([&] { return fails + successes > 0 && !updater.isRunning(); });
    }
    // Keeps only progress lines, which carry a space and a percentage after the dots. The bare
    // "正在下载..." sent once per requested app has no trailing space, so it is left out; "正在下载...
    // 65%" is kept.
    QStringList percentStatuses() const {
        QStringList out;
        for (const QString& s : statuses)
            if (s.startsWith(QStringLiteral("正在下载... ")))
                out << s;
        return out;
    }

    DeviceUpdater updater;
    int terminal;
    QStringList statuses;
    int fails = 0;
    int successes = 0;
    // Stays -1 when no fail signal arrived.
    int failPhase = -1;
    QString failText;
    qint64 fakeNow = 0;
};

class UpdaterTest : public ::testing::Test {
protected:
    // Each test starts with a 5000 ms request timeout, and TearDown sets it back, so a test that
    // lowers it to 300 ms cannot shorten the next test's requests.
    void SetUp() override {
        if (!g_skip.empty())
            GTEST_SKIP() << g_skip;
        setRequestTimeoutMsForTesting(5000);
    }
    void TearDown() override { setRequestTimeoutMsForTesting(5000); }

    // A fresh bundle and simulator per test, so no terminal output carries over between tests.
    env::Bundle bundle;
    env::Sim sim;
};

// The versions the test bundle brings, so a terminal reporting exactly these has nothing newer to
// install.
const std::vector<std::string> kCurrent = {"app-main 1.2.0", "app-web 1.0.3", "firmware 2.4.5"};

} // namespace

// Only the sign of compareVersions matters, and every case is also checked reversed with the
// opposite sign. The cases expect numeric segments ("1.9" < "1.10"), missing segments equal to
// zero ("1.2" = "1.2.0"), ignored leading zeros, and 20-digit segments still ordered.
TEST(VersionRule, DottedVersionsCompareSegmentBySegment) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"1.9", "1.10", -1},
        {"1.10", "1.9", 1},
        {"1.2.0", "1.2.0", 0},
        {"1.2", "1.2.0", 0},
        {"1.2", "1.2.1", -1},
        {"01.2", "1.2", 0},
        {"2.0", "10.0", -1},
        {"1.2.0a", "1.2.0b", -1},
        {"1.2.0", "1.2.0-rc1", -1},
        {"", "1.0", -1},
        {"", "", 0},
        {"1.2.x", "1.2.10", 1},
        {"99999999999999999999.1", "99999999999999999999.2", -1},
        {"100000000000000000000", "99999999999999999999", 1},
    };
    for (const Case& c : cases) {
        const int got = update::compareVersions(c.a, c.b);
        // Turns any result into -1, 0 or 1; for example, got = -7 gives 0 - 1 = -1.
        EXPECT_EQ((got > 0) - (got < 0), c.order) << c.a << " vs " << c.b;
        const int back = update::compareVersions(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.order) << c.b << " vs " << c.a;
    }
}

// Normal mode installs only a newer version, while forced mode installs any textually different
// one. For "1.2" to "1.2.0" the versions compare equal, yet forced still installs, and an empty
// new version is never installed.
TEST(VersionRule, NormalModeTakesNewerForcedModeAnythingDifferent) {
    struct Case {
        const char* version;
        const char* newVersion;
        bool normal;
        bool forced;
    };
    const Case cases[] = {
        {"1.9", "1.10", true, true},   {"1.10", "1.10", false, false},
        {"1.11", "1.10", false, true}, {"1.2", "1.2.0", false, true},
        {"1.0", "", false, false},     {"", "1.0", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(update::needsUpdate(c.version, c.newVersion, false), c.normal)
            << c.version << " -> " << c.newVersion;
        EXPECT_EQ(update::needsUpdate(c.version, c.newVersion, true), c.forced)
            << c.version << " -> " << c.newVersion << " forced";
    }
}

TEST(UpdateRecords, KeysGoOutInTheTerminalsOrder) {
    LoginReq login;
    login.user_name = "admin";
    login.password = "574213";
    // Fields come out in their declared order, which is the order the terminal expects.
    EXPECT_EQ(vo::toJson(login, false), R"({"user_name":"admin","password":"574213"})");

    KubDaemonConfig::Value kub;
    kub.hole_enable = 1;
    kub.hole_idle_timeout = 30;
    kub.hole_server_ip = "h";
    kub.hole_server_port = 2;
    kub.server_ip = "10.1.2.3";
    kub.server_port = 9208;
    EXPECT_EQ(vo::toJson(kub, false),
              R"({"hole_enable":1,"hole_idle_timeout":30,"hole_server_ip":"h",)"
              R"("hole_server_port":2,"server_ip":"10.1.2.3","server_port":9208})");

    UpdateAppReq update;
    update.name = "app-main";
    EXPECT_EQ(vo::toJson(update, false), R"({"name":"app-main"})");

    ListAppsRes apps;
    std::string error;
    ASSERT_TRUE(vo::fromJson(
        error, apps,
        R"({"code":200,"message":"ok","value":[{"name":"a","version":"1.9","new_version":"1.10",)"
        R"("downloaded_size":5,"new_size":10,"new_downloaded":false,"updating":true},{"name":"b"}]})"));
    ASSERT_EQ(apps.value.size(), 2u);
    EXPECT_EQ(apps.value[0].new_version, "1.10");
    EXPECT_EQ(apps.value[0].downloaded_size, 5);
    EXPECT_TRUE(apps.value[0].updating);
    // requested is not read from JSON and defaults to false.
    EXPECT_FALSE(apps.value[0].requested);
    // The in-memory flag never goes on the wire.
    apps.value[0].requested = true;
    EXPECT_EQ(vo::toJson(apps, false).find("requested"), std::string::npos);

    LoginRes res;
    ASSERT_TRUE(vo::fromJson(error, res, R"({"code":200,"value":{"token":"t1","fn_kub":true}})"));
    EXPECT_EQ(res.value.token, "t1");
    EXPECT_TRUE(res.value.fn_kub);
    // A value that is a string where an object is expected fails, and the error names the
    // offending key.
    ASSERT_FALSE(vo::fromJson(error, res, R"({"code":200,"value":"t1"})"));
    EXPECT_EQ(error, "json wrong format object: value");
}

TEST(LanCheck, TheLastEntryOnTheTerminalsSubnetWins) {
    using E = DeviceUpdater::AddressEntry;
    const auto e = [](const char* ip, const char* mask) {
        return E{QHostAddress(QString::fromLatin1(ip)), QHostAddress(QString::fromLatin1(mask))};
    };
    const QList<E> entries = {e("192.168.1.5", "255.255.255.0"), e("10.0.0.2", "255.0.0.0"),
                              e("127.0.0.1", "255.0.0.0"), e("10.9.9.9", "255.255.0.0"),
                              e("10.0.0.3", "255.255.255.0")};
    EXPECT_EQ(DeviceUpdater::lanAddressFor("192.168.1.77", entries), "192.168.1.5");
    EXPECT_EQ(DeviceUpdater::lanAddressFor("10.0.0.40", entries), "10.0.0.3");
    EXPECT_EQ(DeviceUpdater::lanAddressFor("10.200.0.1", entries), "10.0.0.2");
    EXPECT_EQ(DeviceUpdater::lanAddressFor("172.16.0.1", entries), "");
    // 127.0.0.1 is never this computer's LAN address.
    EXPECT_EQ(DeviceUpdater::lanAddressFor("127.0.0.5", entries), "");
    EXPECT_EQ(DeviceUpdater::lanAddressFor("not an address", entries), "");
}

// A terminal with two outdated apps goes through every phase to 9 and counts two updates, and the
// LAN address chosen is the manager's own namespace address.
TEST_F(UpdaterTest, TwoNewerAppsAreRequestedDownloadedAndTheTerminalRebootsAndIsRestored) {
    ASSERT_TRUE(env::loadBundle(bundle.build()));
    ASSERT_TRUE(sim.start(env::terminal(0, {"app-main 1.1.0", "app-web 1.0.0", "firmware 2.4.5"})));
    UpdaterRun r(0);
    ASSERT_TRUE(r.run());
    EXPECT_EQ(r.fails, 0) << r.failText.toStdString();
    EXPECT_EQ(r.successes, 1);
    EXPECT_EQ(r.updater.phase(), 9);
    EXPECT_EQ(r.updater.count(), 2);
    EXPECT_EQ(r.updater.lanAddress(), QString::fromLatin1(netns::managerAddress));

    // Every step says what it does; both apps are requested before the wait begins.
    ASSERT_GE(r.statuses.size(), 8) << r.statuses.join(" | ").toStdString();
    EXPECT_EQ(r.statuses.mid(0, 6), QStringList({"正在登录...", "读取配置...", "设置更新源...",
                                                 "检查更新...", "正在下载...", "正在下载..."}));
    EXPECT_EQ(r.statuses.last(), "等待终端重启"); // the bundle's last line is a container
    const QStringList percents = r.percentStatuses();
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_EQ(percents.first(), "正在下载... 0%");
    int last = -1;
    for (const QString& p : percents) {
        // Takes the number between "... " and the closing '%' of each progress line; the values
        // must rise strictly and never pass 100.
        const int value = p.mid(7).chopped(1).toInt();
        EXPECT_GT(value, last) << p.toStdString();
        EXPECT_LE(value, 100);
        last = value;
    }
    // Both packages together; the stall test shows app-main alone as 200000, which leaves 150000
    // for app-web.
    EXPECT_EQ(r.updater.expectedBytes(), 350000);

    // The terminal's side: pointed at us, asked twice, rebooted, its own source back.
    const std::string u = env::updateLine(0);
    ASSERT_TRUE(sim.waitFor(u + "rebooted:"));
    const auto updates = sim.linesStarting(u);
    const std::vector<std::string> expected = {
        u + "set_kub_config server_ip=10.77.0.1 server_port=9208",
        u + "check_update from 10.77.0.1:9208: 3 apps listed",
        u + "update_app",
        u + "update_app",
        u + "reboot",
        env::restoredLine(0),
        u + "rebooted: app-main 1.2.0, app-web 1.0.3, firmware 2.4.5"};
    std::vector<std::string> seen;
    std::set<std::string> requested;
    for (const std::string& l : updates) {
        // Download completions come at times that vary between runs, so they are counted on their
        // own after this loop.
        if (l.find(" downloaded ") != std::string::npos)
            continue;
        // Both requests go out at once: either may arrive first.
        if (l.rfind(u + "update_app ", 0) == 0) {
            // "update_app " is 11 characters long, so the app's name starts right after prefix
            // plus 11.
            requested.insert(l.substr(u.size() + 11));
            seen.push_back(u + "update_app");
        } else {
            seen.push_back(l);
        }
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(requested, (std::set<std::string>{"app-main", "app-web"}));
    EXPECT_EQ(sim.linesStarting(u + "downloaded ").size(), 2u);
}

// With nothing newer the run stops after the check, which is why the last status is "检查更新...". The
// source is restored, but nothing is requested and there is no reboot.
TEST_F(UpdaterTest, NothingNewerGoesStraightToRestoringWithoutReboot) {
    ASSERT_TRUE(env::loadBundle(bundle.build()));
    ASSERT_TRUE(sim.start(env::terminal(1, kCurrent)));
    UpdaterRun r(1);
    ASSERT_TRUE(r.run());
    EXPECT_EQ(r.successes, 1);
    EXPECT_EQ(r.fails, 0);
    EXPECT_EQ(r.updater.count(), 0);
    EXPECT_EQ(r.updater.phase(), 9);
    EXPECT_EQ(r.statuses.last(), "检查更新...");
    ASSERT_TRUE(sim.waitFor(env::restoredLine(1)));
    EXPECT_TRUE(sim.linesStarting(env::updateLine(1) + "update_app").empty());
    EXPECT_TRUE(sim.linesStarting(env::updateLine(1) + "reboot").empty());
}

TEST_F(UpdaterTest, ATerminalOnAnotherSubnetFailsAtOnceAndNothingIsSent) {
    // 127.0.0.5 is local, so a listener there would see any request; no interface of
    // this computer shares its subnet (127.0.0.1 never counts).
    QTcpServer listener;
    // 8080 is the terminal's update port, so any request the updater sent would show up as a
    // pending connection here.
    ASSERT_TRUE(listener.listen(QHostAddress(QStringLiteral("127.0.0.5")), 8080));
    DeviceInfo d = env::device(2);
    d.address.setBoth(QStringLiteral("127.0.0.5"));
    DeviceUpdater updater(d);
    QStringList statuses;
    int failPhase = -1;
    QString failText;
    QObject::connect(&updater, &DeviceUpdater::status,
                     [&](const QString&, const QString& m) { statuses << m; });
    QObject::connect(&updater, &DeviceUpdater::fail,
                     [&](const QString&, int phase, const QString& m) {
                         failPhase = phase;
                         failText = m;
                     });
    updater.setPhase(0);
    updater.proceed();
    // The subnet check runs synchronously inside proceed, before any status is sent, so phase 1 is
    // already set when proceed returns.
    EXPECT_EQ(failPhase, 1); // at once, inside proceed
    EXPECT_EQ(failText, "终端与本机不在一个局域网，不能升级");
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_FALSE(updater.isRunning());
    QElapsedTimer settle;
    settle.start();
    // Pumping events for 200 ms gives any queued connection time to reach the listener before the
    // check.
    while (settle.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(listener.hasPendingConnections());
}

TEST_F(UpdaterTest, AnOverrideAddressIsWhatTheTerminalIsPointedAt) {
    ASSERT_TRUE(env::loadBundle(bundle.build()));
    ASSERT_TRUE(sim.start(env::terminal(3, {"app-main 1.1.0", "app-web 1.0.3", "firmware 2.4.5"})));
    UpdaterRun r(3);
    // Another local address of this computer, on which the file-transfer server listens too.
    r.updater.setOverrideAddress(QStringLiteral("10.77.0.2"));
    ASSERT_TRUE(r.run());
    EXPECT_EQ(r.successes, 1) << r.failText.toStdString();
    // Only app-main is older than the bundle here, so exactly one update_app is sent.
    EXPECT_EQ(r.updater.count(), 1);
    const std::string u = env::updateLine(3);
    ASSERT_TRUE(sim.waitFor(env::restoredLine(3)));
    ASSERT_FALSE(sim.linesStarting(u + "set_kub_config").empty());
    EXPECT_EQ(sim.linesStarting(u + "set_kub_config").front(),
              u + "set_kub_config server_ip=10.77.0.2 server_port=9208");
    EXPECT_EQ(sim.linesStarting(u + "check_update").front(),
              u + "check_update from 10.77.0.2:9208: 3 apps listed");
    EXPECT_EQ(sim.linesStarting(u + "update_app"),
              std::vector<std::string>{u + "update_app app-main"});
}

TEST_F(UpdaterTest, ATerminalThatStopsAnsweringDuringTheWaitFailsWithTheNetworkTimeOut) {
    // With a 300 ms request timeout, the mute terminal's unanswered poll becomes a timeout quickly
    // instead of after 5 s.
    setRequestTimeoutMsForTesting(300);
    ASSERT_TRUE(env::loadBundle(bundle.build()));
    // From its second list_apps (the first poll of the wait) on, it answers nothing at all.
    ASSERT_TRUE(sim.start(env::terminal(4, {"app-main 1.1.0", "app-web 1.0.3", "firmware 2.4.5"},
                                        {"@mute = /rest/list_apps 2 all"})));
    UpdaterRun r(4);
    ASSERT_TRUE(r.run());
    EXPECT_EQ(r.successes, 0);
    EXPECT_EQ(r.fails, 1);
    // Phase 7 is the wait after the requests, where the polls go unanswered.
    EXPECT_EQ(r.failPhase, 7);
    EXPECT_EQ(r.failText, "网络超时");
    EXPECT_FALSE(r.updater.isRunning());
}

TEST_F(UpdaterTest, AStalledDownloadFailsAfterTheBoundAndRestoresTheSource) {
    ASSERT_TRUE(env::loadBundle(bundle.build()));
    // The terminal stops taking chunks of app-main after 70000 bytes.
    ASSERT_TRUE(sim.start(env::terminal(5, {"app-main 1.1.0", "app-web 1.0.3", "firmware 2.4.5"},
                                        {"@stall-at = 70000"})));
    UpdaterRun r(5);
    // The fake clock lets the 10 s stall bound pass after a handful of 20 ms polls rather than 10
    // real seconds.
    r.useFakeClock();
    r.updater.setStallTimeoutMs(10000);
    ASSERT_TRUE(r.run());
    EXPECT_EQ(r.successes, 0);
    EXPECT_EQ(r.fails, 1);
    EXPECT_EQ(r.failPhase, 7);
    EXPECT_EQ(r.failText, "下载停滞：10 秒内没有进展");
    EXPECT_EQ(r.updater.expectedBytes(), 200000);
    // 131072 bytes is two chunks of 65536. 131072 / 200000 is 65.5%, which is shown as 65%.
    EXPECT_EQ(r.updater.downloadedBytes(), 131072); // two chunks were taken
    EXPECT_EQ(r.percentStatuses().last(), "正在下载... 65%");
    const std::string u = env::updateLine(5);
    ASSERT_TRUE(sim.waitFor(env::restoredLine(5)));
    // The check starts a download and the update request may start another: each stalls.
    EXPECT_FALSE(sim.linesStarting(u + "download of app-main stalled at 131072 bytes").empty());
    EXPECT_TRUE(sim.linesStarting(u + "reboot").empty());
}

TEST_F(UpdaterTest, AFailureAfterTheSourceWasChangedPutsTheSavedSourceBackFirst) {
    setRequestTimeoutMsForTesting(300);
    ASSERT_TRUE(env::loadBundle(bundle.build()));
    // Only its app list goes unanswered: the failure comes in phase 5.
    ASSERT_TRUE(sim.start(env::terminal(6, {"app-main 1.1.0"}, {"@mute = /rest/list_apps 1"})));
    UpdaterRun r(6);
    QStringList order;
    QObject::connect(&r.updater, &DeviceUpdater::fail, [&] { order << "fail"; });
    ASSERT_TRUE(r.run());
    EXPECT_EQ(r.fails, 1);
    EXPECT_EQ(r.failPhase, 5);
    EXPECT_EQ(r.failText, "网络超时");
    const std::string u = env::updateLine(6);
    ASSERT_TRUE(sim.waitFor(env::restoredLine(6)));
    // The terminal saw exactly two source changes: first pointed at the manager, then its saved
    // source restored.
    EXPECT_EQ(sim.linesStarting(u + "set_kub_config"),
              (std::vector<std::string>{u + "set_kub_config server_ip=10.77.0.1 server_port=9208",
                                        env::restoredLine(6)}));
}

TEST_F(UpdaterTest, VersionsAreComparedAsDottedNumbersAndForcedRunsReinstallOlderOnes) {
    fixture::BundleDir dir;
    // The bundle holds only app-main at 1.10, with a 50000-byte package.
    dir.member(QStringLiteral("app-main.bin"), fixture::pattern(50000, 9));
    dir.index("1,armv7,speaker,app-main,1.10,app-main.bin,Main application\n");
    ASSERT_TRUE(env::loadBundle(dir.build()));
    std::string fleet = env::terminal(7, {"app-main 1.9"}) + env::terminal(8, {"app-main 1.10"}) +
                        env::terminal(9, {"app-main 1.11"});
    ASSERT_TRUE(sim.start(fleet));

    struct Case {
        int terminal;
        bool forced;
        int count;
    };
    // Cases run in this order on one simulator. 1.9 updates; 1.10 and 1.11 do not in normal mode.
    // Forced, 1.11 is reinstalled with the older 1.10, while 1.10 forced stays untouched because
    // the versions are equal.
    for (const Case& c : {Case{7, false, 1}, Case{8, false, 0}, Case{9, false, 0}, Case{9, true, 1},
                          Case{8, true, 0}}) {
        UpdaterRun r(c.terminal);
        ASSERT_TRUE(r.run(c.forced));
        EXPECT_EQ(r.successes, 1) << "terminal " << c.terminal << ": " << r.failText.toStdString();
        EXPECT_EQ(r.updater.count(), c.count)
            << "terminal " << c.terminal << " forced " << c.forced;
        // Waiting for the reboot or the restore means the terminal has settled before its next
        // case starts; terminal 9 runs twice.
        ASSERT_TRUE(sim.waitFor(c.count ? env::updateLine(c.terminal) + "rebooted:"
                                        : env::restoredLine(c.terminal)));
    }
    EXPECT_EQ(sim.linesStarting(env::updateLine(7) + "rebooted:"),
              std::vector<std::string>{env::updateLine(7) + "rebooted: app-main 1.10"});
    EXPECT_EQ(sim.linesStarting(env::updateLine(9) + "rebooted:"),
              std::vector<std::string>{env::updateLine(9) + "rebooted: app-main 1.10"});
    EXPECT_TRUE(sim.linesStarting(env::updateLine(8) + "update_app").empty());
}

int main(int argc, char** argv) {
    // runTests may set g_skip, and a non-empty value skips every UpdaterTest.
    return env::runTests(argc, argv, &g_skip);
}

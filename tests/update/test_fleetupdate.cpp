// A fleet update end to end: the update dialog over 20 simulated terminals (some slow, one
// whose first download breaks off, one that comes back with its old version, one already
// up to date), several at once behind a canary with a retry, with the program's own
// file-transfer and HTTP file servers in a private network namespace; what the rows, the
// summary and the saved reports say. Plus the verification of terminals that never come
// back or lose the restore of their update source to a quick reboot, and the run settings
// kept in the settings store.
#include "update_env.h"

#include "boxanswerer.h"
#include "demo_site.h"
#include "rest/rest.h"
#include "shell/app_settings.h"
#include "update/updatedlg.h"
#include "update/updatemodel.h"
#include "update/updaterun.h"

#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

using env::eventually;

namespace {

std::string g_skip;

QString notice(const UpdateModel& model, int row) {
    return model.data(model.index(row, UpdateModel::NoticeColumn)).toString();
}

qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

enum class Stall { Quick, AsWritten };

// Polls every 20 ms. With Stall::Quick the stall bound (60 s) runs on a clock thirty times
// as fast as the wall's, so a download that broke off is given up after about two seconds
// while the slow ones, which move every half second, are not.
void quickUpdaters(UpdateRun& run, Stall stall = Stall::AsWritten) {
    for (DeviceUpdater* u : run.updaters()) {
        u->setScheduler([](int, QObject* context, std::function<void()> fn) {
            QTimer::singleShot(20, context, std::move(fn));
        });
        if (stall == Stall::Quick) {
            u->setClock([] { return steadyMs() * 30; });
            u->setStallTimeoutMs(60000);
        }
    }
    run.setVerifyIntervalMs(200);
}

// RFC 4180 records: quoted fields may hold commas, doubled quotes and line breaks.
std::vector<QStringList> parseCsv(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record << field;
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            record << field;
            field.clear();
            records.push_back(record);
            record.clear();
            ++i;
        } else {
            field += c;
        }
    }
    EXPECT_TRUE(field.isEmpty() && record.isEmpty()) << "the last record has no CR LF";
    return records;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bundle of these tests: app-main 1.2.0 and app-web 1.0.3, plain packages for armv7
// speakers.
QString buildBundle(fixture::BundleDir& dir) {
    dir.member(QStringLiteral("app-main.bin"), fixture::pattern(200000, 1));
    dir.member(QStringLiteral("app-web.bin"), fixture::pattern(150000, 2));
    dir.index("1,armv7,speaker,app-main,1.2.0,app-main.bin,Main application\n"
              "2,armv7,speaker,app-web,1.0.3,app-web.bin,Web console\n");
    return dir.build();
}

class FleetTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_skip.empty())
            GTEST_SKIP() << g_skip;
        setRequestTimeoutMsForTesting(5000);
    }
};

constexpr int kFleet = 20;
constexpr int kCanary = 0, kBreaksOff = 5, kKeepsOld = 9, kUpToDate = 19;
const std::set<int> kSlow = {3, 8, 13};

} // namespace

TEST_F(FleetTest, TwentyTerminalsFiveAtOnceBehindACanaryWithARetry) {
    fixture::BundleDir dir;
    ASSERT_TRUE(env::loadBundle(buildBundle(dir)));
    std::string fleet;
    QVector<DeviceInfo> devices;
    for (int n = 0; n < kFleet; ++n) {
        std::vector<std::string> settings;
        if (kSlow.count(n))
            settings.push_back("@rate = 120000");
        if (n == kBreaksOff)
            settings.push_back("@fail-download = 1");
        if (n == kKeepsOld)
            settings.push_back("@install = fail");
        fleet += env::terminal(
            n, {n == kUpToDate ? "app-main 1.2.0" : "app-main 1.1.0", "app-web 1.0.3"}, settings);
        devices.append(env::device(n));
    }
    env::Sim sim;
    ASSERT_TRUE(sim.start(fleet));

    UpdateDlg dialog(devices);
    dialog.show();
    UpdateModel& model = *dialog.model();
    UpdateRun& run = *model.run();
    quickUpdaters(run, Stall::Quick);
    dialog.parallelBox()->setValue(5);
    dialog.canaryBox()->setChecked(true);
    dialog.retriesBox()->setValue(1);

    int mostBusy = 0;
    QStringList summaries;
    QObject::connect(&run, &UpdateRun::changed, [&] {
        const UpdateRun::Summary s = run.summary();
        mostBusy = std::max(mostBusy, s.running);
        summaries << dialog.summaryLabel()->text();
    });
    QSignalSpy completed(&model, &UpdateModel::completed);
    EXPECT_FALSE(dialog.saveReportButton()->isEnabled());
    dialog.startButton()->click();
    // How the run goes is settled while it runs.
    EXPECT_FALSE(dialog.parallelBox()->isEnabled());
    EXPECT_FALSE(dialog.canaryBox()->isEnabled());
    EXPECT_EQ(dialog.summaryLabel()->text(), "Done: 0  Failed: 0  Running: 1  Waiting: 19");
    ASSERT_TRUE(eventually([&] { return completed.size() == 1; }, 240000));
    EXPECT_TRUE(dialog.startButton()->isEnabled());
    EXPECT_TRUE(dialog.parallelBox()->isEnabled());
    EXPECT_TRUE(dialog.saveReportButton()->isEnabled());
    EXPECT_EQ(mostBusy, 5);

    // Every outcome on its row and in the summary.
    for (int n = 0; n < kFleet; ++n) {
        const QString expected = n == kKeepsOld   ? "app-main still runs 1.1.0, not 1.2.0"
                                 : n == kUpToDate ? "已是最新版本，无需更新！"
                                                  : "verified";
        EXPECT_EQ(notice(model, n), expected) << n;
    }
    EXPECT_EQ(dialog.summaryLabel()->text(), "Done: 19  Failed: 1  Running: 0  Waiting: 0");

    // What the terminals went through (every line they printed, read to the end).
    sim.waitFor("(nothing)", 300);
    for (int n = 0; n < kFleet; ++n) {
        if (n != kUpToDate && n != kKeepsOld) {
            EXPECT_FALSE(sim.linesStarting(env::updateLine(n) + "rebooted: app-main 1.2.0").empty())
                << n;
        }
    }
    EXPECT_EQ(
        sim.linesStarting(env::updateLine(kBreaksOff) + "download of app-main broke off").size(),
        1u);
    EXPECT_EQ(sim.linesStarting(env::updateLine(kKeepsOld) + "rebooted without installing: "
                                                             "app-main 1.1.0, app-web 1.0.3")
                  .size(),
              2u);
    EXPECT_TRUE(sim.linesStarting(env::updateLine(kUpToDate) + "reboot").empty());
    // The servers served every download whole, slow terminals included.
    for (int n = 0; n < kFleet; ++n) {
        if (n != kUpToDate) {
            EXPECT_FALSE(
                sim.linesStarting(env::updateLine(n) + "downloaded app-main 1.2.0 200000 bytes")
                    .empty())
                << n;
        }
    }
    // Starts (pointing at this computer) and returns, in the order the terminals printed them.
    std::vector<std::pair<int, std::string>> events;
    for (const std::string& l : sim.lines()) {
        for (int n = 0; n < kFleet; ++n) {
            const std::string prefix = env::updateLine(n);
            if (l.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::string what = l.substr(prefix.size());
            if (what == "set_kub_config server_ip=10.77.0.1 server_port=9208")
                events.push_back({n, "start"});
            else if (what.compare(0, 8, "rebooted") == 0)
                events.push_back({n, "back"});
        }
    }
    ASSERT_GE(events.size(), 2u);
    // The canary went first and came back before any other started.
    EXPECT_EQ(events[0], std::make_pair(kCanary, std::string("start")));
    EXPECT_EQ(events[1], std::make_pair(kCanary, std::string("back")));
    // Second attempts only after every terminal had its first.
    std::map<int, int> starts;
    size_t lastFirst = 0, firstSecond = events.size();
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].second != "start")
            continue;
        if (++starts[events[i].first] == 1)
            lastFirst = i;
        else
            firstSecond = std::min(firstSecond, i);
    }
    EXPECT_LT(lastFirst, firstSecond);
    for (int n = 0; n < kFleet; ++n)
        EXPECT_EQ(starts[n], n == kBreaksOff || n == kKeepsOld ? 2 : 1) << n;
    // Every terminal has its own update source back.
    for (int n = 0; n < kFleet; ++n)
        EXPECT_FALSE(sim.linesStarting(env::restoredLine(n)).empty()) << n;

    // The report, as CSV and as JSON, says what each terminal runs.
    QTemporaryDir out;
    QString answer;
    dialog.setSaveChooser(
        [&](QWidget*, const QString& caption, const QString&, const QString& filter, QString*) {
            EXPECT_EQ(caption, "Save Report");
            EXPECT_EQ(filter, "CSV Files(*.csv);;JSON Files(*.json)");
            return answer;
        });
    answer = out.filePath("fleet.csv");
    dialog.saveReportButton()->click();
    answer = out.filePath("fleet.json");
    dialog.saveReportButton()->click();
    EXPECT_EQ(tesmo::settings::value(tesmo::settings::updateReportPath), answer);

    const std::vector<QStringList> csv = parseCsv(readFile(out.filePath("fleet.csv")));
    ASSERT_EQ(csv.size(), size_t(kFleet + 1));
    EXPECT_EQ(csv[0], update::reportColumns());
    const QJsonArray json = QJsonDocument::fromJson(readFile(out.filePath("fleet.json")))
                                .object()
                                .value("terminals")
                                .toArray();
    ASSERT_EQ(json.size(), kFleet);
    for (int n = 0; n < kFleet; ++n) {
        const QStringList& row = csv[size_t(n + 1)];
        ASSERT_EQ(row.size(), 9) << n;
        const QJsonObject o = json[n].toObject();
        EXPECT_EQ(row[0], QStringLiteral("U%1").arg(n));
        EXPECT_EQ(o.value("dev_id").toString(), row[0]);
        EXPECT_EQ(row[1], QString::fromStdString(netns::terminalAddress(n)));
        const QString before =
            n == kUpToDate ? "app-main 1.2.0; app-web 1.0.3" : "app-main 1.1.0; app-web 1.0.3";
        const QString after =
            n == kKeepsOld ? "app-main 1.1.0; app-web 1.0.3" : "app-main 1.2.0; app-web 1.0.3";
        EXPECT_EQ(row[2], before) << n;
        EXPECT_EQ(row[3], after) << n;
        EXPECT_EQ(o.value("versions_after").toObject().value("app-main").toString(),
                  n == kKeepsOld ? "1.1.0" : "1.2.0");
        const QString result = n == kKeepsOld   ? "failed"
                               : n == kUpToDate ? "up-to-date"
                                                : "verified";
        EXPECT_EQ(row[4], result) << n;
        EXPECT_EQ(o.value("result").toString(), result);
        EXPECT_EQ(row[5], notice(model, n)) << n;
        const QDateTime start = QDateTime::fromString(row[6], Qt::ISODate);
        const QDateTime end = QDateTime::fromString(row[7], Qt::ISODate);
        EXPECT_TRUE(start.isValid() && end.isValid() && start <= end) << n;
        EXPECT_EQ(row[8].toInt(), n == kBreaksOff || n == kKeepsOld ? 2 : 1) << n;
        EXPECT_EQ(o.value("attempts").toInt(), row[8].toInt());
    }

    // A report that cannot be written: the box says why, nothing else changes.
    answer = out.filePath("missing/fleet.csv");
    {
        BoxAnswerer boxes({QMessageBox::Ok});
        dialog.saveReportButton()->click();
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].title, "Error");
        EXPECT_TRUE(
            boxes.seen()[0].text.startsWith("The report could not be written to " + answer + ": "))
            << boxes.seen()[0].text.toStdString();
    }
    EXPECT_FALSE(QFile::exists(answer));
}

TEST_F(FleetTest, TerminalsThatNeverComeBackOrLoseTheirRestoreToAQuickReboot) {
    fixture::BundleDir dir;
    ASSERT_TRUE(env::loadBundle(buildBundle(dir)));
    env::Sim sim;
    ASSERT_TRUE(sim.start(
        env::terminal(30, {"app-main 1.1.0"}, {"@reboot-delay = 0", "@reboot-silence = 600000"}) +
        env::terminal(31, {"app-main 1.1.0"}, {"@reboot-delay = 0"})));
    // Never back (silent from its reboot on): the verification's own clock moves two
    // minutes per probe, so its five-minute bound is reached after three unanswered probes.
    UpdateRun gone({env::device(30)});
    quickUpdaters(gone);
    qint64 fakeNow = 0;
    gone.setVerifyClock([&] { return fakeNow; });
    gone.setVerifyScheduler([&](int, QObject* context, std::function<void()> fn) {
        fakeNow += 120000;
        QTimer::singleShot(0, context, std::move(fn));
    });
    QSignalSpy goneDone(&gone, &UpdateRun::completed);
    ASSERT_TRUE(gone.start(true));
    ASSERT_TRUE(eventually([&] { return goneDone.size() == 1; }, 60000));
    EXPECT_EQ(gone.state(0), UpdateRun::State::Failed);
    EXPECT_EQ(gone.record(0).message, "no answer within 300 s after the reboot");
    EXPECT_EQ(gone.record(0).result, update::TerminalResult::Failed);
    EXPECT_TRUE(gone.record(0).after.isEmpty());
    EXPECT_EQ(gone.record(0).before, (update::AppVersions{{"app-main", "1.1.0"}, {"app-web", ""}}));

    // Down at once: the updater's restore meets the silence, so the verification, once the
    // terminal answers again, writes its update source back.
    UpdateRun quick({env::device(31)});
    quickUpdaters(quick);
    QSignalSpy quickDone(&quick, &UpdateRun::completed);
    ASSERT_TRUE(quick.start(true));
    ASSERT_TRUE(eventually([&] { return quickDone.size() == 1; }, 60000));
    EXPECT_EQ(quick.state(0), UpdateRun::State::Done);
    EXPECT_EQ(quick.record(0).message, "verified");
    EXPECT_EQ(quick.record(0).after,
              (update::AppVersions{{"app-main", "1.2.0"}, {"app-web", "1.0.3"}}));
    ASSERT_TRUE(sim.waitFor(env::restoredLine(31)));
    // The restore that counted came after the reboot.
    const std::vector<std::string> lines = sim.lines();
    size_t back = lines.size(), restored = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].compare(0, env::updateLine(31).size() + 9,
                             env::updateLine(31) + "rebooted:") == 0)
            back = std::min(back, i);
        if (lines[i].compare(0, env::restoredLine(31).size(), env::restoredLine(31)) == 0)
            restored = i;
    }
    EXPECT_LT(back, restored);
}

// What scripts/run.sh gives a new user: the demo site (scripts/demo-site.fleet), the demo
// bundle and the demo's own settings (scripts/demo-settings.ini): "Start Update" takes ten
// terminals at once after the canary, and the saved report says what each one runs.
TEST_F(FleetTest, TheDemoFleetUpdatesTenAtATimeBehindACanary) {
    const QString source = QString::fromLocal8Bit(qgetenv("TESMO_SOURCE_DIR"));
    QTemporaryDir demo;
    {
        QString ini = QString::fromUtf8(readFile(source + "/scripts/demo-settings.ini"));
        ASSERT_FALSE(ini.isEmpty());
        ini.replace("@DEMO@", demo.path());
        fixture::BundleDir::write(demo.filePath("tesmo-man.conf"), ini.toUtf8());
        const QSettings from(demo.filePath("tesmo-man.conf"), QSettings::IniFormat);
        QSettings to(QSettings::NativeFormat, QSettings::UserScope, tesmo::settings::kOrganization,
                     tesmo::settings::kApplication);
        for (const QString& key : from.allKeys())
            to.setValue(key, from.value(key));
    }
    const QString bundle = tesmo::settings::value(tesmo::settings::bundlePath);
    ASSERT_EQ(bundle, demo.filePath("demo-bundle.tar"));
    ASSERT_TRUE(fixture::run({"demo", bundle}));
    ASSERT_TRUE(env::loadBundle(bundle));

    std::string why, ready;
    const sim::Fleet site = demo_site::terminals(&why);
    ASSERT_FALSE(site.empty()) << why;
    std::vector<std::string> argv = demo_site::simulatorArgv(TERMINAL_SIM_PATH);
    for (const char* a : {"--reboot-delay", "300", "--reboot-silence", "300"})
        argv.push_back(a);
    netns::Child sim;
    ASSERT_TRUE(sim.start(argv, &why)) << why;
    ASSERT_TRUE(sim.waitForLine("terminal-sim ready", 10000, &ready));
    ASSERT_EQ(ready, "terminal-sim ready " + std::to_string(site.size()) + " terminals");

    // Every terminal that answers its REST calls in time; what each runs before and should
    // run after, as the report writes them: its apps, then the bundle's new ones.
    QVector<DeviceInfo> devices;
    std::vector<QString> before, after;
    const QList<BundleEntry> entries = KubBundle::instance()->entries();
    for (const sim::Terminal& t : site) {
        if (!demo_site::answersRestPromptly(t))
            continue;
        DeviceInfo d;
        d.devId.setBoth(QString::fromStdString(demo_site::key(t, "DEV_ID")));
        d.address.setBoth(QString::fromStdString(t.bind));
        devices.append(d);
        const QByteArray arch = QByteArray::fromStdString(demo_site::setting(t, "@arch", "armv7"));
        const QByteArray type =
            QByteArray::fromStdString(demo_site::setting(t, "@type", "speaker"));
        std::map<QString, QString> newest;
        std::vector<QString> fresh;
        for (const BundleEntry& e : entries)
            if (e.arch == arch && e.type == type) {
                newest[QString(e.name)] = QString(e.version);
                fresh.push_back(QString(e.name));
            }
        QStringList was, is;
        for (const auto& [name, version] : demo_site::apps(t)) {
            const QString n = QString::fromStdString(name);
            was << n + " " + QString::fromStdString(version);
            is << n + " " + (newest.count(n) ? newest[n] : QString::fromStdString(version));
            fresh.erase(std::remove(fresh.begin(), fresh.end(), n), fresh.end());
        }
        for (const QString& n : fresh) {
            was << n + " ";
            is << n + " " + newest[n];
        }
        before.push_back(was.join("; "));
        after.push_back(is.join("; "));
    }
    ASSERT_GT(devices.size(), 20);
    UpdateDlg dialog(devices);
    EXPECT_EQ(dialog.parallelBox()->value(), 10);
    EXPECT_TRUE(dialog.canaryBox()->isChecked());
    EXPECT_EQ(dialog.retriesBox()->value(), 1);
    UpdateRun& run = *dialog.model()->run();
    quickUpdaters(run);
    int mostBusy = 0;
    bool othersBeforeTheCanary = false;
    QObject::connect(&run, &UpdateRun::changed, [&] {
        mostBusy = std::max(mostBusy, run.summary().running);
        for (int row = 1; row < run.size(); ++row)
            othersBeforeTheCanary |= run.state(row) != UpdateRun::State::Waiting &&
                                     run.state(0) != UpdateRun::State::Done;
    });
    QSignalSpy completed(dialog.model(), &UpdateModel::completed);
    dialog.startButton()->click();
    ASSERT_TRUE(eventually([&] { return completed.size() == 1; }, 240000));
    EXPECT_EQ(mostBusy, 10);
    EXPECT_FALSE(othersBeforeTheCanary);
    EXPECT_EQ(dialog.summaryLabel()->text(),
              QStringLiteral("Done: %1  Failed: 0  Running: 0  Waiting: 0").arg(devices.size()));

    // The report goes where the demo's settings suggest; it names what each terminal runs.
    dialog.setSaveChooser(
        [&](QWidget*, const QString&, const QString& path, const QString&, QString*) {
            EXPECT_EQ(path, demo.filePath("update-report.csv"));
            return path;
        });
    dialog.saveReportButton()->click();
    const std::vector<QStringList> csv = parseCsv(readFile(demo.filePath("update-report.csv")));
    ASSERT_EQ(csv.size(), size_t(devices.size()) + 1);
    for (int n = 0; n < devices.size(); ++n) {
        const QStringList& row = csv[size_t(n) + 1];
        ASSERT_EQ(row.size(), 9) << n;
        EXPECT_EQ(row[0], devices[n].devId.current);
        EXPECT_EQ(row[2], before[size_t(n)]) << row[0].toStdString();
        if (before[size_t(n)] == after[size_t(n)]) {
            EXPECT_EQ(row[4], "up-to-date") << row[0].toStdString();
            continue;
        }
        EXPECT_EQ(row[3], after[size_t(n)]) << row[0].toStdString();
        EXPECT_EQ(row[4], "verified") << row[0].toStdString();
    }
}

TEST_F(FleetTest, TheRunSettingsAreKeptInTheSettingsStore) {
    namespace settings = tesmo::settings;
    settings::setValue(settings::updateParallel, "1");
    settings::setValue(settings::updateCanary, "0");
    settings::setValue(settings::updateRetries, "0");
    {
        UpdateDlg dialog({env::device(0)});
        EXPECT_EQ(dialog.parallelBox()->value(), 1);
        EXPECT_FALSE(dialog.canaryBox()->isChecked());
        EXPECT_EQ(dialog.retriesBox()->value(), 0);
        EXPECT_EQ(dialog.summaryLabel()->text(), "Done: 0  Failed: 0  Running: 0  Waiting: 0");
        dialog.parallelBox()->setValue(10);
        dialog.canaryBox()->setChecked(true);
        dialog.retriesBox()->setValue(2);
        EXPECT_EQ(dialog.model()->run()->settings().parallel, 10);
    }
    EXPECT_EQ(settings::value(settings::updateParallel), "10");
    EXPECT_EQ(settings::value(settings::updateCanary), "1");
    EXPECT_EQ(settings::value(settings::updateRetries), "2");
    UpdateDlg again({env::device(0)});
    EXPECT_EQ(again.parallelBox()->value(), 10);
    EXPECT_TRUE(again.canaryBox()->isChecked());
    EXPECT_EQ(again.retriesBox()->value(), 2);
    const RunSettings s = again.model()->run()->settings();
    EXPECT_EQ(s.parallel, 10);
    EXPECT_TRUE(s.canary);
    EXPECT_EQ(s.retries, 2);
    // A value beyond what the box takes comes back inside it.
    settings::setValue(settings::updateParallel, "1000");
    UpdateDlg clamped({env::device(0)});
    EXPECT_EQ(clamped.parallelBox()->value(), RunSettings::kMaxParallel);
}

int main(int argc, char** argv) {
    return env::runTests(argc, argv, &g_skip);
}

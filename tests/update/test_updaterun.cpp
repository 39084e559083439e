// The update run's scheduling on fake updaters (a table of cases: how many at once, the
// canary, retries, one completed per run), and the run's report in its two file forms.
#include "../shell/test_support.h"
#include "update/updatereport.h"
#include "update/updaterun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

using update::TerminalResult;

namespace {

// Five rounds of event processing, so work queued while one round is handled, such as a start
// posted from a finish, still runs before the caller looks at the run's state.
void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QVector<DeviceInfo> devices(int n) {
    QVector<DeviceInfo> out;
    for (int i = 0; i < n; ++i) {
        DeviceInfo d;
        d.devId.setBoth(QStringLiteral("F%1").arg(i));
        d.address.setBoth(QStringLiteral("127.0.9.%1").arg(i + 1));
        out.append(d);
    }
    return out;
}

// Fake updaters on a virtual clock: the run's starter only records the start; each
// attempt of terminal r takes durations[r] ticks and ends with the next letter of
// outcomes[r] ('o' success, 'f' failure; missing letters are successes).
struct FakeFleet {
    // One call of the starter: the row, its attempt number counted from 1 across every run of this
    // fleet, and the virtual tick it began at.
    struct Start {
        int row;
        int attempt;
        int tick;
    };

    // The spy is attached here, so it counts every completed signal for the fleet's whole life,
    // across repeated runs.
    FakeFleet(int n, RunSettings settings, std::vector<int> durations,
              std::map<int, std::string> outcomes)
        : run(devices(n)), durations(std::move(durations)), outcomes(std::move(outcomes)),
          completed(&run, &UpdateRun::completed) {
        run.setSettings(settings);
        // Nothing finishes inside the starter; it only schedules the end at tick + duration, and
        // runToEnd delivers that end later.
        run.setStarter([this](DeviceUpdater* u) {
            const int row = run.updaters().indexOf(u);
            const int attempt = ++attempts[row];
            starts.push_back({row, attempt, tick});
            endsAt[row] = tick + duration(row);
            // The size is taken after the insert, so it counts the row just started; the largest
            // value seen is the peak number of terminals in flight at once.
            mostInFlight = std::max(mostInFlight, int(endsAt.size()));
        });
    }

    // Rows past the end of durations, or every row when it is empty, take one tick per attempt.
    int duration(int row) const { return row < int(durations.size()) ? durations[size_t(row)] : 1; }

    // Runs until nothing is in flight; false when the run would not stop.
    bool runToEnd() {
        // start(true) returning false means nothing was prepared, which counts as a run that did
        // not stop.
        if (!run.start(true))
            return false;
        // The bound of 1000 ends only stops a scheduler that keeps starting; it is reported as
        // false.
        for (int guard = 0; guard < 1000; ++guard) {
            settle();
            // Checked after settle, so the starts caused by the last end have already been
            // recorded before the fleet is judged idle.
            if (endsAt.empty())
                return true;
            // The earliest end wins; the strict < keeps the first in map order on ties, so the
            // lowest row ends first when two share a tick.
            auto next = endsAt.begin();
            for (auto it = endsAt.begin(); it != endsAt.end(); ++it)
                if (it->second < next->second)
                    next = it;
            const int row = next->first;
            // The clock jumps straight to that end, and starts triggered by it are stamped with
            // this tick.
            tick = next->second;
            endsAt.erase(next);
            DeviceUpdater* u = run.updaters()[row];
            const std::string& o = outcomes[row];
            // The letter of the attempt now ending: with "fo", attempt 1 reads 'f' and fails,
            // attempt 2 reads 'o' and succeeds; a third attempt finds no letter and succeeds.
            const size_t attempt = size_t(attempts[row] - 1);
            if (attempt < o.size() && o[attempt] == 'f')
                emit u->fail(u->deviceId(), 7, QStringLiteral("download broke off"));
            else
                emit u->success(u->deviceId());
        }
        return false;
    }

    // The rows in start order, one entry per attempt, so a retried row appears again.
    std::vector<int> order() const {
        std::vector<int> out;
        for (const Start& s : starts)
            out.push_back(s.row);
        return out;
    }

    UpdateRun run;
    std::vector<int> durations;
    std::map<int, std::string> outcomes;
    // Never cleared, so a later run continues the count; that also moves the outcome letter used
    // for the row forward.
    std::map<int, int> attempts;
    std::map<int, int> endsAt; // in flight: row -> tick of its end
    std::vector<Start> starts;
    int tick = 0;
    int mostInFlight = 0;
    QSignalSpy completed;
};

// One table row: settings are {parallel, canary, retries} as the clamping test shows, and states
// and attempts are given per row.
struct ScheduleCase {
    const char* name;
    int terminals;
    RunSettings settings;
    std::vector<int> durations;
    std::map<int, std::string> outcomes;
    std::vector<int> order; // rows in the order they started
    int mostInFlight;
    std::vector<UpdateRun::State> states;
    std::vector<int> attempts;
};

using S = UpdateRun::State;
// Short names so the expected state lists of the table fit on one line.
constexpr S D = S::Done, F = S::Failed, N = S::NotStarted;

// In "retries come after the first pass", row 0 fails at tick 1 but its retry starts only after
// rows 1 to 4 have had their first starts, giving 0,1,2,3,4,0,3; row 3 fails both attempts with
// retries 1 and ends Failed.
const ScheduleCase kCases[] = {
    {"one at a time is the given order",
     4,
     {1, false, 0},
     {3, 1, 2, 1},
     {{1, "f"}},
     {0, 1, 2, 3},
     1,
     {D, F, D, D},
     {1, 1, 1, 1}},
    {"three at once never more",
     9,
     {3, false, 0},
     {5, 1, 2, 4, 1, 1, 3, 2, 1},
     {},
     {0, 1, 2, 3, 4, 5, 6, 7, 8},
     3,
     {D, D, D, D, D, D, D, D, D},
     {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"more at once than terminals", 3, {10, false, 0}, {}, {}, {0, 1, 2}, 3, {D, D, D}, {1, 1, 1}},
    {"the canary alone first, then three at once",
     6,
     {3, true, 0},
     {2, 1, 1, 1, 1, 1},
     {},
     {0, 1, 2, 3, 4, 5},
     3,
     {D, D, D, D, D, D},
     {1, 1, 1, 1, 1, 1}},
    {"a failing canary starts nothing else",
     5,
     {3, true, 2},
     {},
     {{0, "fff"}},
     {0, 0, 0},
     1,
     {F, N, N, N, N},
     {3, 0, 0, 0, 0}},
    {"a canary that fails once is tried again before the others",
     4,
     {2, true, 1},
     {},
     {{0, "fo"}},
     {0, 0, 1, 2, 3},
     2,
     {D, D, D, D},
     {2, 1, 1, 1}},
    {"retries come after the first pass",
     5,
     {2, false, 1},
     {1, 1, 3, 3, 1},
     {{0, "fo"}, {3, "ff"}},
     {0, 1, 2, 3, 4, 0, 3},
     2,
     {D, D, D, F, D},
     {2, 1, 1, 2, 1}},
    {"up to K retries, then failed",
     2,
     {1, false, 2},
     {},
     {{1, "fff"}},
     {0, 1, 1, 1},
     1,
     {D, F},
     {1, 3}},
};

class Schedule : public ::testing::TestWithParam<ScheduleCase> {};

} // namespace

// Each case runs the fleet to its end, then checks start order, the peak in flight, one
// completion, and each row's final state and attempt count.
TEST_P(Schedule, StartsInOrderWithinTheLimitsAndCompletesOnce) {
    const ScheduleCase& c = GetParam();
    FakeFleet fleet(c.terminals, c.settings, c.durations, c.outcomes);
    ASSERT_TRUE(fleet.runToEnd());
    EXPECT_EQ(fleet.order(), c.order);
    EXPECT_EQ(fleet.mostInFlight, c.mostInFlight);
    settle();
    EXPECT_EQ(fleet.completed.size(), 1);
    EXPECT_FALSE(fleet.run.isActive());
    for (int row = 0; row < c.terminals; ++row) {
        EXPECT_EQ(fleet.run.state(row), c.states[size_t(row)]) << "row " << row;
        EXPECT_EQ(fleet.run.record(row).attempts, c.attempts[size_t(row)]) << "row " << row;
    }
    // Every retry starts after every first attempt.
    int lastFirst = -1, firstRetry = int(fleet.starts.size());
    for (size_t i = 0; i < fleet.starts.size(); ++i) {
        // A canary's retry comes before the other rows' first attempts by design, so it is left
        // out of the ordering check.
        const bool canary = c.settings.canary && fleet.starts[i].row == 0;
        if (fleet.starts[i].attempt == 1)
            lastFirst = int(i);
        else if (!canary)
            firstRetry = std::min(firstRetry, int(i));
    }
    // With no retries firstRetry stays at the number of starts, so the check still holds.
    EXPECT_LT(lastFirst, firstRetry);
    const UpdateRun::Summary s = fleet.run.summary();
    // After the end nothing may be running or waiting; every terminal is done, failed or never
    // started.
    EXPECT_EQ(s.running + s.waiting, 0);
    EXPECT_EQ(s.done + s.failed + s.notStarted, c.terminals);
}

INSTANTIATE_TEST_SUITE_P(Cases, Schedule, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ScheduleCase>& info) {
                             // Test names allow only letters, digits and underscores, so "one at a
                             // time is the given order" becomes one_at_a_time_is_the_given_order.
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST(UpdateRunStart, NothingLeftDoesNothingAndAFailedOneRunsAgain) {
    FakeFleet fleet(3, {2, false, 0}, {}, {{1, "f"}});
    ASSERT_TRUE(fleet.runToEnd());
    ASSERT_EQ(fleet.completed.size(), 1);

    // A normal start takes only the failed terminal; its report row starts afresh.
    fleet.starts.clear();
    // The fake's attempt count for row 1 is now 2, so its outcome "f" has no second letter and
    // this attempt succeeds, while the run's own record counts it as attempt 1.
    ASSERT_TRUE(fleet.runToEnd());
    EXPECT_EQ(fleet.order(), (std::vector<int>{1}));
    EXPECT_EQ(fleet.completed.size(), 2);
    EXPECT_EQ(fleet.run.record(1).attempts, 1);
    EXPECT_EQ(fleet.run.record(1).result, TerminalResult::UpToDate);
    EXPECT_EQ(fleet.run.record(0).result, TerminalResult::UpToDate);

    // With every terminal done a normal start prepares nothing and emits nothing.
    EXPECT_FALSE(fleet.run.start(true));
    settle();
    EXPECT_EQ(fleet.completed.size(), 2);
    EXPECT_FALSE(fleet.run.isActive());

    // A forced start takes them all again.
    fleet.starts.clear();
    fleet.run.setForced(true);
    // Forcing restarts rows that are already done; each updater is checked to carry the forced
    // flag.
    ASSERT_TRUE(fleet.runToEnd());
    EXPECT_EQ(fleet.order(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(fleet.completed.size(), 3);
    for (DeviceUpdater* u : fleet.run.updaters())
        EXPECT_TRUE(u->forced());
}

TEST(UpdateRunStart, AStartDuringARunJoinsItAndTheSettingsAreClamped) {
    UpdateRun run(devices(3));
    // parallel below 1 rises to 1 and retries above the limit fall to kMaxRetries; the next call
    // shows the other two bounds.
    run.setSettings({0, false, 99});
    EXPECT_EQ(run.settings().parallel, 1);
    EXPECT_EQ(run.settings().retries, RunSettings::kMaxRetries);
    run.setSettings({500, false, -3});
    EXPECT_EQ(run.settings().parallel, RunSettings::kMaxParallel);
    EXPECT_EQ(run.settings().retries, 0);

    run.setSettings({1, false, 0});
    std::vector<int> started;
    // This starter never ends an attempt, so row 0 stays busy until the test emits its success by
    // hand.
    run.setStarter([&](DeviceUpdater* u) { started.push_back(run.updaters().indexOf(u)); });
    QSignalSpy completed(&run, &UpdateRun::completed);
    ASSERT_TRUE(run.start(true));
    EXPECT_EQ(started, (std::vector<int>{0}));
    // The busy terminal is left alone; nothing else starts while it runs.
    run.setForced(true);
    // A start during a run returns false and joins it: the busy row keeps running and the two
    // others keep waiting.
    EXPECT_FALSE(run.start(true));
    EXPECT_EQ(run.state(0), UpdateRun::State::Updating);
    EXPECT_EQ(run.summary().waiting, 2);
    DeviceUpdater* first = run.updaters()[0];
    emit first->success(first->deviceId());
    settle();
    EXPECT_EQ(started, (std::vector<int>{0, 1}));
    // Row 1 is running and row 2 still waits, so no completion yet.
    EXPECT_EQ(completed.size(), 0);
}

TEST(UpdateRunReport, TimesAttemptsAndResultsPerTerminal) {
    // Row 1 fails both of its attempts with retries 1, so its report shows two attempts and the
    // last message.
    FakeFleet fleet(2, {1, false, 1}, {}, {{1, "ff"}});
    int minute = 0;
    // Each call is one minute later than the one before, so every timestamp taken is strictly
    // later than those before it, which the strict comparisons below rely on.
    fleet.run.setDateClock(
        [&] { return QDateTime(QDate(2024, 6, 7), QTime(8, minute++, 0), Qt::UTC); });
    EXPECT_FALSE(fleet.run.hasReport());
    ASSERT_TRUE(fleet.runToEnd());
    EXPECT_TRUE(fleet.run.hasReport());
    const QVector<update::TerminalReport> rows = fleet.run.report();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].devId, "F0");
    EXPECT_EQ(rows[0].address, "127.0.9.1");
    EXPECT_EQ(rows[0].result, TerminalResult::UpToDate);
    EXPECT_EQ(rows[1].result, TerminalResult::Failed);
    EXPECT_EQ(rows[1].message, "download broke off");
    EXPECT_EQ(rows[1].attempts, 2);
    // The start of the first attempt, the end of the last.
    EXPECT_LT(rows[1].start, rows[1].end);
    EXPECT_LT(rows[0].end, rows[1].end);
}

namespace {

// start is in UTC and end carries a +8 hour offset, so the files show a time written with Z and
// one written with its offset.
update::TerminalReport sampleRow() {
    update::TerminalReport r;
    r.devId = QStringLiteral("T-1");
    r.address = QStringLiteral("10.77.1.2");
    r.before = {{"app-main", "1.1.0"}, {"app-web", "1.0.3"}};
    r.after = {{"app-main", "1.2.0"}, {"app-web", "1.0.3"}};
    r.result = TerminalResult::Verified;
    r.message = QStringLiteral("verified");
    r.start = QDateTime(QDate(2024, 6, 7), QTime(8, 9, 10), Qt::UTC);
    r.end = QDateTime(QDate(2024, 6, 7), QTime(8, 10, 0), Qt::OffsetFromUTC, 8 * 3600);
    r.attempts = 1;
    return r;
}

} // namespace

// A field holding a comma or quote is wrapped in quotes with inner quotes doubled, a newline
// inside a field is quoted as is, versions are joined as "name version; ", and each line ends in
// CRLF.
TEST(UpdateReportFiles, CsvIsRfc4180WithQuotedFieldsAndCrLf) {
    update::TerminalReport odd = sampleRow();
    odd.devId = QStringLiteral("大厅, \"东\"");
    odd.message = QStringLiteral("line one\nline two");
    odd.result = TerminalResult::Failed;
    update::TerminalReport waiting;
    waiting.devId = QStringLiteral("T-3");
    // A row that never started writes empty fields and 0 attempts.
    waiting.result = TerminalResult::NotStarted;
    const QByteArray csv = update::reportCsv({sampleRow(), odd, waiting});
    const QByteArray expected =
        "DEV_ID,ADDRESS,VERSIONS_BEFORE,VERSIONS_AFTER,RESULT,MESSAGE,START,END,ATTEMPTS\r\n"
        "T-1,10.77.1.2,app-main 1.1.0; app-web 1.0.3,app-main 1.2.0; app-web 1.0.3,verified,"
        "verified,2024-06-07T08:09:10Z,2024-06-07T08:10:00+08:00,1\r\n" +
        QStringLiteral("\"大厅, \"\"东\"\"\"").toUtf8() +
        ",10.77.1.2,app-main 1.1.0; app-web 1.0.3,app-main 1.2.0; app-web 1.0.3,failed,"
        "\"line one\nline two\",2024-06-07T08:09:10Z,2024-06-07T08:10:00+08:00,1\r\n"
        "T-3,,,,not-started,,,,0\r\n";
    EXPECT_EQ(csv.toStdString(), expected.toStdString());
}

// The same row as JSON: versions become objects keyed by app name, and a row never started has a
// null start and empty versions.
TEST(UpdateReportFiles, JsonHoldsTheSameRows) {
    update::TerminalReport waiting;
    waiting.devId = QStringLiteral("T-3");
    waiting.result = TerminalResult::NotStarted;
    QJsonParseError error;
    const QJsonDocument doc =
        QJsonDocument::fromJson(update::reportJson({sampleRow(), waiting}), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    const QJsonArray rows = doc.object().value("terminals").toArray();
    ASSERT_EQ(rows.size(), 2);
    const QJsonObject r = rows[0].toObject();
    EXPECT_EQ(r.value("dev_id").toString(), "T-1");
    EXPECT_EQ(r.value("address").toString(), "10.77.1.2");
    EXPECT_EQ(r.value("versions_before").toObject().value("app-main").toString(), "1.1.0");
    EXPECT_EQ(r.value("versions_after").toObject().value("app-main").toString(), "1.2.0");
    EXPECT_EQ(r.value("versions_after").toObject().value("app-web").toString(), "1.0.3");
    EXPECT_EQ(r.value("result").toString(), "verified");
    EXPECT_EQ(r.value("start").toString(), "2024-06-07T08:09:10Z");
    EXPECT_EQ(r.value("end").toString(), "2024-06-07T08:10:00+08:00");
    EXPECT_EQ(r.value("attempts").toInt(), 1);
    const QJsonObject w = rows[1].toObject();
    EXPECT_EQ(w.value("result").toString(), "not-started");
    EXPECT_TRUE(w.value("start").isNull());
    EXPECT_TRUE(w.value("versions_after").toObject().isEmpty());
}

TEST(UpdateReportFiles, SavedByTheSuffixWholeOrNotAtAll) {
    QTemporaryDir dir;
    // The suffix picks the format regardless of case, since ".JSON" yields JSON.
    const QString csv = dir.filePath("report.csv"), json = dir.filePath("report.JSON");
    QString error;
    ASSERT_TRUE(update::saveReport(csv, {sampleRow()}, &error)) << error.toStdString();
    ASSERT_TRUE(update::saveReport(json, {sampleRow()}, &error)) << error.toStdString();
    QFile c(csv), j(json);
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    ASSERT_TRUE(j.open(QIODevice::ReadOnly));
    EXPECT_EQ(c.readAll(), update::reportCsv({sampleRow()}));
    EXPECT_EQ(j.readAll(), update::reportJson({sampleRow()}));

    // Saving again replaces the file whole.
    update::TerminalReport other = sampleRow();
    other.devId = QStringLiteral("T-2");
    // Writing again to the same path leaves only the new rows.
    ASSERT_TRUE(update::saveReport(csv, {other}, &error));
    c.close();
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    EXPECT_EQ(c.readAll(), update::reportCsv({other}));

    // A folder that does not exist: an error, and nothing is left anywhere.
    const QString missing = dir.filePath("no/such/folder/report.csv");
    error.clear();
    // The save fails with an error text, the target does not appear, and the folder still holds
    // only the two earlier files.
    EXPECT_FALSE(update::saveReport(missing, {sampleRow()}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

int main(int argc, char** argv) {
    // Called before the test framework and the application object are made.
    tesmo::test::isolateEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    // The application object must exist for the signals, spies and event processing the tests use.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

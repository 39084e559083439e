/*
 * Tests the logging service: how formatLine builds one line from a time, a source context and a
 * message, how dateKey makes a numeric day key, and how a LogService writes to one file per day.
 * The fixture gives the service a clock lambda that reads the fixture's `now` field, so a test
 * moves time by assigning `now` before a write. The first write of a day opens that day's file. It
 * writes a "cleanOldFiles()" header and one "<name> - delete" line per removed file, then the
 * message. A directory that can't be made falls back to a second one, and with neither the service
 * opens no stream.
 */
#include "shell/service_controller.h"

#include <QDir>
#include <QFile>
#include <QMessageLogContext>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <vector>

using tesmo::LogService;

namespace {

// Builds a local QDateTime down to the millisecond, so expected prefixes are exact; a millisecond
// field of 7 prints as ".007".
QDateTime at(int y, int mo, int d, int h, int mi, int s, int ms) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// Returns an empty list when the file can't be opened, so a missing file compares equal to an
// empty expectation.
QStringList readLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    // Every written line ends in '\n', so the split leaves one empty trailing element; dropping it
    // makes the size equal the number of lines written.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Opening with WriteOnly creates an empty file or truncates one; ASSERT_TRUE here only returns
// from this helper, not from the calling test.
void touchFile(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// One formatLine case: a null file means a context without source, and expected is the exact
// output.
struct LineCase {
    const char* file;
    int line;
    const char* message;
    const char* expected;
};

} // namespace

TEST(LogLine, FormatTable) {
    const QDateTime now = at(2026, 12, 8, 9, 5, 3, 7);
    // From the table: with no file the tag is empty, leaving two spaces; a message starting with
    // '[' passes through without a time; only the name after the last '/' or '\\' is shown; lines
    // from service_controller.cpp get no tag; "%1" is not substituted; empty and non-ASCII
    // messages keep the prefix.
    const LineCase cases[] = {
        {nullptr, 0, "hello", "[09:05:03.007]  hello"},
        {nullptr, 0, "[x] hello", "[x] hello"},
        {"/src/app/shell/main.cpp", 42, "hello", "[09:05:03.007] [main.cpp:42] hello"},
        {"C:\\src\\dlg.cpp", 7, "hi", "[09:05:03.007] [dlg.cpp:7] hi"},
        {"a\\b/c.cpp", 1, "x", "[09:05:03.007] [c.cpp:1] x"},
        {"a/b\\d.cpp", 2, "x", "[09:05:03.007] [d.cpp:2] x"},
        {"/x/service_controller.cpp", 9, "own", "[09:05:03.007]  own"},
        {"/x/main.cpp", 3, "[tag] raw", "[tag] raw"},
        {nullptr, 0, "50%1 %2", "[09:05:03.007]  50%1 %2"},
        {nullptr, 0, "", "[09:05:03.007]  "},
        {nullptr, 0, "正在运行", "[09:05:03.007]  正在运行"},
    };
    for (const LineCase& c : cases) {
        const QMessageLogContext context(c.file, c.line, nullptr, "default");
        EXPECT_EQ(LogService::formatLine(now, context, QString::fromUtf8(c.message)),
                  QString::fromUtf8(c.expected))
            << (c.file ? c.file : "(no file)") << " " << c.message;
    }
    // A default context has no file; midnight and the last millisecond of a day both keep the
    // fixed-width time field.
    const QMessageLogContext none;
    EXPECT_EQ(LogService::formatLine(at(2026, 1, 1, 0, 0, 0, 0), none, "m"), "[00:00:00.000]  m");
    EXPECT_EQ(LogService::formatLine(at(2026, 1, 1, 23, 59, 59, 999), none, "m"),
              "[23:59:59.999]  m");
}

// The day key reads as year*10000 + month*100 + day, so rolling into a new year still gives a
// larger key.
TEST(LogLine, DateKey) {
    EXPECT_EQ(tesmo::dateKey(QDate(2026, 12, 8)), 20261208);
    EXPECT_EQ(tesmo::dateKey(QDate(2027, 1, 1)), 20270101);
}

// Each test gets a fresh temporary directory, with "logs" and "fallback" below it; the clock
// returns `now`.
class DailyLog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        logs = tmp.path() + "/logs";
        // The lambda captures this; `service` is declared after `tmp`, so it is destroyed first,
        // before the directory is removed.
        service = std::make_unique<LogService>(
            LogService::Config{logs, tmp.path() + "/fallback", [this] { return now; }});
    }
    // An empty context yields no source tag, so lines read "[time]  message".
    void log(const QString& message) { service->write(QtInfoMsg, QMessageLogContext(), message); }
    // The window program's file name for a day key, with the "tesmo-man-" prefix.
    QString file(int key) const { return logs + "/tesmo-man-" + QString::number(key) + ".log"; }

    QTemporaryDir tmp;
    QString logs;
    QDateTime now = at(2026, 12, 8, 9, 0, 0, 0);
    std::unique_ptr<LogService> service;
};

TEST_F(DailyLog, FirstMessageCreatesTheDayFileAndRemovesFilesOlderThanTenDays) {
    ASSERT_TRUE(QDir().mkpath(logs));
    // A directory with a day-file name must survive cleaning, since only files are removed.
    ASSERT_TRUE(QDir().mkpath(logs + "/tesmo-man-20200101.log")); // a directory: kept
    // The key ten days before today is kept and the one eleven days before is deleted. Key 1
    // counts as old. Names whose tail isn't a plain number, whose number is too long, or with
    // another prefix are kept.
    const QStringList old = {"tesmo-man-20261127.log", "tesmo-man-20251208.log", "tesmo-man-1.log"};
    const QStringList kept = {"tesmo-man-20261128.log",
                              "tesmo-man-20261207.log",
                              "other.log",
                              "tesmo-man-abc.log",
                              "tesmo-man-20261101-old.log",
                              "tesmo-man-99999999999999999999999.log"};
    for (const QString& name : old + kept)
        touchFile(logs + "/" + name);

    // One write both opens the day file and runs cleaning.
    log("hello");

    for (const QString& name : old)
        EXPECT_FALSE(QFile::exists(logs + "/" + name)) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFile::exists(logs + "/" + name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo(logs + "/tesmo-man-20200101.log").isDir());

    const QStringList lines = readLines(file(20261208));
    ASSERT_EQ(lines.size(), 5) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.first(), "cleanOldFiles()");
    // Deletion order follows the directory listing, so the three delete lines are sorted before
    // comparing.
    QStringList deleted = lines.mid(1, 3);
    deleted.sort();
    EXPECT_EQ(deleted, QStringList({"tesmo-man-1.log - delete", "tesmo-man-20251208.log - delete",
                                    "tesmo-man-20261127.log - delete"}));
    EXPECT_EQ(lines.last(), "[09:00:00.000]  hello");
    EXPECT_EQ(service->activeDir(), logs);
}

TEST_F(DailyLog, SameDayAppendsAndMidnightSwitchesFileAndCleansAgain) {
    ASSERT_TRUE(QDir().mkpath(logs));
    touchFile(logs + "/tesmo-man-20261128.log");
    log("one");
    // The last millisecond of the day still uses the same file, and no second header is written.
    now = at(2026, 12, 8, 23, 59, 59, 999);
    log("two");
    EXPECT_TRUE(QFile::exists(logs + "/tesmo-man-20261128.log"));
    EXPECT_EQ(readLines(file(20261208)),
              QStringList({"cleanOldFiles()", "[09:00:00.000]  one", "[23:59:59.999]  two"}));

    // Crossing midnight opens a new file and cleans again; the file kept before is now past ten
    // days.
    now = at(2026, 12, 9, 0, 0, 0, 1);
    log("three");
    EXPECT_FALSE(QFile::exists(logs + "/tesmo-man-20261128.log"));
    EXPECT_EQ(readLines(file(20261208)).size(), 3);
    const QStringList next = readLines(file(20261209));
    EXPECT_EQ(next, QStringList({"cleanOldFiles()", "tesmo-man-20261128.log - delete",
                                 "[00:00:00.001]  three"}));
}

// Content already in the day file is kept, so the file is opened for appending.
TEST_F(DailyLog, AppendsToAnExistingDayFile) {
    ASSERT_TRUE(QDir().mkpath(logs));
    {
        QFile f(file(20261208));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier run\n");
    }
    log("later");
    const QStringList lines = readLines(file(20261208));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "earlier run");
    EXPECT_EQ(lines.last(), "[09:00:00.000]  later");
}

TEST_F(DailyLog, ConsoleLogCreatesNoDirectory) {
    // Console logging is global state, so it is turned off right after use to keep later tests on
    // files.
    tesmo::setConsoleLog(true);
    log("to stdout");
    tesmo::setConsoleLog(false);
    EXPECT_FALSE(QFileInfo::exists(logs));
    // With console logging the service never chooses a directory, so activeDir stays empty.
    EXPECT_TRUE(service->activeDir().isEmpty());
}

TEST_F(DailyLog, UnwritableDirectoryFallsBackToDataDirectory) {
    // A regular file where the parent directory should be: no one can create it.
    touchFile(tmp.path() + "/blocked");
    LogService blocked(LogService::Config{tmp.path() + "/blocked/logs", tmp.path() + "/fallback",
                                          [this] { return now; }});
    blocked.write(QtWarningMsg, QMessageLogContext(), "kept");
    EXPECT_EQ(blocked.activeDir(), tmp.path() + "/fallback");
    EXPECT_EQ(readLines(tmp.path() + "/fallback/tesmo-man-20261208.log").last(),
              "[09:00:00.000]  kept");
}

TEST_F(DailyLog, NoUsableDirectoryGivesNoStream) {
    touchFile(tmp.path() + "/blocked");
    LogService blocked(LogService::Config{
        tmp.path() + "/blocked/logs", tmp.path() + "/blocked/fallback", [this] { return now; }});
    // Both directories sit under the blocking file, so no day file can be opened; the write after
    // it must still return.
    EXPECT_EQ(blocked.openDailyLog(20261208), nullptr);
    blocked.write(QtInfoMsg, QMessageLogContext(), "goes to stdout");
    EXPECT_TRUE(blocked.activeDir().isEmpty());
}

// The command-line program: its own daily file beside the window's, cleaning only its own
// old files, and every console line (with "-c", and the service's notes) on its console
// stream, never on standard output where its results go.
TEST_F(DailyLog, AnotherProgramKeepsItsOwnFilesAndConsole) {
    ASSERT_TRUE(QDir().mkpath(logs));
    for (const char* name : {"tesmo-man-20261101.log", "tesmo-cli-20261101.log"})
        touchFile(logs + "/" + name);
    // An anonymous temporary file receives this program's console output so the test can read it
    // back.
    std::FILE* console = std::tmpfile();
    ASSERT_NE(console, nullptr);
    LogService cli(LogService::Config{logs, tmp.path() + "/fallback", [this] { return now; }},
                   tesmo::LogIdentity{QStringLiteral("tesmo-cli"), console, false});
    cli.write(QtInfoMsg, QMessageLogContext(), "scan");
    EXPECT_EQ(readLines(logs + "/tesmo-cli-20261208.log").last(), "[09:00:00.000]  scan");
    // Cleaning removes only files with the program's own prefix; the window's old file remains.
    EXPECT_FALSE(QFile::exists(logs + "/tesmo-cli-20261101.log"));
    EXPECT_TRUE(QFile::exists(logs + "/tesmo-man-20261101.log"));
    EXPECT_FALSE(QFile::exists(file(20261208)));

    tesmo::setConsoleLog(true);
    cli.write(QtInfoMsg, QMessageLogContext(), "to the console");
    tesmo::setConsoleLog(false);
    // Writes left the position at the end; rewind before reading back.
    std::rewind(console);
    char buf[256] = {};
    // One byte is left in the zeroed buffer, and n bounds the string built from it.
    const size_t n = std::fread(buf, 1, sizeof buf - 1, console);
    std::fclose(console);
    // The file was not announced ("filename: ..."), and the console line went to the stream.
    EXPECT_EQ(std::string(buf, n), "[09:00:00.000]  to the console\n");
}

// Four threads each write 200 lines through one service at the same fixed time.
TEST_F(DailyLog, LinesFromManyThreadsNeverInterleave) {
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i)
                log(QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(40, 'x'));
        });
    for (std::thread& th : threads)
        th.join();
    const QStringList lines = readLines(file(20261208));
    // 4 * 200 = 800 lines plus the single cleaning header gives 801.
    ASSERT_EQ(lines.size(), kThreads * kLines + 1);
    EXPECT_EQ(lines.first(), "cleanOldFiles()");
    // Each line must be one whole message: a torn or merged write breaks this exact shape of
    // prefix, text and 40 'x'.
    const QRegularExpression shape(
        QStringLiteral("^\\[09:00:00\\.000\\]  thread \\d line \\d+ x{40}$"));
    for (int i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(shape.match(lines[i]).hasMatch()) << lines[i].toStdString();
}

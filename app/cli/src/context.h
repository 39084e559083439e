// What every command gets: its parsed arguments and the global choices (format, scan wait,
// device type), and the helpers that print results, usage errors and progress.
#pragma once

#include "cli/args.h"
#include "cli/output.h"
#include "cli/target.h"
#include "cli/texts.h"

#include "devicetable/deviceinfo.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdio>

namespace cli {

class Session;

// Where results go: the process's standard output as it was given. Everything else that
// writes to standard output inside the process (a library's log, for one) lands on standard
// error instead, so results can be piped into a reader.
std::FILE* results();
// Sets that up; once, at the start.
void separateResults();

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct Context {
    QString command;
    Arguments args;
    Format format = Format::Text;
    int waitMs = 2000;
    int deviceType = 0;
    QStringList textColumns;    // --columns
    bool progressShown = false; // standard error is a terminal

    // Prints `message` and the hint to this command's help on standard error; returns 2.
    int usage(const QString& message) const;
    // Prints an error that is not the caller's fault (a server that cannot listen) on
    // standard error; returns 1.
    int failure(const QString& message) const;
    // Prints the report on standard output; returns its exit status.
    int finish(Report& report) const;
    // One line on standard error when it is a terminal (long work: probe, update, play).
    void progress(const QString& line) const;
};

// The terminals a command acts on: the selected rows of a fresh scan, and the names the
// target gave that did not answer it.
struct Selection {
    QVector<DeviceInfo> devices;
    QStringList missing;
};

// Parses TARGET (a usage error returns false with *status set), scans (stopping early when
// every named terminal answered) and selects.
bool selectTargets(const Context& ctx, Session& session, const QString& targetText,
                   Selection* selection, int* status);

// A report of outcomes: DEV_ID, ADDRESS, the `extra` columns, RESULT, NOTICE. Missing
// terminals come first as failed rows.
Report outcomeReport(const Context& ctx, const QStringList& extra, const Selection& selection);
// Appends one terminal's row to an outcome report: the terminal's reported value for every
// table column, unless `values` has one for that key.
void addOutcome(Report& report, const DeviceInfo& device, bool ok, const QString& notice,
                const QMap<QString, QString>& values = {});

// The commands.
int runScan(Context& ctx);
int runProbe(Context& ctx);
int runSet(Context& ctx);
int runReboot(Context& ctx);
int runFscheck(Context& ctx);
int runPlaySound(Context& ctx);
int runTts(Context& ctx);
int runPlay(Context& ctx);
int runExport(Context& ctx);
int runImport(Context& ctx);
int runUpdate(Context& ctx);

} // namespace cli

// Public: the report of an update run, one row per terminal, and its two file forms: CSV
// (RFC 4180: comma-separated, quoted where needed, CR LF line ends, UTF-8) and JSON. Pure
// functions, no widgets.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace update {

// App names and versions, in the order the terminal lists them.
using AppVersions = QList<QPair<QString, QString>>;

enum class TerminalResult {
    None,       // not part of a run yet
    Verified,   // updated, and after its reboot it runs every version it was given
    UpToDate,   // nothing needed an update
    Failed,     // the update or its verification failed (message says why)
    NotStarted, // the run stopped before this terminal's turn (its canary failed)
};

struct TerminalReport {
    QString devId;
    QString address;
    AppVersions before; // before the update, as it listed them
    AppVersions after;  // after the reboot (or as before when nothing was updated)
    TerminalResult result = TerminalResult::None;
    QString message; // the last text the terminal's row showed
    QDateTime start; // first attempt of the run
    QDateTime end;   // when its result was known
    int attempts = 0;
};

// The result as written in the files: "verified", "up-to-date", "failed", "not-started", or
// empty.
QString resultText(TerminalResult result);
// "app-main 1.2.0; app-web 1.0.3"
QString versionsText(const AppVersions& versions);
// The CSV header keys, in column order.
const QStringList& reportColumns();

QByteArray reportCsv(const QVector<TerminalReport>& rows);
// {"terminals":[{"dev_id":..., "address":..., "versions_before":{name: version},
// "versions_after":{...}, "result":..., "message":..., "start":..., "end":...,
// "attempts":N}]}; times in ISO 8601 with their offset, null when unknown.
QByteArray reportJson(const QVector<TerminalReport>& rows);

// Saves the report as JSON when path ends in ".json" (any case), as CSV otherwise; whole or
// not at all. The reason of a failure goes to *error.
bool saveReport(const QString& path, const QVector<TerminalReport>& rows, QString* error);

} // namespace update

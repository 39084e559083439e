/*
 * Turns per-terminal update results into a report file in CSV or JSON. Shared helpers give both
 * formats the same result words and time text. Version lists are a single text cell in CSV and an
 * object in JSON. saveReport picks the format from the file extension and writes the bytes through
 * saveAtomically.
 */
#include "update/updatereport.h"

#include "shell/filewriting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace update {

namespace {

QString timeText(const QDateTime& t) {
    // An invalid time gives an empty string. A valid one is converted to a fixed offset equal to
    // its own, which keeps the same instant and wall time, and is then rendered in ISO form.
    return t.isValid() ? t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate) : QString();
}

QJsonValue timeValue(const QDateTime& t) {
    // In JSON, a missing time becomes null instead of an empty string.
    return t.isValid() ? QJsonValue(timeText(t)) : QJsonValue(QJsonValue::Null);
}

QJsonObject versionsObject(const AppVersions& versions) {
    QJsonObject o;
    // The JSON object is keyed by app name, so a later duplicate name replaces an earlier one,
    // whereas the CSV text keeps both.
    for (const auto& [name, version] : versions)
        o.insert(name, version);
    return o;
}

} // namespace

QString resultText(TerminalResult result) {
    switch (result) {
    case TerminalResult::Verified:
        return QStringLiteral("verified");
    case TerminalResult::UpToDate:
        return QStringLiteral("up-to-date");
    case TerminalResult::Failed:
        return QStringLiteral("failed");
    case TerminalResult::NotStarted:
        return QStringLiteral("not-started");
    // None falls through to an empty string, leaving the RESULT cell blank.
    case TerminalResult::None:
        break;
    }
    return QString();
}

QString versionsText(const AppVersions& versions) {
    QStringList parts;
    for (const auto& [name, version] : versions)
        parts << name + QLatin1Char(' ') + version;
    return parts.join(QStringLiteral("; "));
}

const QStringList& reportColumns() {
    static const QStringList columns = {
        QStringLiteral("DEV_ID"),          QStringLiteral("ADDRESS"),
        QStringLiteral("VERSIONS_BEFORE"), QStringLiteral("VERSIONS_AFTER"),
        QStringLiteral("RESULT"),          QStringLiteral("MESSAGE"),
        QStringLiteral("START"),           QStringLiteral("END"),
        QStringLiteral("ATTEMPTS")};
    return columns;
}

QByteArray reportCsv(const QVector<TerminalReport>& rows) {
    // The header row comes first, and each data row lists its values in reportColumns order, so
    // the two must change together.
    QByteArray out = tesmo::files::csvRecord(reportColumns());
    for (const TerminalReport& r : rows)
        out += tesmo::files::csvRecord({r.devId, r.address, versionsText(r.before),
                                        versionsText(r.after), resultText(r.result), r.message,
                                        timeText(r.start), timeText(r.end),
                                        QString::number(r.attempts)});
    return out;
}

QByteArray reportJson(const QVector<TerminalReport>& rows) {
    QJsonArray terminals;
    for (const TerminalReport& r : rows) {
        QJsonObject o;
        o.insert(QStringLiteral("dev_id"), r.devId);
        o.insert(QStringLiteral("address"), r.address);
        o.insert(QStringLiteral("versions_before"), versionsObject(r.before));
        o.insert(QStringLiteral("versions_after"), versionsObject(r.after));
        o.insert(QStringLiteral("result"), resultText(r.result));
        o.insert(QStringLiteral("message"), r.message);
        o.insert(QStringLiteral("start"), timeValue(r.start));
        o.insert(QStringLiteral("end"), timeValue(r.end));
        o.insert(QStringLiteral("attempts"), r.attempts);
        terminals.append(o);
    }
    QJsonObject top;
    top.insert(QStringLiteral("terminals"), terminals);
    // The array sits under "terminals" in a top-level object. An empty row list still writes that
    // key with an empty array.
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

bool saveReport(const QString& path, const QVector<TerminalReport>& rows, QString* error) {
    // The extension test ignores case, so report.JSON is written as JSON. Every other path,
    // including one without an extension, gets CSV.
    const bool json = path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive);
    return tesmo::files::saveAtomically(path, json ? reportJson(rows) : reportCsv(rows), error);
}

} // namespace update

// Public: what a command prints on standard output: one table of terminals, as a readable
// table, as one JSON document or as CSV (RFC 4180). Nothing else ever goes to standard
// output, so it can be piped into a JSON or CSV reader. Pure.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace cli {

enum class Format { Text, Json, Csv };

// The column with each terminal's outcome, "ok" or "failed", in reports of commands that act.
inline constexpr char kResultColumn[] = "RESULT";
inline constexpr char kOk[] = "ok";
inline constexpr char kFailed[] = "failed";

struct Report {
    QString command;
    QStringList columns;       // keys, in order
    QVector<QStringList> rows; // one value per column
    // Columns of the readable table when it would be too wide with all; empty: all of them.
    QStringList textColumns;

    // Index of RESULT, or -1 for reports without outcomes (scan, probe).
    int resultColumn() const { return columns.indexOf(QLatin1String(kResultColumn)); }
    int failedCount() const;
    // 0 when every terminal succeeded, 1 when one failed (or when an acting command selected
    // none).
    int exitStatus() const;
};

// Text: the columns padded to the widest value (East Asian wide characters count two), line
// ends inside values shown as spaces. JSON: {"command":..., "terminals":[{key:value,...}],
// then "succeeded" and "failed" for reports with outcomes}, UTF-8. CSV: a header of the keys,
// then one line per terminal, every value quoted where RFC 4180 needs it.
QByteArray render(const Report& report, Format format);

// Columns a terminal shows on the screen: wide characters take two.
int displayWidth(const QString& text);

} // namespace cli

/*
 * Reads a plan: a CSV sheet whose header names DEV_ID and/or HW_ADDR plus settable keys, and whose
 * rows give each terminal's new values. readPlan parses with parseCsv, checks every field for
 * UTF-8, then validates the header and each row in turn. The first problem found stops it, with an
 * error message prefixed by its line.
 */
#include "cli/plan.h"

#include "cli/csv.h"
#include "cli/texts.h"

#include <QHash>

namespace cli {

namespace {

const char kDevId[] = "DEV_ID";
const char kHwAddr[] = "HW_ADDR";

QString at(int line, const QString& text) {
    return Cli::tr("line %1: %2").arg(line).arg(text);
}

} // namespace

// `settable` lists the column names a plan may set. On false, `*error` says why and `plan` may
// hold a partial result.
bool readPlan(const char* data, std::size_t size, const QStringList& settable, Plan* plan,
              QString* error) {
    *plan = Plan();
    const CsvResult csv = parseCsv(data, size);
    if (!csv.ok()) {
        *error = at(csv.errorLine, QString::fromStdString(csv.error));
        return false;
    }
    // Every field is checked for UTF-8 before any is converted with fromStdString, so bad bytes
    // never reach QString.
    for (const CsvRecord& record : csv.records)
        for (const std::string& field : record.fields)
            if (!validUtf8(field)) {
                *error = at(record.line, Cli::tr("the text is not UTF-8; save the sheet as "
                                                 "\"CSV UTF-8\""));
                return false;
            }
    if (csv.records.empty()) {
        *error = Cli::tr("the plan is empty: its first line names the columns");
        return false;
    }

    const CsvRecord& header = csv.records.front();
    int devIdColumn = -1;
    int hwAddrColumn = -1;
    QVector<int> keyColumns;
    QHash<QString, int> seen;
    for (int c = 0; c < int(header.fields.size()); ++c) {
        // Header names are trimmed. Each must be non-empty, unique, and either DEV_ID, HW_ADDR or
        // one of the settable keys.
        const QString name = QString::fromStdString(header.fields[size_t(c)]).trimmed();
        if (name.isEmpty()) {
            *error = at(header.line, Cli::tr("column %1 has no name").arg(c + 1));
            return false;
        }
        if (seen.contains(name)) {
            *error = at(header.line, Cli::tr("column %1 is named twice").arg(name));
            return false;
        }
        seen.insert(name, c);
        if (name == QLatin1String(kDevId)) {
            devIdColumn = c;
        } else if (name == QLatin1String(kHwAddr)) {
            hwAddrColumn = c;
        } else if (settable.contains(name)) {
            plan->keys.append(name);
            keyColumns.append(c);
        } else {
            QString hint;
            // A semicolon in a name suggests the sheet was saved with semicolons as separators, so
            // the error gets a hint.
            if (name.contains(QLatin1Char(';')))
                hint = Cli::tr(" (the fields seem to be separated by \";\": save the sheet with "
                               "commas)");
            *error = at(header.line, Cli::tr("%1 is not a column that can be set; columns: %2%3")
                                         .arg(name, settable.join(QStringLiteral(", ")), hint));
            return false;
        }
    }
    if (devIdColumn < 0 && hwAddrColumn < 0) {
        *error = at(header.line, Cli::tr("the header names neither DEV_ID nor HW_ADDR"));
        return false;
    }

    QHash<QString, int> devIds;
    QHash<QString, int> hwAddrs;
    for (size_t r = 1; r < csv.records.size(); ++r) {
        const CsvRecord& record = csv.records[r];
        const auto cell = [&](int c) {
            return c >= 0 && size_t(c) < record.fields.size()
                       ? QString::fromStdString(record.fields[size_t(c)])
                       : QString();
        };
        bool any = false;
        // Rows whose cells are all empty are skipped, such as ",,,". A non-empty cell past the
        // header is an error, but empty trailing cells are tolerated.
        for (size_t c = 0; c < record.fields.size(); ++c) {
            if (record.fields[c].empty())
                continue;
            if (c >= header.fields.size()) {
                *error = at(record.line, Cli::tr("more cells than the header has columns"));
                return false;
            }
            any = true;
        }
        if (!any)
            continue;
        PlanRow row;
        row.line = record.line;
        row.devId = cell(devIdColumn).trimmed();
        row.hwAddr = cell(hwAddrColumn).trimmed();
        // A row " ,," is not skipped, since " " is not empty. Its trimmed DEV_ID is empty, though,
        // so it fails here.
        if (row.devId.isEmpty() && row.hwAddr.isEmpty()) {
            *error = at(record.line, Cli::tr("the row names no terminal (DEV_ID or HW_ADDR)"));
            return false;
        }
        // A terminal is named by its DEV_ID when the row has one, else by its HW_ADDR.
        QHash<QString, int>& names = row.devId.isEmpty() ? hwAddrs : devIds;
        const QString& name = row.devId.isEmpty() ? row.hwAddr : row.devId;
        // The error names the earlier line, stored as the hash value when that name was first
        // planned.
        if (names.contains(name)) {
            *error =
                at(record.line,
                   Cli::tr("%1 was already planned on line %2").arg(name).arg(names.value(name)));
            return false;
        }
        names.insert(name, record.line);
        for (int k = 0; k < keyColumns.size(); ++k) {
            const QString value = cell(keyColumns[k]);
            // An empty cell leaves that key unset for the row. Values are not trimmed, and a row
            // may end up with no values at all.
            if (!value.isEmpty())
                row.values.append({plan->keys[k], value});
        }
        plan->rows.append(row);
    }
    if (plan->rows.isEmpty()) {
        *error = Cli::tr("the plan names no terminal");
        return false;
    }
    return true;
}

} // namespace cli

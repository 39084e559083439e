// Public: a settings plan for a whole site, read from a spreadsheet saved as CSV: one row
// per terminal, named by DEV_ID or HW_ADDR, one column per table key to set. Pure over the
// file's bytes (Qt Core only for the texts).
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstddef>

namespace cli {

struct PlanRow {
    int line = 0;   // where the row starts in the file
    QString devId;  // trimmed; may be empty when HW_ADDR names the terminal
    QString hwAddr; // trimmed
    // Key and value of every non-empty cell of a settable column, in column order; values
    // as written.
    QList<QPair<QString, QString>> values;
};

struct Plan {
    QStringList keys; // the settable columns of the header, in file order
    QVector<PlanRow> rows;
};

// Reads a plan. `settable` lists the keys a row may set. The header names DEV_ID, HW_ADDR
// (at least one of them) and settable keys, each once, blanks around names ignored. Rows with
// no value at all are skipped; a row must name its terminal; no terminal twice; no cell past
// the header's. The text must be UTF-8 (a byte-order mark is fine). False with a message
// that names the line otherwise.
bool readPlan(const char* data, std::size_t size, const QStringList& settable, Plan* plan,
              QString* error);

} // namespace cli

// Public: which terminals of a fresh scan a command works on. A TARGET is a comma-separated
// list of selectors: "all", a DEV_ID, an IPv4 address (the ADDRESS column), or COLUMN=PATTERN,
// a glob on one column of the table ("*" any run, every other character itself; the whole
// value must match). A DEV_ID with "*" in it is a glob on DEV_ID. Pure over the rows.
#pragma once

#include "devicetable/deviceinfo.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace cli {

struct Target {
    bool all = false;
    QStringList ids;       // exact DEV_IDs
    QStringList addresses; // exact ADDRESS values
    // Column index (DevicesModel::columns) and pattern.
    QList<QPair<int, QString>> patterns;

    // True when the target names only exact terminals (no "all", no pattern): a scan can
    // stop as soon as all of them answered.
    bool exact() const { return !all && patterns.isEmpty(); }
};

// False with a message that names the problem (an empty selector, an unknown column).
bool parseTarget(const QString& text, Target* target, QString* error);

// The rows the target selects, in the order of `rows`, each once.
QVector<int> selectRows(const Target& target, const QVector<DeviceInfo>& rows);

// The DEV_IDs and addresses the target names that no row has.
QStringList missingTerminals(const Target& target, const QVector<DeviceInfo>& rows);

} // namespace cli

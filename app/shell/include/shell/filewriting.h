// Public: writing files for people (reports, exports) without widgets: CSV records as RFC
// 4180 has them, and saving so that a file appears whole or not at all.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tesmo::files {

// One field: as it is, or, when it holds a comma, a double quote, a carriage return or a
// line feed, between double quotes with every quote doubled, so it cannot shift the
// columns after it.
QString csvField(const QString& value);

// One record: the fields joined by commas, ended by CR LF, as UTF-8.
QByteArray csvRecord(const QStringList& fields);

// Writes bytes to path through QSaveFile: they go to a temporary file beside it, which
// replaces path only once everything was written, so a failure never leaves a half file
// and an existing file stays as it was. The reason of a failure goes to *error.
bool saveAtomically(const QString& path, const QByteArray& bytes, QString* error);

} // namespace tesmo::files

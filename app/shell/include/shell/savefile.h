// Public: writing a file for people (an export) so that it appears whole or not at all.
// No widgets: the window and the command line share it.
#pragma once

#include <QByteArray>
#include <QString>

enum class SaveResult {
    Saved,
    OpenFailed,  // the file (or its temporary sibling) could not be created
    WriteFailed, // writing or the final rename failed; nothing was left behind
};

// Writes `bytes` to `path` through QSaveFile: the bytes go to a temporary file beside it,
// which replaces `path` only once everything was written, so a failure never leaves a half
// file and an existing file stays as it was. `text` opens the file in text mode (the
// platform's line ends). The reason of a failure goes to *error when given.
SaveResult saveFileAtomically(const QString& path, const QByteArray& bytes, bool text,
                              QString* error = nullptr);

#include "shell/savefile.h"

#include <QSaveFile>

SaveResult saveFileAtomically(const QString& path, const QByteArray& bytes, bool text,
                              QString* error) {
    QSaveFile file(path);
    QIODevice::OpenMode mode = QIODevice::WriteOnly;
    if (text)
        mode |= QIODevice::Text;
    if (!file.open(mode)) {
        if (error)
            *error = file.errorString();
        return SaveResult::OpenFailed;
    }
    // flush() first: commit() alone reports success after a flush that wrote only part of
    // the buffer (disk full, file size limit), and would rename a truncated file into place.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return SaveResult::WriteFailed;
    }
    return SaveResult::Saved;
}

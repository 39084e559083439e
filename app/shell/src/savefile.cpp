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
    // A short write sets the error that makes commit() fail and discard the temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return SaveResult::WriteFailed;
    }
    return SaveResult::Saved;
}

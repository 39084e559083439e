/*
 * Wraps Qt's static open and save file dialogs as FileChooser callables taking parent, caption,
 * start folder and filter; each returns the chosen path, or an empty string when the user cancels.
 */
#include "services/filechooser.h"

#include <QFileDialog>

FileChooser openFileChooser() {
    return
        [](QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
            return QFileDialog::getOpenFileName(parent, caption, folder, filter);
        };
}

FileChooser saveFileChooser() {
    return
        [](QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
            return QFileDialog::getSaveFileName(parent, caption, folder, filter);
        };
}

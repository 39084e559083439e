// Public: the file choosers of the dialogs, as values, so tests answer with a path instead
// of a native dialog.
#pragma once

#include <QString>

#include <functional>

class QWidget;

// Shows a file dialog and gives the chosen file, or an empty text when the user cancels.
using FileChooser = std::function<QString(QWidget* parent, const QString& caption,
                                          const QString& folder, const QString& filter)>;

// QFileDialog::getOpenFileName and QFileDialog::getSaveFileName.
FileChooser openFileChooser();
FileChooser saveFileChooser();

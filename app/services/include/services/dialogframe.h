// Public: the frame the service dialogs share: size, title, icon, a heading over the
// terminal table, a line below it, and rows of a label with a control beside it.
#pragma once

#include <QFont>
#include <QString>

class DeviceSelectionModel;
class QDialog;
class QGridLayout;
class QLabel;
class QTableView;
class QVBoxLayout;
class QWidget;

// The font of the dialogs' labels and buttons: "黑体" at 16 points.
QFont serviceDialogFont();

struct DialogFrame {
    QVBoxLayout* layout = nullptr; // the dialog's layout, for what follows the line
    QTableView* view = nullptr;    // the terminal table
    QLabel* line = nullptr;        // the line below the table (at most 50 high)
};

// Minimum size 1000 x 400, `title` and `icon`; then a heading (at most 20 high), the
// terminal table set up as every dialog shows it (DeviceSelectionModel::showIn) and the line.
DialogFrame buildDialogFrame(QDialog& dialog, DeviceSelectionModel& model, const QString& title,
                             const QString& icon, const QString& heading, const QString& line);

// A right-aligned, vertically centred label in column 0 of `row` and `control` in column 1.
QLabel* addLabelledRow(QGridLayout& grid, int row, const QString& text, QWidget* control);

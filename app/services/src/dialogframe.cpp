/*
 * Builds the layout shared by the service dialogs. buildDialogFrame sizes the window and stacks a
 * heading, the terminal table and a line in a vertical layout, then returns the parts callers add
 * to. addLabelledRow fills a grid row with a label and its control.
 */
#include "services/dialogframe.h"

#include "devicetable/selectionmodel.h"

#include <QDialog>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

QFont serviceDialogFont() {
    return QFont(QStringLiteral("黑体"), 16);
}

DialogFrame buildDialogFrame(QDialog& dialog, DeviceSelectionModel& model, const QString& title,
                             const QString& icon, const QString& heading, const QString& line) {
    dialog.setMinimumSize(1000, 400);
    dialog.setWindowTitle(title);
    dialog.setWindowIcon(QIcon(icon));
    const QFont font = serviceDialogFont();

    DialogFrame frame;
    frame.layout = new QVBoxLayout(&dialog);
    auto* head = new QLabel(heading, &dialog);
    head->setMaximumHeight(20);
    head->setFont(font);
    frame.layout->addWidget(head);

    frame.view = new QTableView(&dialog);
    model.showIn(frame.view);
    frame.layout->addWidget(frame.view);

    frame.line = new QLabel(line, &dialog);
    frame.line->setMaximumHeight(50);
    frame.line->setFont(font);
    frame.layout->addWidget(frame.line);
    return frame;
}

QLabel* addLabelledRow(QGridLayout& grid, int row, const QString& text, QWidget* control) {
    // The label takes the control's parent widget, so the control is created with its dialog as
    // parent before this call.
    auto* label = new QLabel(text, control->parentWidget());
    label->setFont(serviceDialogFont());
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid.addWidget(label, row, 0);
    grid.addWidget(control, row, 1);
    return label;
}

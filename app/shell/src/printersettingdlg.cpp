/*
 * Shows a modal-style dialog with two integer fields for the printer's device-name and code font
 * sizes, each first filled from the saved settings. Edits go from each field's textChanged to its
 * own slot on the dialog; the Close button only closes the window.
 */
#include "shell/printersettingdlg.h"

#include "shell/app_settings.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace settings = tesmo::settings;

PrinterSettingDlg::PrinterSettingDlg(QWidget* parent)
    : QDialog(parent), devNameFontSize_(settings::intValue(settings::devNameFontSize)),
      codeFontSize_(settings::intValue(settings::codeFontSize)) {
    const QFont font(QStringLiteral("黑体"), 16);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(tr("Printer Setting"), this);
    heading->setMaximumHeight(20);
    layout->addWidget(heading);

    // Right-aligned labels at least 300 pixels wide in the shared font, made on demand for the row
    // of fields.
    auto label = [&](const QString& text) {
        auto* l = new QLabel(text, this);
        l->setFont(font);
        l->setMinimumWidth(300);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto field = [&](int value) {
        auto* f = new QLineEdit(QString::number(value), this);
        // Any integer, negative ones included.
        f->setValidator(new QIntValidator(f));
        return f;
    };
    devNameField_ = field(devNameFontSize_);
    codeField_ = field(codeFontSize_);
    connect(devNameField_, &QLineEdit::textChanged, this, &PrinterSettingDlg::devNameFontSizeSet);
    connect(codeField_, &QLineEdit::textChanged, this, &PrinterSettingDlg::codeFontSizeSet);
    auto* fields = new QHBoxLayout;
    fields->addWidget(label(tr("dev name font size: ")));
    fields->addWidget(devNameField_);
    fields->addWidget(label(tr("code font size: ")));
    fields->addWidget(codeField_);
    layout->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 10, 0, 10);
    buttons->addWidget(new QLabel(this), 1);
    closeButton_ = new QPushButton(tr("Close Window"), this);
    closeButton_->setFont(font);
    // Without this, pressing Enter in a size field would trigger Close as the dialog's default
    // button.
    closeButton_->setAutoDefault(false);
    connect(closeButton_, &QPushButton::clicked, this, &PrinterSettingDlg::closeWindow);
    buttons->addWidget(closeButton_);
    layout->addLayout(buttons);

    setWindowIcon(QIcon(QStringLiteral(":/images/printer_setting.png")));
    setWindowTitle(tr("Printer Setting"));
}

PrinterSettingDlg::~PrinterSettingDlg() = default;

void PrinterSettingDlg::closeWindow() {
    close();
}

void PrinterSettingDlg::onCompleted() {}

void PrinterSettingDlg::onDataChanged(const QModelIndex&, const QModelIndex&, const QVector<int>&) {
}

// Public: the dialog for the two font sizes of device labels. Each change of a field is
// reported at once (devNameFontSizeSet, codeFontSizeSet); the main window stores it.
#pragma once

#include <QDialog>
#include <QModelIndex>
#include <QVector>

class QLineEdit;
class QPushButton;

class PrinterSettingDlg : public QDialog {
    Q_OBJECT
public:
    explicit PrinterSettingDlg(QWidget* parent = nullptr);
    ~PrinterSettingDlg() override;

    QLineEdit* devNameField() const { return devNameField_; }
    QLineEdit* codeField() const { return codeField_; }
    QPushButton* closeButton() const { return closeButton_; }
    int devNameFontSize() const { return devNameFontSize_; }
    int codeFontSize() const { return codeFontSize_; }

signals:
    void devNameFontSizeSet(const QString& message);
    void codeFontSizeSet(const QString& message);

public slots:
    void closeWindow();
    void onCompleted();
    void onDataChanged(const QModelIndex& begin, const QModelIndex& end, const QVector<int>& roles);

private:
    int devNameFontSize_ = 16;
    int codeFontSize_ = 16;
    QLineEdit* devNameField_ = nullptr;
    QLineEdit* codeField_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};

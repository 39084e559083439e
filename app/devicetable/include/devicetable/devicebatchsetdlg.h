// Public: the modal batch-setting dialog. It lists the chosen terminals and the eleven
// settings (DeviceSetModel); "Start Set" hands one map of the ticked settings per terminal,
// with consecutive addresses when ADDRESS is ticked (planBatchSetting), to the main window
// through updatedColumn. Terminal replies the main window forwards show in its table.
#pragma once

#include "devicetable/deviceinfo.h"

#include <QDialog>
#include <QMap>
#include <QSet>
#include <QVector>

class DeviceSelectionModel;
class DeviceSetModel;
class QLabel;
class QPushButton;
class QTableView;

class DeviceBatchSetDlg : public QDialog {
    Q_OBJECT
public:
    explicit DeviceBatchSetDlg(const QVector<DeviceInfo>& devices, QWidget* parent = nullptr);
    ~DeviceBatchSetDlg() override;

    DeviceSelectionModel* selectionModel() const { return selectionModel_; }
    DeviceSetModel* setModel() const { return setModel_; }
    QTableView* deviceView() const { return deviceView_; }
    QTableView* settingsView() const { return settingsView_; }
    QLabel* fieldsLabel() const { return fieldsLabel_; }
    QPushButton* startButton() const { return startButton_; }
    QPushButton* closeButton() const { return closeButton_; }

    // The NOTICE of a terminal that got no address because none up to .253 was left.
    static QString noAddressLeftText();

signals:
    void updatedColumn(const QString& id, const QMap<QString, QString>& update_data);
    // Terminal replies forwarded by the main window; reach the terminal table.
    void updateDeviceColumnValue(const QString& id, const QString& column, const QString& value);

public slots:
    // Emits updatedColumn once per terminal, in table order. The dialog stays open.
    void startSet();
    void closeWindow();
    // Enables "Start Set".
    void onCompleted();
    // Refreshes the label of ticked settings and keeps the last changed terminal in sight.
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                       const QVector<int>& roles);

private:
    void buildWindow();
    void refreshFieldsLabel();
    // Forwarded values reach the table; a terminal left without an address keeps saying so
    // after its reply replaced NOTICE.
    void showForwarded(const QString& id, const QString& column, const QString& value);

    DeviceSelectionModel* selectionModel_ = nullptr;
    DeviceSetModel* setModel_ = nullptr;
    QTableView* deviceView_ = nullptr;
    QTableView* settingsView_ = nullptr;
    QLabel* fieldsLabel_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QSet<QString> leftWithoutAddress_;
};

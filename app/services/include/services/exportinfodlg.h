// Public: the modal dialog that saves one terminal's configuration as an export file (see
// exportConfiguration). The ticked groups are remembered in the settings store; the outcome
// shows in the terminal's NOTICE cell, and a successful save closes the dialog.
#pragma once

#include "devicetable/deviceinfo.h"
#include "rest/rest.h"
#include "services/configexchange.h"
#include "services/filechooser.h"

#include <QDialog>
#include <QVector>

#include <array>

class DeviceSelectionModel;
class QCheckBox;
class QPushButton;
class QTableView;

class ExportInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit ExportInfoDlg(const DeviceInfo& device, QWidget* parent = nullptr);
    ~ExportInfoDlg() override;

    // Replace the save dialog and the blocking HTTP call; tests answer and count.
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    void setHttpCall(BlockingCall call) { call_ = std::move(call); }

    // The request "Start Export" sends: a flag per ticked box.
    ExportDeviceReq currentRequest() const;
    bool isExporting() const { return exporting_; }

    DeviceSelectionModel* selectionModel() const { return selectionModel_; }
    QTableView* tableView() const { return view_; }
    // The box of exportGroups()[i].
    QCheckBox* groupBox(int i) const { return boxes_[size_t(i)]; }
    QPushButton* startButton() const { return startButton_; }
    QPushButton* closeButton() const { return closeButton_; }

public slots:
    // Asks for the file, asks the terminal and saves its answer. "Start Export" stays
    // disabled while the terminal is asked.
    void startExport();
    void closeWindow();
    void onCompleted();
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                       const QVector<int>& roles);

private:
    void buildWindow();

    DeviceInfo device_;
    DeviceSelectionModel* selectionModel_ = nullptr;
    QTableView* view_ = nullptr;
    std::array<QCheckBox*, 5> boxes_{};
    QPushButton* startButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    FileChooser chooser_;
    BlockingCall call_;
    bool exporting_ = false;
};

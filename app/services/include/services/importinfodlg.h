// Public: the modal dialog that sends the sections of an export file to the chosen
// terminals (see importRequest and importToTerminals). Only sections it recognises can be
// ticked; each terminal's outcome shows in its NOTICE cell, and one box says when all were
// contacted. A file that cannot be read or is not an export file is reported to the user and
// leaves the dialog as it was.
#pragma once

#include "devicetable/deviceinfo.h"
#include "rest/rest.h"
#include "services/configexchange.h"
#include "services/filechooser.h"

#include <QByteArray>
#include <QDialog>
#include <QVector>

#include <array>

class DeviceSelectionModel;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

class ImportInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit ImportInfoDlg(const QVector<DeviceInfo>& devices, QWidget* parent = nullptr);
    ~ImportInfoDlg() override;

    // Replace the open dialog and the blocking HTTP call; tests answer and count.
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    void setHttpCall(BlockingCall call) { call_ = std::move(call); }

    // The request "Start Import" sends: the loaded file's ticked sections.
    ImportDevInfoReq currentRequest() const;
    bool isImporting() const { return importing_; }
    // The loaded file's bytes and path (empty before the first good file).
    const QByteArray& content() const { return content_; }
    QString loadedPath() const { return loadedPath_; }

    DeviceSelectionModel* selectionModel() const { return selectionModel_; }
    QTableView* tableView() const { return view_; }
    QLabel* fileLabel() const { return fileLabel_; }
    // The box of importSections()[i].
    QCheckBox* sectionBox(int i) const { return boxes_[size_t(i)]; }
    QPushButton* openButton() const { return openButton_; }
    QPushButton* startButton() const { return startButton_; }
    QPushButton* closeButton() const { return closeButton_; }

public slots:
    // Sends the ticked sections to every terminal, one after another, then shows the result
    // box. "Start Import" stays disabled meanwhile; closing the dialog contacts no further
    // terminal.
    void startImport();
    // Chooses and loads an export file; its recognised sections become tickable.
    void openJsonFile();
    void closeWindow();
    void onCompleted();
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                       const QVector<int>& roles);

private:
    void buildWindow();
    // Tells the user about a file that could not be used.
    void refuseFile(const QString& text);

    DeviceSelectionModel* selectionModel_ = nullptr;
    QTableView* view_ = nullptr;
    QLabel* fileLabel_ = nullptr;
    std::array<QCheckBox*, 6> boxes_{};
    QPushButton* openButton_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QByteArray content_;
    JsonFileData file_;
    QString loadedPath_;
    FileChooser chooser_;
    BlockingCall call_;
    bool importing_ = false;
    bool closing_ = false;
};

/*
 * Dialog that imports settings from a JSON export file into the listed terminals. openJsonFile
 * reads and parses a file, keeps its bytes and parsed form, and ticks one check box per recognised
 * section. startImport turns the ticked sections into one request and sends it to every terminal
 * through call_, writing each terminal's answer into its NOTICE column. importing_ blocks a second
 * run or a new file while the blocking calls spin the event loop, and closing_ records that the
 * dialog was finished during a run.
 */
#include "services/importinfodlg.h"

#include "devicetable/selectionmodel.h"
#include "services/dialogframe.h"
#include "shell/app_settings.h"

#include <QCheckBox>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace settings = tesmo::settings;

ImportInfoDlg::ImportInfoDlg(const QVector<DeviceInfo>& devices, QWidget* parent)
    : QDialog(parent), chooser_(openFileChooser()), call_(blockingHttpCall()) {
    // Parented to the dialog, so Qt deletes it with the dialog; startImport reads every terminal's
    // address and id from it.
    selectionModel_ = new DeviceSelectionModel(devices, this);
    connect(selectionModel_, &DeviceSelectionModel::completed, this, &ImportInfoDlg::onCompleted);
    // Each change to the model, such as a NOTICE written during an import, scrolls the table to
    // the last changed cell.
    connect(selectionModel_, &QAbstractItemModel::dataChanged, this, &ImportInfoDlg::onDataChanged);
    buildWindow();
    // Every way of closing (button, title bar, Escape) ends a run under way.
    connect(this, &QDialog::finished, this, [this] { closing_ = importing_; });
}

ImportInfoDlg::~ImportInfoDlg() = default;

void ImportInfoDlg::buildWindow() {
    const DialogFrame frame =
        buildDialogFrame(*this, *selectionModel_, tr("Device Import"),
                         QStringLiteral(":/images/device_import.png"), tr("Import Device Info"),
                         tr("终端信息导入") + QStringLiteral(": ") + tr("请选择需要导入的数据"));
    view_ = frame.view;
    QVBoxLayout* layout = frame.layout;
    const QFont font = serviceDialogFont();

    fileLabel_ = new QLabel(tr("请选择需要导入文件: "), this);
    fileLabel_->setFont(font);
    layout->addWidget(fileLabel_);

    auto* grid = new QGridLayout;
    const auto& sections = importSections();
    // One disabled check box per import section, stored at the section's index in boxes_; a box
    // becomes usable only when a loaded file holds that section.
    for (size_t i = 0; i < sections.size(); ++i) {
        auto* box = new QCheckBox(this);
        box->setEnabled(false);
        addLabelledRow(*grid, int(i), tr(sections[i].label), box)->setMinimumWidth(300);
        boxes_[i] = box;
    }
    // Lets column 2 take all the spare width of the grid.
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    openButton_ = new QPushButton(tr("Open Json File"), this);
    closeButton_ = new QPushButton(tr("Close Window"), this);
    startButton_ = new QPushButton(tr("Start Import"), this);
    // Stays disabled until a file with at least one recognised section has been loaded.
    startButton_->setEnabled(false);
    buttons->addWidget(openButton_);
    buttons->addStretch();
    // Open sits left of the stretch, and Close and Start sit right of it; autoDefault is off so
    // that Enter in the dialog does not press any of them.
    for (QPushButton* b : {openButton_, closeButton_, startButton_}) {
        b->setFont(font);
        b->setAutoDefault(false);
        if (b != openButton_)
            buttons->addWidget(b);
    }
    connect(openButton_, &QPushButton::clicked, this, &ImportInfoDlg::openJsonFile);
    connect(closeButton_, &QPushButton::clicked, this, &ImportInfoDlg::closeWindow);
    connect(startButton_, &QPushButton::clicked, this, &ImportInfoDlg::startImport);
    layout->addLayout(buttons);
}

void ImportInfoDlg::refuseFile(const QString& text) {
    QMessageBox::warning(this, tr("error"), text);
}

void ImportInfoDlg::openJsonFile() {
    // A running import keeps its file; no new one can be loaded until the run ends.
    if (importing_)
        return;
    const QString path =
        chooser_(this, tr("Open Json File"), settings::value(settings::exportDevicePath),
                 tr("JSON file(*.json)"));
    // Empty when the user cancelled; nothing changes.
    if (path.isEmpty())
        return;
    const QString folder = QFileInfo(path).absolutePath();
    // The folder is remembered even if the file is then refused, so the next dialog starts there.
    settings::setValue(settings::exportDevicePath, folder);

    // Nothing of the dialog changes until the file has been read and understood, so the
    // label never names a file other than the one "Start Import" sends.
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        qWarning() << "failed to json open" << folder;
        refuseFile(tr("The file %1 cannot be read: %2").arg(path, in.errorString()));
        return;
    }
    const QByteArray content = in.readAll();
    JsonFileData file;
    std::string error;
    if (!readExportFile(content, &file, &error)) {
        qWarning() << "UnSerializeJson failed, msg: " << QString::fromStdString(error);
        refuseFile(tr("The file %1 is not a configuration export: %2")
                       .arg(path, QString::fromStdString(error)));
        return;
    }
    // content_ keeps the raw bytes next to the parsed file_.
    content_ = content;
    file_ = std::move(file);
    loadedPath_ = path;
    fileLabel_->setText(tr("导入文件为: ") + path);
    // importSectionIndex maps each recognised section name to its box, which is enabled and
    // ticked, so by default every section found is imported.
    const std::vector<std::string> found = recognisedSections(file_);
    for (const std::string& source : found) {
        QCheckBox* box = boxes_[size_t(importSectionIndex(source))];
        box->setEnabled(true);
        box->setChecked(true);
    }
    // Start is allowed only when something can be imported; a file without sections is reported
    // but still becomes the loaded one.
    startButton_->setEnabled(!found.empty());
    if (found.empty())
        refuseFile(tr("The file %1 holds no configuration section that can be imported").arg(path));
}

ImportDevInfoReq ImportInfoDlg::currentRequest() const {
    // A section goes into the request only when its box is both enabled and ticked.
    return importRequest(file_, [this](const std::string& source) {
        const QCheckBox* box = boxes_[size_t(importSectionIndex(source))];
        return box->isEnabled() && box->isChecked();
    });
}

void ImportInfoDlg::startImport() {
    // Also guards direct calls: there is no run without importable sections, and none while
    // another run is under way.
    if (importing_ || !startButton_->isEnabled())
        return;
    QStringList addresses;
    QStringList ids;
    // Addresses and ids are gathered row by row, so index i in the progress callback names the
    // same terminal in both lists.
    for (int row = 0; row < selectionModel_->rowCount(); ++row) {
        addresses << selectionModel_->deviceAt(row)->address.reported;
        ids << selectionModel_->deviceAt(row)->devId.reported;
    }
    // The waits run the event loop: no second run, no other file in the middle of this one.
    importing_ = true;
    // Reset for each run; the finished handler sets it to true only while importing_ is true.
    closing_ = false;
    startButton_->setEnabled(false);
    openButton_->setEnabled(false);
    // The request is serialised once and sent to all terminals; the last lambda tells
    // importToTerminals that the dialog has been closed.
    importToTerminals(
        addresses, vo::toJson(currentRequest()), call_,
        [&](int i, const QString& notice) {
            selectionModel_->updateDeviceColumnValue(ids[i], QStringLiteral("NOTICE"), notice);
        },
        [this] { return closing_; });
    importing_ = false;
    startButton_->setEnabled(true);
    openButton_->setEnabled(true);
    // A dialog closed during the run gets no result box.
    if (closing_)
        return;
    QMessageBox::information(this, tr("result"),
                             tr("调用接口成功, 每个设备导入结果请看设备提示记录"));
}

void ImportInfoDlg::closeWindow() {
    close();
}

void ImportInfoDlg::onCompleted() {}

void ImportInfoDlg::onDataChanged(const QModelIndex&, const QModelIndex& bottomRight,
                                  const QVector<int>&) {
    view_->scrollTo(bottomRight);
}

/*
 * Shows one terminal in a selection table with a box per export group. On "Start Export" it asks
 * for a path, runs exportConfiguration through the injected call, and either closes on a save or
 * writes the notice into the terminal's NOTICE cell. Box states go to the settings store as they
 * change, and the chosen folder is stored once the terminal has answered.
 */
#include "services/exportinfodlg.h"

#include "devicetable/selectionmodel.h"
#include "services/dialogframe.h"
#include "shell/app_settings.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace settings = tesmo::settings;

ExportInfoDlg::ExportInfoDlg(const DeviceInfo& device, QWidget* parent)
    : QDialog(parent), device_(device), chooser_(saveFileChooser()), call_(blockingHttpCall()) {
    // The model is given a list holding only this device; its completion and data changes are
    // routed to the slots below.
    selectionModel_ = new DeviceSelectionModel({device_}, this);
    connect(selectionModel_, &DeviceSelectionModel::completed, this, &ExportInfoDlg::onCompleted);
    connect(selectionModel_, &QAbstractItemModel::dataChanged, this, &ExportInfoDlg::onDataChanged);
    buildWindow();
}

ExportInfoDlg::~ExportInfoDlg() = default;

void ExportInfoDlg::buildWindow() {
    const DialogFrame frame =
        buildDialogFrame(*this, *selectionModel_, tr("Device Export"),
                         QStringLiteral(":/images/device_export.png"), tr("Export Device Info"),
                         tr("终端信息导出") + QStringLiteral(": ") + tr("请选择需要导出的数据"));
    view_ = frame.view;
    QVBoxLayout* layout = frame.layout;
    const QFont font = serviceDialogFont();

    auto* grid = new QGridLayout;
    const auto& groups = exportGroups();
    for (size_t i = 0; i < groups.size(); ++i) {
        auto* box = new QCheckBox(this);
        // The stored integer is cast directly to a check state: a stored "2" shows Qt::Checked,
        // the same number the lambda below writes back.
        box->setCheckState(Qt::CheckState(settings::intValue(groups[i].setting)));
        QLabel* label = addLabelledRow(*grid, int(i), tr(groups[i].label), box);
        label->setMaximumWidth(200);
        label->setMinimumHeight(30);
        // Copied into the lambda so each box writes its own setting.
        const settings::Entry entry = groups[i].setting;
        // Connected after the stored state is shown: opening the dialog stores nothing.
        connect(box, &QCheckBox::stateChanged, this,
                [entry](int state) { settings::setValue(entry, QString::number(state)); });
        boxes_[i] = box;
    }
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    closeButton_ = new QPushButton(tr("Close Window"), this);
    startButton_ = new QPushButton(tr("Start Export"), this);
    for (QPushButton* b : {closeButton_, startButton_}) {
        b->setFont(font);
        // With autoDefault off, Enter in the dialog presses neither button.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(closeButton_, &QPushButton::clicked, this, &ExportInfoDlg::closeWindow);
    connect(startButton_, &QPushButton::clicked, this, &ExportInfoDlg::startExport);
    layout->addLayout(buttons);
}

ExportDeviceReq ExportInfoDlg::currentRequest() const {
    ExportDeviceReq request;
    const auto& groups = exportGroups();
    for (size_t i = 0; i < groups.size(); ++i)
        request.*(groups[i].flag) = boxes_[i]->checkState() == Qt::Checked;
    return request;
}

void ExportInfoDlg::startExport() {
    if (exporting_)
        return;
    const QString path = chooser_(this, tr("save"), settings::value(settings::exportDevicePath),
                                  tr("JSON file(*.json)"));
    if (path.isEmpty())
        return;
    // The wait runs the event loop: a second press must not start a second export.
    exporting_ = true;
    startButton_->setEnabled(false);
    const ExportResult result =
        exportConfiguration(device_.address.reported, currentRequest(), path, call_);
    exporting_ = false;
    startButton_->setEnabled(true);
    // The folder is remembered only when the terminal answered, even if the save then failed; a
    // failed call keeps the last stored folder.
    if (result.answered()) {
        const QString folder = QFileInfo(path).path();
        if (!folder.isEmpty())
            settings::setValue(settings::exportDevicePath, folder);
    }
    // A save closes the dialog without writing NOTICE; any other outcome leaves it open with the
    // notice in the row of the terminal's reported id.
    if (result.stage == ExportResult::Saved) {
        close();
        return;
    }
    selectionModel_->updateDeviceColumnValue(device_.devId.reported, QStringLiteral("NOTICE"),
                                             result.notice);
}

void ExportInfoDlg::closeWindow() {
    close();
}

void ExportInfoDlg::onCompleted() {}

void ExportInfoDlg::onDataChanged(const QModelIndex&, const QModelIndex& bottomRight,
                                  const QVector<int>&) {
    // Keeps changed cells in view, such as the NOTICE cell after a failed export.
    view_->scrollTo(bottomRight);
}

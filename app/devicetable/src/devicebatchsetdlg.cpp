/*
 * A modal window that lists the chosen terminals above the settings table. The ticked settings
 * label follows both tables through dataChanged. "Start Set" emits one map per terminal, with the
 * base address counted up per terminal. Values the main window forwards back through
 * updateDeviceColumnValue go into the terminal table via showForwarded. There, a terminal that ran
 * out of addresses keeps its no-address note appended to any forwarded NOTICE. The set of such
 * terminals is rebuilt on each run.
 */
#include "devicetable/devicebatchsetdlg.h"

#include "devicetable/batchplan.h"
#include "devicetable/devicedelegate.h"
#include "devicetable/devicesetmodel.h"
#include "devicetable/selectionmodel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const char* const kNotice = "NOTICE";
}

DeviceBatchSetDlg::DeviceBatchSetDlg(const QVector<DeviceInfo>& devices, QWidget* parent)
    : QDialog(parent) {
    selectionModel_ = new DeviceSelectionModel(devices, this);
    setModel_ = new DeviceSetModel(this);
    // The dialog's own signal feeds its table, so whoever emits it on the dialog updates the rows
    // through showForwarded.
    connect(this, &DeviceBatchSetDlg::updateDeviceColumnValue, this,
            &DeviceBatchSetDlg::showForwarded);
    connect(selectionModel_, &DeviceSelectionModel::completed, this,
            &DeviceBatchSetDlg::onCompleted);
    connect(selectionModel_, &QAbstractItemModel::dataChanged, this,
            &DeviceBatchSetDlg::onDataChanged);
    connect(setModel_, &QAbstractItemModel::dataChanged, this, &DeviceBatchSetDlg::onDataChanged);
    buildWindow();
    refreshFieldsLabel();
}

DeviceBatchSetDlg::~DeviceBatchSetDlg() = default;

QString DeviceBatchSetDlg::noAddressLeftText() {
    return tr("No address left for this terminal (addresses end at .253); its other settings "
              "were sent");
}

void DeviceBatchSetDlg::buildWindow() {
    setWindowTitle(tr("Devices Setting"));
    setWindowIcon(QIcon(QStringLiteral(":/images/setting.png")));
    setMinimumSize(1000, 400);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Devices Info"), this));

    deviceView_ = new QTableView(this);
    selectionModel_->showIn(deviceView_);
    layout->addWidget(deviceView_);

    auto* prompt = new QLabel(tr("batch setting device") + QStringLiteral(":") +
                                  tr("Press ctrl + left mouse button to select multiple items"),
                              this);
    prompt->setMaximumHeight(20);
    layout->addWidget(prompt);

    settingsView_ = new QTableView(this);
    settingsView_->setModel(setModel_);
    settingsView_->setItemDelegate(new DeviceSetDelegate(settingsView_));
    settingsView_->setSelectionMode(QAbstractItemView::SingleSelection);
    settingsView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Switched on as in the other tables; the model keeps its order.
    settingsView_->setSortingEnabled(true);
    settingsView_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    settingsView_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(settingsView_);

    fieldsLabel_ = new QLabel(this);
    fieldsLabel_->setMaximumHeight(20);
    layout->addWidget(fieldsLabel_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    closeButton_ = new QPushButton(tr("Close Window"), this);
    startButton_ = new QPushButton(tr("Start Set"), this);
    for (QPushButton* b : {closeButton_, startButton_}) {
        // With auto-default off, pressing Enter while editing a setting does not trigger either
        // button.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(closeButton_, &QPushButton::clicked, this, &DeviceBatchSetDlg::closeWindow);
    connect(startButton_, &QPushButton::clicked, this, &DeviceBatchSetDlg::startSet);
    layout->addLayout(buttons);
}

void DeviceBatchSetDlg::refreshFieldsLabel() {
    fieldsLabel_->setText(tr("The fields currently updated are") + QStringLiteral(": ") +
                          setModel_->tickedLabels().join(QLatin1Char(',')));
}

void DeviceBatchSetDlg::startSet() {
    // Copies of the identities first: emitting runs the main window's handlers, which may
    // forward values into the table.
    QStringList ids;
    for (int row = 0; row < selectionModel_->rowCount(); ++row)
        ids.append(selectionModel_->deviceAt(row)->devId.reported);
    const std::vector<BatchTerminalSetting> plan =
        planBatchSetting(setModel_->tickedSettings(), ids.size());
    for (int i = 0; i < ids.size(); ++i) {
        const BatchTerminalSetting& setting = plan[size_t(i)];
        // The flag is set or cleared on each run, so a terminal that gets an address on a later
        // run stops showing the note.
        if (setting.addressLeftOut)
            leftWithoutAddress_.insert(ids[i]);
        else
            leftWithoutAddress_.remove(ids[i]);
        // The note is written after the emit, so it replaces whatever NOTICE the handlers
        // forwarded during it.
        emit updatedColumn(ids[i], setting.update);
        if (setting.addressLeftOut)
            selectionModel_->updateDeviceColumnValue(ids[i], QLatin1String(kNotice),
                                                     noAddressLeftText());
    }
}

void DeviceBatchSetDlg::showForwarded(const QString& id, const QString& column,
                                      const QString& value) {
    // Example: a forwarded "Volume config request is sent" for such a terminal shows as that text,
    // "; ", then the no-address note.
    if (column == QLatin1String(kNotice) && leftWithoutAddress_.contains(id)) {
        selectionModel_->updateDeviceColumnValue(
            id, column, value + QStringLiteral("; ") + noAddressLeftText());
        return;
    }
    selectionModel_->updateDeviceColumnValue(id, column, value);
}

void DeviceBatchSetDlg::closeWindow() {
    close();
}

void DeviceBatchSetDlg::onCompleted() {
    startButton_->setEnabled(true);
}

void DeviceBatchSetDlg::onDataChanged(const QModelIndex&, const QModelIndex& bottomRight,
                                      const QVector<int>&) {
    refreshFieldsLabel();
    // Only changes in the terminal table scroll it; settings edits just refresh the label.
    if (bottomRight.model() == selectionModel_)
        deviceView_->scrollTo(bottomRight);
}

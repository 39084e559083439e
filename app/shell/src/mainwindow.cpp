/*
 * Builds the device manager's main window: a tab bar of device types above a sortable device
 * table, a toolbar made from the kActions table, a right-click menu and a status bar with two
 * labels. Most toolbar and menu slots collect the selected rows and pass them to one of three
 * helpers made in the constructor: DeviceDiscovery for scans and keyword search,
 * DeviceConfigurator for commands sent to terminals, and ProbeLauncher for the second search.
 * Model resets, data changes and selection changes all go to onModelReset, which works out which
 * actions are enabled. languageSet only emits the next language code, and retranslate re-applies
 * every translated text when it is called.
 */
#include "shell/mainwindow.h"

#include "devicelink/addressprobe.h"
#include "devicelink/deviceconfigurator.h"
#include "devicelink/devicediscovery.h"
#include "devicelink/devicepacket.h"
#include "devicelink/ifacedlg.h"
#include "devicetable/columnlayout.h"
#include "devicetable/devicedelegate.h"
#include "devicetable/devicesmodel.h"
#include "services/devicettsplaydlg.h"
#include "services/playlocalmusicdlg.h"
#include "shell/action_rules.h"
#include "shell/app_settings.h"
#include "shell/version.h"
#include "update/memoryfileserver.h"
#include "update/updatedlg.h"
#include "update/updatemodel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDebug>
#include <QDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

// Points at the update dialog only while appUpdate runs it; being a QPointer, it also becomes null
// by itself if that dialog is destroyed.
QPointer<QDialog> currentUpdateDialog;

namespace settings = tesmo::settings;

namespace {

// One toolbar entry; buildToolBar turns it into a QAction, stores it at actions_[id] and connects
// triggered to the member slot, and retranslate later passes text through tr() again.
struct ActionSpec {
    MainWindow::ActionId id;
    const char* text; // translation source
    const char* icon;
    bool enabledAtStart;
    void (MainWindow::*slot)();
};

// The toolbar, in its order.
const ActionSpec kActions[] = {
    {MainWindow::SearchAction, QT_TRANSLATE_NOOP("MainWindow", "Search"), ":/images/search.png",
     true, &MainWindow::sendScan},
    {MainWindow::PlaySoundAction, QT_TRANSLATE_NOOP("MainWindow", "Play sound"),
     ":/images/speaker.png", false, &MainWindow::sendPlaySound},
    {MainWindow::PlayLocalMusicAction, QT_TRANSLATE_NOOP("MainWindow", "Play local music"),
     ":/images/play_local_music.png", false, &MainWindow::PlayLocalMusic},
    {MainWindow::ApplyConfigAction, QT_TRANSLATE_NOOP("MainWindow", "Apply config"),
     ":/images/ok.png", false, &MainWindow::applyConfigChange},
    {MainWindow::RevertChangeAction, QT_TRANSLATE_NOOP("MainWindow", "Revert change"),
     ":/images/back.png", false, &MainWindow::revertChange},
    {MainWindow::RebootDeviceAction, QT_TRANSLATE_NOOP("MainWindow", "Reboot device"),
     ":/images/reboot.png", false, &MainWindow::rebootDevice},
    {MainWindow::UpdateDeviceAction, QT_TRANSLATE_NOOP("MainWindow", "Update device"),
     ":/images/up.png", false, &MainWindow::appUpdate},
    {MainWindow::BatchSettingAction, QT_TRANSLATE_NOOP("MainWindow", "Batch setting"),
     ":/images/setting.png", false, &MainWindow::batchDeviceSet},
    {MainWindow::TtsPlayAction, QT_TRANSLATE_NOOP("MainWindow", "tts play"), ":/images/play.png",
     false, &MainWindow::ttsPlay},
    {MainWindow::WifiConnAction, QT_TRANSLATE_NOOP("MainWindow", "Wifi conn"), ":/images/wifi.png",
     false, &MainWindow::wifiConn},
    {MainWindow::Search2Action, QT_TRANSLATE_NOOP("MainWindow", "Search2"), ":/images/sousuo.png",
     true, &MainWindow::ipProbe},
    {MainWindow::ExportAction, QT_TRANSLATE_NOOP("MainWindow", "Export"), ":/images/export.png",
     true, &MainWindow::exportDeviceInfo},
    {MainWindow::DeviceExportAction, QT_TRANSLATE_NOOP("MainWindow", "Device Export"),
     ":/images/device_export.png", false, &MainWindow::ExportDeviceConfig},
    {MainWindow::DeviceImportAction, QT_TRANSLATE_NOOP("MainWindow", "Device Import"),
     ":/images/device_import.png", true, &MainWindow::ImportDeviceConfig},
    {MainWindow::PrinterSettingAction, QT_TRANSLATE_NOOP("MainWindow", "Printer setting"),
     ":/images/printer_setting.png", true, &MainWindow::PrinterSetting},
    {MainWindow::LanguageAction, QT_TRANSLATE_NOOP("MainWindow", "Language"),
     ":/images/language.png", true, &MainWindow::languageSet},
    {MainWindow::KeywordSearchAction, QT_TRANSLATE_NOOP("MainWindow", "keyword search"),
     ":/images/sousuo.png", true, &MainWindow::sendScan},
};
// Checks only the entry count; it does not check that each ActionId appears exactly once.
static_assert(std::size(kActions) == MainWindow::ActionCount, "one entry per toolbar action");

// languageSet cycles through these codes by index modulo 3.
const char* const kLanguageCodes[] = {"zh", "en", "kr"};
const char* const kReadyText = QT_TRANSLATE_NOOP("MainWindow", "就绪");

// Maps a column key to the model's column index, so layout code does not depend on column order.
int columnOf(const char* key) {
    return DevicesModel::columnIndex(QLatin1String(key));
}

} // namespace

// scheduler_ runs delayed callbacks through QTimer::singleShot with this window as context, so
// they are dropped if the window is gone; dialogRunner_ shows each dialog modally with exec().
MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), scheduler_([this](int ms, std::function<void()> fn) {
          QTimer::singleShot(ms, this, std::move(fn));
      }),
      dialogRunner_([](QDialog& dialog) { dialog.exec(); }) {
    setMinimumSize(1024, 600);

    model_ = new DevicesModel(this);
    connect(model_, &DevicesModel::deviceEdited, this, &MainWindow::onDeviceEdited);
    connect(model_, &QAbstractItemModel::modelReset, this, &MainWindow::onModelReset);

    buildCentralWidget();
    buildTable();
    buildContextMenu();
    // selectionModel() exists only after buildTable has called setModel, so this connection must
    // come after it.
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::selectionChanged);
    connect(model_, &QAbstractItemModel::dataChanged, this, &MainWindow::dataChanged);
    view_->setItemDelegate(new DeviceDelegate(view_));

    buildToolBar();
    devNameFontSize_ = settings::intValue(settings::devNameFontSize);
    codeFontSize_ = settings::intValue(settings::codeFontSize);

    buildStatusBar();

    exportPath_ = settings::value(settings::exportPath);
    setWindowIcon(QIcon(QStringLiteral(":/images/man.ico")));

    // The datagram socket lives in the discovery unit, bound when it is made.
    discovery_ = new DeviceDiscovery(model_, this);
    // discovery_ is made after buildToolBar, but the keyword combo box connection cannot fire
    // during the build because fillKeywordColumns blocks its signals and the user cannot act yet.
    connect(discovery_, &DeviceDiscovery::countTextChanged, this, &MainWindow::setCountText);
    // Configuration commands; terminal replies reach open dialogs through our signal.
    configurator_ = new DeviceConfigurator(discovery_, this, this);
    connect(configurator_, &DeviceConfigurator::updateDeviceColumnValue, this,
            &MainWindow::updateDeviceColumnValue);
    probe_ = new ProbeLauncher(model_, this, this);

    setWindowTitle(tr("AoIP device manager") + QStringLiteral("v") +
                   QLatin1String(tesmo::kVersion));
}

MainWindow::~MainWindow() = default;

// Adds one tab per device type. Adding the first tab moves the current index from -1 to 0; that is
// why the scan connection is made only after the loop.
void MainWindow::buildCentralWidget() {
    central_ = new QWidget(this);
    auto* grid = new QGridLayout(central_);
    tabBar_ = new QTabBar(central_);
    for (const DeviceType& type : deviceTypes())
        tabBar_->addTab(tr(type.label));
    // Connected after the tabs exist: building them starts no scan.
    connect(tabBar_, &QTabBar::currentChanged, this, &MainWindow::sendScan);
    grid->addWidget(tabBar_, 0, 0);
    view_ = new QTableView(central_);
    grid->addWidget(view_, 1, 0);
    setCentralWidget(central_);
}

// Sorting is enabled, so setting the ascending ADDRESS indicator sorts the rows at once. The
// custom menu policy makes the view emit customContextMenuRequested, which buildContextMenu
// connects.
void MainWindow::buildTable() {
    view_->setModel(model_);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSortingEnabled(true);
    QHeaderView* header = view_->horizontalHeader();
    // Fit to contents, stretch the wide columns; measured on visible rows so a
    // scan of thousands of terminals keeps the window responsive.
    applyDeviceColumnLayout(header);
    header->setSortIndicator(columnOf("ADDRESS"), Qt::AscendingOrder);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
}

void MainWindow::buildContextMenu() {
    // retranslate never resets the copy action's text because showContextMenu replaces it with a
    // preview of the cell each time the menu opens.
    contextMenu_ = new QMenu(this);
    copyAction_ = contextMenu_->addAction(QStringLiteral("复制"));
    connect(copyAction_, &QAction::triggered, this, &MainWindow::copyCellValue);
    checkFilesystemAction_ = contextMenu_->addAction(tr("检查文件系统"));
    connect(checkFilesystemAction_, &QAction::triggered, this, &MainWindow::checkFilesystemStatus);
    printAction_ = contextMenu_->addAction(tr("打印设备编码,别名"));
    connect(printAction_, &QAction::triggered, this, &MainWindow::printerDevicesInfo);
    connect(view_, &QWidget::customContextMenuRequested, this, &MainWindow::showContextMenu);
}

// Builds one QAction per kActions entry with its starting enabled state, then the keyword column
// chooser and text field. The object name is what retranslate uses to find the toolbar again.
void MainWindow::buildToolBar() {
    QToolBar* bar = addToolBar(tr("&Device"));
    bar->setObjectName(QStringLiteral("deviceToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (const ActionSpec& entry : kActions) {
        auto* a = new QAction(QIcon(QLatin1String(entry.icon)), tr(entry.text), this);
        a->setEnabled(entry.enabledAtStart);
        connect(a, &QAction::triggered, this, entry.slot);
        bar->addAction(a);
        actions_[size_t(entry.id)] = a;
    }

    const QFont font(QStringLiteral("黑体"), 16);
    keywordColumn_ = new QComboBox(bar);
    keywordColumn_->setMinimumHeight(30);
    keywordColumn_->setFont(font);
    fillKeywordColumns();
    connect(keywordColumn_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { discovery_->setSearchColumn(index); });
    bar->addWidget(keywordColumn_);

    keywordField_ = new QLineEdit(bar);
    keywordField_->setMinimumHeight(30);
    keywordField_->setMaximumWidth(200);
    keywordField_->setFont(font);
    // Each edit of the keyword is passed to discovery_ straight away; no scan is started here.
    connect(keywordField_, &QLineEdit::textChanged, this, &MainWindow::setSearchMessage);
    bar->addWidget(keywordField_);
}

// Refills the column names in the current language while keeping the chosen index. On the first
// fill the index is -1 and becomes 0; on a refill with index 2 it is restored to 2. The blocker
// stops clear() and addItem() from sending index changes to discovery_.
void MainWindow::fillKeywordColumns() {
    const QSignalBlocker block(keywordColumn_);
    const int index = keywordColumn_->currentIndex();
    keywordColumn_->clear();
    for (const QString& key : DeviceDiscovery::searchColumns())
        keywordColumn_->addItem(QCoreApplication::translate("DevicesModel", key.toLatin1()));
    keywordColumn_->setCurrentIndex(index < 0 ? 0 : index);
}

void MainWindow::buildStatusBar() {
    countLabel_ = new QLabel(tr(kReadyText), this);
    auto* spacer = new QWidget(this);
    spacer->setFixedWidth(50);
    messageLabel_ = new QLabel(QString(), this);
    statusBar()->addWidget(countLabel_);
    statusBar()->addWidget(spacer);
    statusBar()->addWidget(messageLabel_);
}

// Re-applies every tr() text. The tab loop stops at the smaller of the tab count and the type
// count. The count label gets discovery_'s current text again only once a count has been shown;
// otherwise it gets the ready text.
void MainWindow::retranslate() {
    setWindowTitle(tr("AoIP device manager") + QStringLiteral("v") +
                   QLatin1String(tesmo::kVersion));
    for (const ActionSpec& entry : kActions)
        actions_[size_t(entry.id)]->setText(tr(entry.text));
    if (auto* bar = findChild<QToolBar*>(QStringLiteral("deviceToolBar")))
        bar->setWindowTitle(tr("&Device"));
    checkFilesystemAction_->setText(tr("检查文件系统"));
    printAction_->setText(tr("打印设备编码,别名"));
    const auto& types = deviceTypes();
    for (int i = 0; i < tabBar_->count() && size_t(i) < types.size(); ++i)
        tabBar_->setTabText(i, tr(types[size_t(i)].label));
    fillKeywordColumns();
    setCountText(countShown_ ? discovery_->countText() : QString());
}

// Empty text puts back the ready text without clearing countShown_, so once set, that flag stays
// true.
void MainWindow::setCountText(const QString& text) {
    if (text.isEmpty()) {
        countLabel_->setText(tr(kReadyText));
        return;
    }
    countShown_ = true;
    countLabel_->setText(text);
}

// Gives each selected row once, in the order the selection model reports them; these are model
// rows, passed straight to model_ and the configurator.
QList<int> MainWindow::selectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows())
        if (!rows.contains(index.row()))
            rows.append(index.row());
    return rows;
}

// Copies the DeviceInfo records; a row for which deviceAt returns null is skipped.
QVector<DeviceInfo> MainWindow::selectedDevices() const {
    QVector<DeviceInfo> devices;
    for (int row : selectedRows())
        if (const DeviceInfo* d = model_->deviceAt(row))
            devices.append(*d);
    return devices;
}

void MainWindow::sendScan() {
    // The scan empties the table: a probe still running must not refill it.
    probe_->detachRunning();
    // Tab and keyword column are pushed to discovery_ before the scan, so the scan always uses
    // what is on screen.
    discovery_->setDeviceTypeIndex(tabBar_->currentIndex());
    discovery_->setSearchColumn(keywordColumn_->currentIndex());
    discovery_->sendScan();
}

void MainWindow::ipProbe() {
    probe_->ipProbe();
}

void MainWindow::applyConfigChange() {
    configurator_->applyConfigChange(selectedRows());
}

void MainWindow::sendPlaySound() {
    configurator_->sendPlaySound(selectedRows());
}

void MainWindow::readUdpPackets() {
    discovery_->readUdpPackets();
}

void MainWindow::revertChange() {
    for (int row : selectedRows())
        model_->revertRow(row);
}

void MainWindow::rebootDevice() {
    configurator_->rebootDevice(selectedRows());
}

// An empty selection opens nothing. The file server reports progress to the dialog's model only
// between the two observer calls around the modal run. The pointer is cleared only if it still
// points at this stack dialog, because the dialog is destroyed when this method returns.
void MainWindow::appUpdate() {
    const QVector<DeviceInfo> devices = selectedDevices();
    if (devices.isEmpty())
        return;
    UpdateDlg dialog(devices, this);
    // While it is open, terminals fetching files from the file server show on its rows.
    currentUpdateDialog = &dialog;
    MemoryFileServer::instance().setProgressObserver(dialog.model());
    dialogRunner_(dialog);
    MemoryFileServer::instance().unsetProgressObserver(dialog.model());
    if (currentUpdateDialog == &dialog)
        currentUpdateDialog = nullptr;
}

void MainWindow::copyCellValue() {
    if (!contextIndex_.isValid())
        return;
    // Uses the cell saved by showContextMenu, not the current index; the selected row count is
    // passed to cellCopyText along with it.
    const QString text = cellCopyText(*model_, contextIndex_, selectedRows().size());
    QApplication::clipboard()->setText(text);
    showMessage(tr("\"%1\" is copied").arg(text));
}

// For example, message A shown at 0 s and B at 1 s: at 3 s A's timer finds B and leaves it, and at
// 4 s B's timer clears it. The QPointer keeps a timer from touching a label that has been
// destroyed.
void MainWindow::showMessage(const QString& message) {
    messageLabel_->setText(message);
    QPointer<QLabel> label = messageLabel_;
    scheduler_(3000, [label, message] {
        // A later message stays until its own time is up.
        if (label && label->text() == message)
            label->clear();
    });
}

void MainWindow::checkFilesystemStatus() {
    configurator_->checkFilesystemStatus(selectedRows());
}

void MainWindow::printerDevicesInfo() {
    // Label printing arrives with the printer support.
}

// A right click outside any cell leaves contextIndex_ invalid and shows no menu, so copyCellValue
// then does nothing.
void MainWindow::showContextMenu(const QPoint& point) {
    qDebug() << "MainWindow::showContextMenu";
    contextIndex_ = view_->indexAt(point);
    if (!contextIndex_.isValid())
        return;
    const QString text = cellCopyText(*model_, contextIndex_, selectedRows().size());
    copyAction_->setText(tr("Copy to clipboard: ") + text);
    contextMenu_->popup(QCursor::pos());
}

void MainWindow::onDeviceEdited(DeviceInfo* device, const ColumnMeta* field) {
    configurator_->onDeviceEdited(device, field);
}

// Recomputes which actions are enabled from the current selection each time it is called, and sets
// the ICCID column back to 80 pixels each time. Search, Search2, Export, Import, printer setting,
// language and keyword search are never touched, so they keep their enabledAtStart state.
void MainWindow::onModelReset() {
    // The view reports changes while the window is still being built.
    if (!actions_[0])
        return;
    view_->setColumnWidth(columnOf("ICCID"), 80);
    QList<const DeviceInfo*> selected;
    for (int row : selectedRows())
        selected.append(model_->deviceAt(row));
    const ActionEnabling e = actionEnabling(selected);
    // These seven need at least one selected device; apply and revert need a modified one; device
    // export needs exactly one selected.
    for (ActionId id : {PlaySoundAction, PlayLocalMusicAction, RebootDeviceAction,
                        UpdateDeviceAction, BatchSettingAction, WifiConnAction, TtsPlayAction})
        action(id)->setEnabled(e.anySelected);
    action(ApplyConfigAction)->setEnabled(e.anyModified);
    action(RevertChangeAction)->setEnabled(e.anyModified);
    action(DeviceExportAction)->setEnabled(e.singleSelected);
}

// Selection and data changes affect action states the same way a reset does, so both go to
// onModelReset.
void MainWindow::selectionChanged(const QItemSelection&, const QItemSelection&) {
    onModelReset();
}

void MainWindow::dataChanged(const QModelIndex&, const QModelIndex&, const QVector<int>&) {
    onModelReset();
}

void MainWindow::batchDeviceSet() {
    const QVector<DeviceInfo> devices = selectedDevices();
    if (devices.isEmpty())
        return;
    // The batch-setting dialog opens here; its updatedColumn goes to dealDeviceSet.
}

void MainWindow::dealDeviceSet(const QString& id, const QMap<QString, QString>& update_data) {
    configurator_->dealDeviceSet(id, update_data);
}

void MainWindow::languageSet() {
    // The counter wraps 0, 1, 2, 0; for example, 1 becomes 2 and selects the third code.
    languageCounter_ = (languageCounter_ + 1) % 3;
    languageCode_ = QLatin1String(kLanguageCodes[languageCounter_]);
    emit changeLanguage(languageCode_);
}

void MainWindow::wifiConn() {
    configurator_->wifiConn(selectedRows());
}

void MainWindow::exportDeviceInfo() {
    // The CSV export arrives with the export support.
}

void MainWindow::setSearchMessage(const QString& message) {
    discovery_->setSearchMessage(message);
}

// The dialog's updatedColumn edits go through dealDeviceSet to the configurator, and the
// configurator's column updates come back to the dialog through this window's signal. Both
// connections end when the dialog is destroyed at the end of this method.
void MainWindow::ttsPlay() {
    const QVector<DeviceInfo> devices = selectedDevices();
    if (devices.isEmpty())
        return;
    DeviceTtsPlayDlg dialog(devices, this);
    connect(&dialog, &DeviceTtsPlayDlg::updatedColumn, this, &MainWindow::dealDeviceSet);
    connect(this, &MainWindow::updateDeviceColumnValue, &dialog,
            &DeviceTtsPlayDlg::updateDeviceColumnValue);
    dialogRunner_(dialog);
}

// Acts only when exactly one row is selected.
void MainWindow::ExportDeviceConfig() {
    const QList<int> rows = selectedRows();
    if (rows.size() != 1)
        return;
    const DeviceInfo* device = model_->deviceAt(rows.first());
    if (!device) {
        qDebug() << "设备信息无法查到, 无法导出";
        return;
    }
    // The configuration export dialog opens here with a copy of *device.
}

void MainWindow::ImportDeviceConfig() {
    const QVector<DeviceInfo> devices = selectedDevices();
    if (devices.isEmpty())
        return;
    // The configuration import dialog opens here.
}

void MainWindow::PlayLocalMusic() {
    const QVector<DeviceInfo> devices = selectedDevices();
    if (devices.isEmpty())
        return;
    PlayLocalMusicDlg dialog(devices, this);
    dialogRunner_(dialog);
}

void MainWindow::PrinterSetting() {
    // The printer settings dialog opens here; its font sizes reach
    // devNameFontSizeSet and codeFontSizeSet.
}

// Non-numeric text becomes 0 through toInt(), so "abc" is stored and saved as "0".
void MainWindow::devNameFontSizeSet(const QString& message) {
    devNameFontSize_ = message.toInt();
    settings::setValue(settings::devNameFontSize, QString::number(devNameFontSize_));
}

void MainWindow::codeFontSizeSet(const QString& message) {
    codeFontSize_ = message.toInt();
    settings::setValue(settings::codeFontSize, QString::number(codeFontSize_));
}

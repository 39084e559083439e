/*
 * Dialog for updating devices from a bundle. It holds a device table backed by UpdateModel, a
 * table of the loaded bundle's entries, and buttons to open a bundle, start, force-start and
 * close. Start is enabled only while the bundle has entries, and it stays disabled from a
 * successful start until the model reports completion. The forced-start button stays hidden until
 * the device table has been clicked enough times. The file chooser is a stored callable, so the
 * file dialog can be replaced.
 */
#include "update/updatedlg.h"

#include "shell/app_settings.h"
#include "update/bundlemodel.h"
#include "update/kubbundle.h"
#include "update/updatemodel.h"

#include <QComboBox>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace settings = tesmo::settings;

UpdateDlg::UpdateDlg(const QVector<DeviceInfo>& devices, QWidget* parent)
    : QDialog(parent), bundle_(KubBundle::instance()),
      chooser_(
          [](QWidget* p, const QString& caption, const QString& folder, const QString& filter) {
              return QFileDialog::getOpenFileName(p, caption, folder, filter);
          }) {
    // The models must exist before buildWindow, because the views it builds are bound to them
    // there. deviceView_ can only be connected after buildWindow creates it.
    model_ = new UpdateModel(devices, this);
    bundleModel_ = new BundleModel(bundle_, this);
    buildWindow();
    connect(model_, &UpdateModel::completed, this, &UpdateDlg::onCompleted);
    connect(model_, &QAbstractItemModel::dataChanged, this, &UpdateDlg::onDataChanged);
    connect(deviceView_, &QAbstractItemView::clicked, this, &UpdateDlg::showForcedUpdateBtn);
}

UpdateDlg::~UpdateDlg() = default;

void UpdateDlg::buildWindow() {
    setMinimumSize(900, 400);
    setWindowIcon(QIcon(QStringLiteral(":/images/up.png")));
    setWindowTitle(tr("Device Update"));
    auto* layout = new QVBoxLayout(this);

    auto* group = new QGroupBox(tr("Devices To Update"), this);
    auto* groupLayout = new QVBoxLayout(group);
    deviceView_ = new QTableView(group);
    deviceView_->setModel(model_);
    deviceView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    deviceView_->setSortingEnabled(false);
    deviceView_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Every column sizes to its content except the notice column, which takes the spare width.
    deviceView_->horizontalHeader()->setSectionResizeMode(UpdateModel::NoticeColumn,
                                                          QHeaderView::Stretch);
    groupLayout->addWidget(deviceView_);
    layout->addWidget(group);

    pathLabel_ = new QLabel(this);
    showBundlePath();
    layout->addWidget(pathLabel_);

    bundleView_ = new QTableView(this);
    bundleView_->setModel(bundleModel_);
    bundleView_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    bundleView_->horizontalHeader()->setSectionResizeMode(BundleModel::DescColumn,
                                                          QHeaderView::Stretch);
    bundleView_->verticalHeader()->hide();
    bundleView_->setMaximumHeight(120);
    layout->addWidget(bundleView_);

    auto* buttons = new QHBoxLayout;
    openButton_ = new QPushButton(tr("Open Bundle File"), this);
    forcedButton_ = new QPushButton(tr("Forced Start Update"), this);
    forcedButton_->hide();
    closeButton_ = new QPushButton(tr("Close Window"), this);
    startButton_ = new QPushButton(tr("Start Update"), this);
    startButton_->setEnabled(bundleHasEntries());
    buttons->addWidget(openButton_);
    buttons->addStretch();
    buttons->addWidget(forcedButton_);
    buttons->addWidget(closeButton_);
    buttons->addWidget(startButton_);
    layout->addLayout(buttons);
    connect(openButton_, &QPushButton::clicked, this, &UpdateDlg::openBundleFile);
    connect(forcedButton_, &QPushButton::clicked, this, &UpdateDlg::forcedStartUpdate);
    connect(closeButton_, &QPushButton::clicked, this, &UpdateDlg::closeWindow);
    connect(startButton_, &QPushButton::clicked, this, &UpdateDlg::startUpdate);

    auto* addressRow = new QHBoxLayout;
    auto* addressLabel = new QLabel(tr("tesmo-man ip set: "), this);
    addressLabel->setMaximumWidth(120);
    addressChooser_ = new QComboBox(this);
    addressChooser_->setEditable(true);
    // The first entry stands for the default address; startUpdate recognises it by this text.
    addressChooser_->addItem(tr("default ip"));
    addressChooser_->addItems(KubBundle::localIPv4Addresses());
    addressRow->addWidget(addressLabel);
    addressRow->addWidget(addressChooser_);
    layout->addLayout(addressRow);
}

bool UpdateDlg::bundleHasEntries() const {
    return !bundle_->entries().isEmpty();
}

void UpdateDlg::showBundlePath() {
    pathLabel_->setText(tr("Current Bundle Path") + QStringLiteral(": ") + bundle_->bundlePath());
}

void UpdateDlg::openBundleFile() {
    const QString saved = settings::value(settings::bundlePath);
    // The dialog opens in the folder of the last loaded bundle, or in the working directory if
    // none was saved.
    const QString folder = saved.isEmpty() ? QStringLiteral(".") : QFileInfo(saved).path();
    const QString filter = tr("Tar Files(*.tar)") + QStringLiteral(";;") + tr("KUB Files(*.kub)");
    const QString path = chooser_(this, tr("Open Bundle File"), folder, filter);
    // An empty path means the chooser was cancelled, and nothing changes.
    if (path.isEmpty())
        return;
    QString error;
    if (bundle_->load(path, &error)) {
        // The path is saved only after a successful load, so a bad file never becomes the next
        // starting folder.
        settings::setValue(settings::bundlePath, path);
        showBundlePath();
        bundleModel_->reload();
        startButton_->setEnabled(bundleHasEntries());
        return;
    }
    qWarning().noquote() << path << "-->" << error;
    // The table keeps showing the previous bundle; what can be started follows the
    // bundle itself, which a failed load may have emptied.
    if (!bundleHasEntries())
        startButton_->setEnabled(false);
    QMessageBox::information(this, tr("Error"), error, QMessageBox::Ok);
}

void UpdateDlg::startUpdate() {
    const QString text = addressChooser_->currentText().trimmed();
    const bool defaultAddress =
        text.isEmpty() || text == tr("default ip") || text == QLatin1String("default ip");
    const bool dotted = text.count(QLatin1Char('.')) == 3 &&
                        QHostAddress(text).protocol() == QAbstractSocket::IPv4Protocol;
    if (!defaultAddress && !dotted) {
        // Terminals would be pointed at an address nobody can reach.
        QMessageBox::information(this, tr("Error"), tr("不是有效的IPv4地址: %1").arg(text),
                                 QMessageBox::Ok);
        return;
    }
    // An empty override leaves terminals on the default address; otherwise the address passes
    // through QHostAddress formatting.
    model_->setOverrideAddress(defaultAddress ? QString() : QHostAddress(text).toString());
    model_->setForced(false);
    // A true result means a run began, and the button stays off until onCompleted.
    if (model_->startNext(true))
        startButton_->setEnabled(false);
}

void UpdateDlg::forcedStartUpdate() {
    model_->setForced(true);
    if (model_->startNext(true))
        forcedButton_->setEnabled(false);
}

void UpdateDlg::closeWindow() {
    // The click count toward showing the forced button starts over.
    clicks_ = 0;
    close();
}

void UpdateDlg::onCompleted() {
    // Start is re-enabled only if the bundle still has entries, while forced start always becomes
    // available again.
    startButton_->setEnabled(bundleHasEntries());
    forcedButton_->setEnabled(true);
}

void UpdateDlg::showForcedUpdateBtn() {
    // Every click on the device table counts. The button appears from the
    // kClicksForForcedUpdate-th click on and is never hidden again here.
    if (++clicks_ >= kClicksForForcedUpdate)
        forcedButton_->show();
}

void UpdateDlg::onDataChanged(const QModelIndex& topLeft, const QModelIndex&, const QVector<int>&) {
    // Keeps the row whose status just changed in view.
    deviceView_->scrollTo(topLeft);
}

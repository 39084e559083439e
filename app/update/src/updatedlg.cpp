#include "update/updatedlg.h"

#include "shell/app_settings.h"
#include "update/bundlemodel.h"
#include "update/kubbundle.h"
#include "update/updatemodel.h"
#include "update/updatereport.h"

#include <QCheckBox>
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
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace settings = tesmo::settings;

UpdateDlg::UpdateDlg(const QVector<DeviceInfo>& devices, QWidget* parent)
    : QDialog(parent), bundle_(KubBundle::instance()),
      chooser_(
          [](QWidget* p, const QString& caption, const QString& folder, const QString& filter) {
              return QFileDialog::getOpenFileName(p, caption, folder, filter);
          }),
      saveChooser_([](QWidget* p, const QString& caption, const QString& path,
                      const QString& filter, QString* selected) {
          return QFileDialog::getSaveFileName(p, caption, path, filter, selected);
      }) {
    model_ = new UpdateModel(devices, this);
    bundleModel_ = new BundleModel(bundle_, this);
    buildWindow();
    connect(model_, &UpdateModel::completed, this, &UpdateDlg::onCompleted);
    connect(model_, &QAbstractItemModel::dataChanged, this, &UpdateDlg::onDataChanged);
    connect(deviceView_, &QAbstractItemView::clicked, this, &UpdateDlg::showForcedUpdateBtn);
    connect(model_->run(), &UpdateRun::changed, this, &UpdateDlg::showSummary);
    showSummary();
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
    // The packages cannot be selected, which the view would draw in grey as if the bundle
    // were unusable; they are drawn in the normal text colour instead.
    QPalette readable = bundleView_->palette();
    readable.setColor(QPalette::Disabled, QPalette::Text,
                      readable.color(QPalette::Active, QPalette::Text));
    bundleView_->setPalette(readable);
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
    addressChooser_->addItem(tr("default ip"));
    addressChooser_->addItems(KubBundle::localIPv4Addresses());
    addressRow->addWidget(addressLabel);
    addressRow->addWidget(addressChooser_);
    layout->addLayout(addressRow);
    buildRunRow(layout);
}

void UpdateDlg::buildRunRow(QBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    auto* parallelLabel = new QLabel(tr("At once:"), this);
    parallelBox_ = new QSpinBox(this);
    parallelBox_->setRange(1, RunSettings::kMaxParallel);
    parallelBox_->setValue(
        std::clamp(settings::intValue(settings::updateParallel), 1, RunSettings::kMaxParallel));
    parallelLabel->setBuddy(parallelBox_);
    canaryBox_ = new QCheckBox(tr("Canary first"), this);
    canaryBox_->setChecked(settings::intValue(settings::updateCanary) != 0);
    auto* retriesLabel = new QLabel(tr("Retries:"), this);
    retriesBox_ = new QSpinBox(this);
    retriesBox_->setRange(0, RunSettings::kMaxRetries);
    retriesBox_->setValue(
        std::clamp(settings::intValue(settings::updateRetries), 0, RunSettings::kMaxRetries));
    retriesLabel->setBuddy(retriesBox_);
    summaryLabel_ = new QLabel(this);
    saveReportButton_ = new QPushButton(tr("Save Report"), this);
    row->addWidget(parallelLabel);
    row->addWidget(parallelBox_);
    row->addWidget(canaryBox_);
    row->addWidget(retriesLabel);
    row->addWidget(retriesBox_);
    row->addStretch();
    row->addWidget(summaryLabel_);
    row->addWidget(saveReportButton_);
    layout->addLayout(row);
    applyRunSettings();
    auto remember = [this] { applyRunSettings(); };
    connect(parallelBox_, QOverload<int>::of(&QSpinBox::valueChanged), this, remember);
    connect(retriesBox_, QOverload<int>::of(&QSpinBox::valueChanged), this, remember);
    connect(canaryBox_, &QCheckBox::toggled, this, remember);
    connect(saveReportButton_, &QPushButton::clicked, this, &UpdateDlg::saveReport);
}

void UpdateDlg::applyRunSettings() {
    RunSettings s;
    s.parallel = parallelBox_->value();
    s.canary = canaryBox_->isChecked();
    s.retries = retriesBox_->value();
    model_->run()->setSettings(s);
    settings::setValue(settings::updateParallel, QString::number(s.parallel));
    settings::setValue(settings::updateCanary,
                       s.canary ? QStringLiteral("1") : QStringLiteral("0"));
    settings::setValue(settings::updateRetries, QString::number(s.retries));
}

void UpdateDlg::showSummary() {
    const UpdateRun* run = model_->run();
    const UpdateRun::Summary s = run->summary();
    QString text = tr("Done: %1  Failed: %2  Running: %3  Waiting: %4")
                       .arg(s.done)
                       .arg(s.failed)
                       .arg(s.running)
                       .arg(s.waiting);
    if (s.notStarted > 0)
        text += QStringLiteral("  ") + tr("Not started: %1").arg(s.notStarted);
    summaryLabel_->setText(text);
    saveReportButton_->setEnabled(run->hasReport());
    // How a run goes is settled when it starts.
    const bool idle = !run->isActive();
    parallelBox_->setEnabled(idle);
    canaryBox_->setEnabled(idle);
    retriesBox_->setEnabled(idle);
}

void UpdateDlg::saveReport() {
    const QString csvFilter = tr("CSV Files(*.csv)");
    const QString jsonFilter = tr("JSON Files(*.json)");
    const QString saved = settings::value(settings::updateReportPath);
    const QString suggested = saved.isEmpty() ? QStringLiteral("update-report.csv") : saved;
    QString selected =
        suggested.endsWith(QLatin1String(".json"), Qt::CaseInsensitive) ? jsonFilter : csvFilter;
    QString path = saveChooser_(this, tr("Save Report"), suggested,
                                csvFilter + QStringLiteral(";;") + jsonFilter, &selected);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += selected == jsonFilter ? QStringLiteral(".json") : QStringLiteral(".csv");
    QString error;
    if (!update::saveReport(path, model_->run()->report(), &error)) {
        qWarning().noquote() << "report" << path << "-->" << error;
        QMessageBox::information(this, tr("Error"),
                                 tr("The report could not be written to %1: %2").arg(path, error),
                                 QMessageBox::Ok);
        return;
    }
    qDebug().noquote() << "report saved to" << path;
    settings::setValue(settings::updateReportPath, path);
}

bool UpdateDlg::bundleHasEntries() const {
    return !bundle_->entries().isEmpty();
}

void UpdateDlg::showBundlePath() {
    pathLabel_->setText(tr("Current Bundle Path") + QStringLiteral(": ") + bundle_->bundlePath());
}

void UpdateDlg::openBundleFile() {
    const QString saved = settings::value(settings::bundlePath);
    const QString folder = saved.isEmpty() ? QStringLiteral(".") : QFileInfo(saved).path();
    const QString filter = tr("Tar Files(*.tar)") + QStringLiteral(";;") + tr("KUB Files(*.kub)");
    const QString path = chooser_(this, tr("Open Bundle File"), folder, filter);
    if (path.isEmpty())
        return;
    QString error;
    if (bundle_->load(path, &error)) {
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
    model_->setOverrideAddress(defaultAddress ? QString() : QHostAddress(text).toString());
    model_->setForced(false);
    applyRunSettings();
    if (model_->startNext(true))
        startButton_->setEnabled(false);
}

void UpdateDlg::forcedStartUpdate() {
    model_->setForced(true);
    applyRunSettings();
    if (model_->startNext(true))
        forcedButton_->setEnabled(false);
}

void UpdateDlg::closeWindow() {
    clicks_ = 0;
    close();
}

void UpdateDlg::onCompleted() {
    startButton_->setEnabled(bundleHasEntries());
    forcedButton_->setEnabled(true);
}

void UpdateDlg::showForcedUpdateBtn() {
    if (++clicks_ >= kClicksForForcedUpdate)
        forcedButton_->show();
}

void UpdateDlg::onDataChanged(const QModelIndex& topLeft, const QModelIndex&, const QVector<int>&) {
    deviceView_->scrollTo(topLeft);
}

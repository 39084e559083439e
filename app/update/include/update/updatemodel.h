// Public: the update dialog's table: one row per chosen terminal, in the given order, with
// the time and text of each terminal's last progress event. The terminals' updaters belong
// to its UpdateRun, which decides which start when; the table shows their signals and the
// run's texts. The in-memory file server reports terminals that fetch a file through
// setStatusByIp.
#pragma once

#include "devicetable/deviceinfo.h"
#include "update/deviceupdater.h"
#include "update/updateprogressobserver.h"
#include "update/updaterun.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QVector>

#include <functional>

class UpdateModel : public QAbstractTableModel, public UpdateProgressObserver {
    Q_OBJECT
public:
    enum Column {
        RowNumColumn,
        DevIdColumn,
        DevNameColumn,
        AvColumn,
        AddressColumn,
        TimeColumn,
        NoticeColumn,
        ColumnCount
    };
    using Clock = std::function<QDateTime()>;

    explicit UpdateModel(const QVector<DeviceInfo>& devices, QObject* parent = nullptr);
    ~UpdateModel() override;

    const QList<DeviceUpdater*>& updaters() const { return run_->updaters(); }
    DeviceUpdater* updaterAt(int row) const { return run_->updaters().value(row); }
    UpdateRun* run() const { return run_; }

    QString overrideAddress() const { return run_->overrideAddress(); }
    void setOverrideAddress(const QString& address) { run_->setOverrideAddress(address); }
    bool forced() const { return run_->forced(); }
    void setForced(bool forced) { run_->setForced(forced); }
    // True while a terminal is updating or being verified.
    bool isRunning() const { return run_->isBusy(); }
    // Time source of the TIME column; tests pin it.
    void setClock(Clock clock) { clock_ = std::move(clock); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // No update is left to run.
    void completed();

public slots:
    void fail(const QString& deviceId, int phase, const QString& message);
    void success(const QString& deviceId);
    void status(const QString& deviceId, const QString& message);
    // Every terminal at ip: TIME now, NOTICE message. Safe to call from any thread; the
    // change is made on the model's thread.
    void setStatusByIp(const QString& ip, const QString& message) override;
    // forcedRun (the start buttons): prepare the terminals for a new run first (see
    // UpdateRun::start). Returns whether an updater was started.
    bool startNext(bool forcedRun);

private:
    // The updater behind a signal: the sender when it is one of ours, else the first
    // with that device id.
    int rowOf(const QString& deviceId) const;
    void setProgress(int row, const QString& message);

    UpdateRun* run_;
    Clock clock_;
};

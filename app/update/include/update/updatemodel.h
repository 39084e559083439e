// Public: the update dialog's table: one DeviceUpdater per chosen terminal, in the given
// order, with the time and text of each terminal's last progress event. It starts the
// updaters and shows their signals; the in-memory file server reports terminals that
// fetch a file through setStatusByIp.
#pragma once

#include "devicetable/deviceinfo.h"
#include "update/deviceupdater.h"
#include "update/updateprogressobserver.h"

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

    const QList<DeviceUpdater*>& updaters() const { return updaters_; }
    DeviceUpdater* updaterAt(int row) const { return updaters_.value(row); }

    QString overrideAddress() const { return overrideAddress_; }
    void setOverrideAddress(const QString& address) { overrideAddress_ = address; }
    bool forced() const { return forced_; }
    void setForced(bool forced) { forced_ = forced; }
    // True while an updater is running.
    bool isRunning() const;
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
    // forcedRun (the start buttons): prepare the updaters for a new run first. Returns
    // whether an updater was started.
    bool startNext(bool forcedRun);

protected:
    // Which prepared updaters run now. This one runs one terminal after another: none
    // while one runs, else the first in phase 0; with none left it emits completed().
    virtual bool launchPending();
    // Starts one updater: hands it the advertised address and calls its proceed.
    void launch(DeviceUpdater* updater);

private:
    // The updater behind a signal: the sender when it is one of ours, else the first
    // with that device id.
    int rowOf(const QString& deviceId) const;
    void setProgress(int row, const QString& message);
    // After a terminal finished: the next one starts from the event loop, so a terminal
    // that fails at once does not start the next inside the caller's call.
    void finished();

    QList<DeviceUpdater*> updaters_;
    QString overrideAddress_;
    bool forced_ = false;
    Clock clock_;
};

/*
 * Presents one table row per device and runs the devices' updaters one at a time. Each row is
 * backed by a DeviceUpdater that the constructor creates and parents to the model. The updaters'
 * fail, success and status signals arrive in the matching slots. Each slot finds the row, stamps
 * the device's time and notice through setProgress, and emits dataChanged. fail and success then
 * queue startNext(false), which can reset updaters to phase 0. launchPending launches the first
 * phase-0 updater only while none is running, and emits completed when none is left.
 */
#include "update/updatemodel.h"

#include "update/kubbundle.h"

#include <QColor>
#include <QDebug>
#include <QThread>

namespace {

// Header keys, translated for display.
const char* const kColumnKeys[UpdateModel::ColumnCount] = {
    QT_TRANSLATE_NOOP("UpdateModel", "ROW_NUM"),  QT_TRANSLATE_NOOP("UpdateModel", "DEV_ID"),
    QT_TRANSLATE_NOOP("UpdateModel", "DEV_NAME"), QT_TRANSLATE_NOOP("UpdateModel", "AV"),
    QT_TRANSLATE_NOOP("UpdateModel", "ADDRESS"),  QT_TRANSLATE_NOOP("UpdateModel", "TIME"),
    QT_TRANSLATE_NOOP("UpdateModel", "NOTICE")};

// Maps a column to the DeviceInfo field it shows. RowNumColumn and any out-of-range column get
// nullptr, so a caller must deal with the row-number column before calling this.
const MyString* fieldOf(const DeviceInfo& d, int column) {
    switch (column) {
    case UpdateModel::DevIdColumn:
        return &d.devId;
    case UpdateModel::DevNameColumn:
        return &d.devName;
    case UpdateModel::AvColumn:
        return &d.av;
    case UpdateModel::AddressColumn:
        return &d.address;
    case UpdateModel::TimeColumn:
        return &d.time;
    case UpdateModel::NoticeColumn:
        return &d.notice;
    default:
        return nullptr;
    }
}

} // namespace

// clock_ defaults to the wall clock and is read only by setProgress, to stamp the TIME field.
UpdateModel::UpdateModel(const QVector<DeviceInfo>& devices, QObject* parent)
    : QAbstractTableModel(parent), clock_([] { return QDateTime::currentDateTime(); }) {
    for (const DeviceInfo& d : devices) {
        // Each updater is parented to the model, so Qt deletes them together with it. A device's
        // row is its position in updaters_.
        auto* updater = new DeviceUpdater(d, this);
        connect(updater, &DeviceUpdater::fail, this, &UpdateModel::fail);
        connect(updater, &DeviceUpdater::success, this, &UpdateModel::success);
        connect(updater, &DeviceUpdater::status, this, &UpdateModel::status);
        updaters_.append(updater);
    }
}

UpdateModel::~UpdateModel() = default;

bool UpdateModel::isRunning() const {
    for (const DeviceUpdater* u : updaters_)
        if (u->isRunning())
            return true;
    return false;
}

int UpdateModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : updaters_.size();
}

int UpdateModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant UpdateModel::data(const QModelIndex& index, int role) const {
    // QVector::value gives nullptr for a row outside the vector, so a stale index yields an empty
    // QVariant instead of an out-of-range read.
    const DeviceUpdater* u = index.isValid() ? updaters_.value(index.row()) : nullptr;
    if (!u || index.column() < 0 || index.column() >= ColumnCount)
        return QVariant();
    // Every valid cell reports black text, whatever its column.
    if (role == Qt::ForegroundRole)
        return QColor(Qt::black);
    if (role != Qt::DisplayRole)
        return QVariant();
    if (index.column() == RowNumColumn)
        return index.row() + 1;
    const MyString* field = fieldOf(u->device(), index.column());
    // An empty current value shows the translated "(empty)" placeholder instead of a blank cell.
    return field->current.isEmpty() ? tr("(empty)") : field->current;
}

QVariant UpdateModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return QVariant();
    return tr(kColumnKeys[section]);
}

Qt::ItemFlags UpdateModel::flags(const QModelIndex& index) const {
    // The editable flag is always cleared from the base flags, so views cannot edit cells.
    return QAbstractTableModel::flags(index) & ~Qt::ItemIsEditable;
}

// Accepts a sort request and leaves rows in construction order, which the row indices used by the
// slots rely on.
void UpdateModel::sort(int, Qt::SortOrder) {}

int UpdateModel::rowOf(const QString& deviceId) const {
    // Two terminals may report one device id; the signal's sender says which it was.
    if (auto* u = qobject_cast<DeviceUpdater*>(sender())) {
        // When an updater's signal invoked the slot, that updater's position is the row, even if
        // another row shares its device id.
        const int row = updaters_.indexOf(u);
        if (row >= 0)
            return row;
    }
    // Fallback: the first row whose device id matches, so with duplicate ids the earliest row
    // wins. -1 means no match, and the callers then drop the message.
    for (int row = 0; row < updaters_.size(); ++row)
        if (updaters_[row]->deviceId() == deviceId)
            return row;
    return -1;
}

void UpdateModel::setProgress(int row, const QString& message) {
    DeviceInfo& d = updaters_[row]->device();
    // The time and the notice are both written through setBoth, and the whole row, column 0 to
    // ColumnCount - 1, is reported changed.
    d.time.setBoth(clock_().toString(QLatin1String(deviceTimeFormat)));
    d.notice.setBoth(message);
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void UpdateModel::fail(const QString& deviceId, int, const QString& message) {
    const int row = rowOf(deviceId);
    if (row < 0)
        return;
    setProgress(row, message);
    // finished only queues startNext, so the next device starts after this slot returns, not
    // inside the failing updater's signal.
    finished();
}

void UpdateModel::success(const QString& deviceId) {
    const int row = rowOf(deviceId);
    if (row < 0)
        return;
    QString message;
    // A count() of zero picks the first message. Otherwise KubBundle's containerUpdate() chooses
    // between the other two.
    if (updaters_[row]->count() == 0)
        message = tr("已是最新版本，无需更新！");
    else
        message = KubBundle::instance()->containerUpdate() ? tr("设备重启中") : tr("更新完成");
    setProgress(row, message);
    finished();
}

void UpdateModel::status(const QString& deviceId, const QString& message) {
    const int row = rowOf(deviceId);
    if (row >= 0)
        setProgress(row, message);
}

void UpdateModel::setStatusByIp(const QString& ip, const QString& message) {
    // When called from another thread, it reposts itself to the model's thread with copies of ip
    // and message and returns, so rows and views are touched only there.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, ip, message] { setStatusByIp(ip, message); }, Qt::QueuedConnection);
        return;
    }
    // Every row whose address equals ip is updated, so one call can change several rows.
    for (int row = 0; row < updaters_.size(); ++row)
        if (updaters_[row]->address() == ip)
            setProgress(row, message);
}

void UpdateModel::finished() {
    QMetaObject::invokeMethod(
        this, [this] { startNext(false); }, Qt::QueuedConnection);
}

bool UpdateModel::startNext(bool forcedRun) {
    // With forcedRun, each updater that is not running gets the current forced_ flag and is reset
    // to phase 0. One at phase 9 is skipped unless forced_ is set. If none was reset, false is
    // returned and nothing launches.
    if (forcedRun) {
        bool any = false;
        for (DeviceUpdater* u : updaters_) {
            // A terminal in the middle of its run is left to finish it.
            if (u->isRunning() || (u->phase() == 9 && !forced_))
                continue;
            u->setForced(forced_);
            u->setPhase(0);
            any = true;
        }
        if (!any)
            return false;
    }
    return launchPending();
}

bool UpdateModel::launchPending() {
    // Only one updater runs at a time: while any is running, this launches nothing and returns
    // false.
    if (isRunning())
        return false;
    for (DeviceUpdater* u : updaters_) {
        // Updaters are tried in row order, and only the first at phase 0 is launched. With none at
        // phase 0, completed is emitted.
        if (u->phase() == 0) {
            launch(u);
            return true;
        }
    }
    emit completed();
    return false;
}

void UpdateModel::launch(DeviceUpdater* updater) {
    // The model's override address is handed over before proceed starts the updater.
    updater->setOverrideAddress(overrideAddress_);
    qDebug().noquote() << "start update" << updater->deviceId();
    updater->proceed();
}

/*
 * Drives an update run over many terminals. It holds three parallel lists: one DeviceUpdater per
 * device, a Row of state and report per terminal, and a verifier slot per row that is filled on
 * first use. start marks terminals Waiting, and launchWaiting launches them up to the parallel
 * limit, optionally letting one canary go first alone. An updater's success leads to verification,
 * while a failure or a failed check goes through attemptFailed. That either re-queues the row for
 * a retry or finishes it. Each state change emits changed, and completed follows once no row is
 * busy or waiting.
 */
#include "update/updaterun.h"

#include <QDebug>

#include <algorithm>

using update::TerminalResult;

namespace {

// Copies each listed app's name and installed version, in list order.
update::AppVersions versionsOf(const ListAppsRes& apps) {
    update::AppVersions out;
    for (const ListAppsRes::Value& app : apps.value)
        out.append({QString::fromStdString(app.name), QString::fromStdString(app.version)});
    return out;
}

} // namespace

UpdateRun::UpdateRun(const QVector<DeviceInfo>& devices, QObject* parent)
    : QObject(parent), starter_([](DeviceUpdater* u) { u->proceed(); }),
      dateClock_([] { return QDateTime::currentDateTime(); }) {
    for (const DeviceInfo& d : devices) {
        auto* u = new DeviceUpdater(d, this);
        // Queued: whoever shows the updater's own texts sees them first, and a terminal
        // that fails inside its start does not start the next one inside that call.
        connect(
            u, &DeviceUpdater::fail, this,
            [this, u](const QString&, int, const QString& message) {
                // The row is found by the updater pointer rather than the device id, so terminals
                // with the same id are never confused.
                updaterFailed(rowOf(u), message);
            },
            Qt::QueuedConnection);
        connect(
            u, &DeviceUpdater::success, this, [this, u] { updaterSucceeded(rowOf(u)); },
            Qt::QueuedConnection);
        // updaters_, rows_ and verifiers_ grow together, so one index names the same terminal in
        // all three. The verifier slot starts null.
        updaters_.append(u);
        Row row;
        row.report.devId = u->deviceId();
        row.report.address = u->address();
        rows_.append(row);
        verifiers_.append(nullptr);
    }
}

UpdateRun::~UpdateRun() = default;

void UpdateRun::setSettings(const RunSettings& settings) {
    // Out-of-range values are clamped: parallel 0 becomes 1, and a retry count above kMaxRetries
    // becomes kMaxRetries.
    settings_.parallel = std::clamp(settings.parallel, 1, RunSettings::kMaxParallel);
    settings_.canary = settings.canary;
    settings_.retries = std::clamp(settings.retries, 0, RunSettings::kMaxRetries);
}

void UpdateRun::setVerifyTimeoutMs(int ms) {
    // Stored for verifiers created later, and pushed to those that already exist.
    verifyTimeoutMs_ = ms;
    for (UpdateVerifier* v : verifiers_)
        if (v)
            v->setTimeoutMs(ms);
}

void UpdateRun::setVerifyIntervalMs(int ms) {
    verifyIntervalMs_ = ms;
    for (UpdateVerifier* v : verifiers_)
        if (v)
            v->setIntervalMs(ms);
}

void UpdateRun::setVerifyClock(UpdateVerifier::Clock clock) {
    verifyClock_ = std::move(clock);
    for (UpdateVerifier* v : verifiers_)
        if (v && verifyClock_)
            v->setClock(verifyClock_);
}

void UpdateRun::setVerifyScheduler(UpdateVerifier::Scheduler scheduler) {
    verifyScheduler_ = std::move(scheduler);
    for (UpdateVerifier* v : verifiers_)
        if (v && verifyScheduler_)
            v->setScheduler(verifyScheduler_);
}

UpdateVerifier* UpdateRun::verifierFor(int row) {
    // A reference into verifiers_, so a verifier created here is stored in the row's slot. It gets
    // the current timing, clock and scheduler, and its finished signal is bound to this row.
    UpdateVerifier*& v = verifiers_[row];
    if (!v) {
        v = new UpdateVerifier(this);
        v->setTimeoutMs(verifyTimeoutMs_);
        v->setIntervalMs(verifyIntervalMs_);
        if (verifyClock_)
            v->setClock(verifyClock_);
        if (verifyScheduler_)
            v->setScheduler(verifyScheduler_);
        connect(v, &UpdateVerifier::finished, this,
                [this, row](bool ok, const QString& message) { verified(row, ok, message); });
    }
    return v;
}

QVector<update::TerminalReport> UpdateRun::report() const {
    QVector<update::TerminalReport> out;
    out.reserve(rows_.size());
    for (const Row& r : rows_)
        out.append(r.report);
    return out;
}

bool UpdateRun::hasReport() const {
    // True once any row has left Idle.
    for (const Row& r : rows_)
        if (r.state != State::Idle)
            return true;
    return false;
}

int UpdateRun::count(State state) const {
    return int(std::count_if(rows_.begin(), rows_.end(),
                             [state](const Row& r) { return r.state == state; }));
}

bool UpdateRun::isBusy() const {
    return count(State::Updating) + count(State::Verifying) > 0;
}

UpdateRun::Summary UpdateRun::summary() const {
    Summary s;
    s.done = count(State::Done);
    s.failed = count(State::Failed);
    s.running = count(State::Updating) + count(State::Verifying);
    s.waiting = count(State::Waiting);
    s.notStarted = count(State::NotStarted);
    return s;
}

int UpdateRun::rowOf(QObject* updater) const {
    // Returns -1 for an object that is not one of the updaters, and the slots then ignore it.
    for (int row = 0; row < updaters_.size(); ++row)
        if (updaters_[row] == updater)
            return row;
    return -1;
}

bool UpdateRun::start(bool forcedRun) {
    if (forcedRun) {
        bool any = false;
        for (int row = 0; row < updaters_.size(); ++row) {
            DeviceUpdater* u = updaters_[row];
            Row& r = rows_[row];
            // A terminal in the middle of its attempt is left to finish it.
            if (r.state == State::Updating || r.state == State::Verifying || u->isRunning())
                continue;
            // A terminal counts as finished if it reached Done, or if it is still Idle but its
            // updater already sits at phase 9. Either is skipped unless forced_ is set.
            const bool finished =
                r.state == State::Done || (r.state == State::Idle && u->phase() == 9);
            if (finished && !forced_)
                continue;
            u->setForced(forced_);
            u->setPhase(0);
            r.state = State::Waiting;
            // The report is cleared for a fresh series of attempts, keeping only the id and
            // address.
            r.report = update::TerminalReport();
            r.report.devId = u->deviceId();
            r.report.address = u->address();
            any = true;
        }
        if (!any)
            return false;
        // The canary and the reset of canaryPassed_ happen only when a run begins. A start during
        // an active run just adds rows to it.
        if (!active_) {
            active_ = true;
            canaryPassed_ = false;
            canaryRow_ = -1;
            // The canary is the first Waiting row in row order.
            if (settings_.canary)
                for (int row = 0; row < rows_.size() && canaryRow_ < 0; ++row)
                    if (rows_[row].state == State::Waiting)
                        canaryRow_ = row;
            qDebug().noquote() << "update run: at most" << settings_.parallel << "at once,"
                               << (canaryRow_ >= 0 ? "canary " + updaters_[canaryRow_]->deviceId()
                                                   : QStringLiteral("no canary"))
                               << "," << settings_.retries << "retries";
        }
        emit changed();
    }
    return launchWaiting();
}

// The waiting terminal with the fewest attempts so far, in the given order: a retry comes
// only after every terminal of the run has had its first attempt.
int UpdateRun::nextWaiting() const {
    int best = -1;
    for (int row = 0; row < rows_.size(); ++row)
        if (rows_[row].state == State::Waiting &&
            (best < 0 || rows_[row].report.attempts < rows_[best].report.attempts))
            best = row;
    return best;
}

bool UpdateRun::launchWaiting() {
    if (!active_)
        return false;
    bool started = false;
    for (;;) {
        const int busy = count(State::Updating) + count(State::Verifying);
        int next = -1;
        // Until the canary passes, at most one terminal runs: the canary, and only when nothing is
        // busy. After that, rows launch while fewer than settings_.parallel are busy.
        if (canaryRow_ >= 0 && !canaryPassed_) {
            // Nothing else before the canary was updated and verified.
            if (busy == 0 && rows_[canaryRow_].state == State::Waiting)
                next = canaryRow_;
        } else if (busy < settings_.parallel) {
            next = nextWaiting();
        }
        // Each launch raises the busy count, so with parallel 3, nothing busy and four rows
        // waiting, the loop launches three and then stops.
        if (next < 0)
            break;
        launch(next);
        started = true;
    }
    // The run ends when nothing is busy or waiting. Rows left NotStarted or Failed do not keep it
    // active.
    if (!isBusy() && count(State::Waiting) == 0) {
        active_ = false;
        qDebug().noquote() << "update run completed";
        emit changed();
        emit completed();
    }
    return started;
}

void UpdateRun::launch(int row) {
    DeviceUpdater* u = updaters_[row];
    Row& r = rows_[row];
    r.state = State::Updating;
    // attempts counts launches, so the first launch makes it 1. The start time is set on the first
    // attempt only and kept across retries.
    ++r.report.attempts;
    if (!r.report.start.isValid())
        r.report.start = now();
    // Phase is set to 0 on every launch, retries included.
    u->setPhase(0);
    u->setOverrideAddress(overrideAddress_);
    qDebug().noquote() << "start update" << u->deviceId() << "attempt" << r.report.attempts;
    emit changed();
    // The updater is started last, once the row already reads Updating and observers have been
    // told.
    starter_(u);
}

void UpdateRun::updaterFailed(int row, const QString& message) {
    // A signal for a row that is not Updating is dropped, for example one arriving after the row
    // was already handled.
    if (row < 0 || rows_[row].state != State::Updating)
        return;
    Row& r = rows_[row];
    // before is taken from the first attempt that has an app list and is kept over retries.
    if (r.report.before.isEmpty())
        r.report.before = versionsOf(updaters_[row]->apps());
    attemptFailed(row, message);
}

void UpdateRun::updaterSucceeded(int row) {
    if (row < 0 || rows_[row].state != State::Updating)
        return;
    DeviceUpdater* u = updaters_[row];
    Row& r = rows_[row];
    if (r.report.before.isEmpty())
        r.report.before = versionsOf(u->apps());
    // A count() of zero finishes the row as UpToDate without any verification.
    if (u->count() == 0) {
        // Nothing was installed and nothing rebooted: what it listed is what it runs.
        r.report.after = versionsOf(u->apps());
        finish(row, State::Done, TerminalResult::UpToDate, u->device().notice.current);
        return;
    }
    UpdateVerifier::Expected expected;
    // Only apps marked requested are expected, each at its new_version. The verifier also gets the
    // saved kub config to compare after the reboot.
    for (const ListAppsRes::Value& app : u->apps().value)
        if (app.requested)
            expected.insert(QString::fromStdString(app.name),
                            QString::fromStdString(app.new_version));
    r.state = State::Verifying;
    emit changed();
    emit notice(row, tr("verifying..."));
    verifierFor(row)->start(u->address(), expected, u->savedConfig().value);
}

void UpdateRun::verified(int row, bool ok, const QString& message) {
    // A result for a row that is no longer Verifying is ignored.
    if (rows_[row].state != State::Verifying)
        return;
    // after records the versions the verifier last saw, whether the check passed or failed.
    rows_[row].report.after = verifiers_[row]->versions();
    if (ok) {
        emit notice(row, message);
        finish(row, State::Done, TerminalResult::Verified, message);
        return;
    }
    emit notice(row, message);
    attemptFailed(row, message);
}

void UpdateRun::attemptFailed(int row, const QString& message) {
    Row& r = rows_[row];
    // With retries 2, failures on attempts 1 and 2 re-queue the row and the third finishes it.
    // nextWaiting then places the retry behind rows with fewer attempts.
    if (r.report.attempts <= settings_.retries) {
        r.state = State::Waiting;
        r.report.message = message;
        emit notice(row, tr("%1 (tries again later)").arg(message));
        emit changed();
        launchWaiting();
        return;
    }
    // A canary that fails its last attempt marks every row still Waiting as NotStarted. The
    // launchWaiting call made by finish then ends the run once nothing is busy.
    if (row == canaryRow_ && !canaryPassed_) {
        qDebug().noquote() << "update run: the canary" << updaters_[row]->deviceId()
                           << "failed; the others are not started";
        const QString held = tr("not started: the first terminal was not updated and verified");
        for (int other = 0; other < rows_.size(); ++other) {
            if (rows_[other].state != State::Waiting)
                continue;
            rows_[other].state = State::NotStarted;
            rows_[other].report.result = TerminalResult::NotStarted;
            rows_[other].report.message = held;
            emit notice(other, held);
        }
    }
    finish(row, State::Failed, TerminalResult::Failed, message);
}

void UpdateRun::finish(int row, State state, TerminalResult result, const QString& message) {
    Row& r = rows_[row];
    r.state = state;
    r.report.result = result;
    r.report.message = message;
    r.report.end = now();
    // Only a Done canary opens the run up to the parallel limit.
    if (row == canaryRow_ && state == State::Done)
        canaryPassed_ = true;
    emit changed();
    // A finished row frees a slot, so the next waiting row is launched here.
    launchWaiting();
}

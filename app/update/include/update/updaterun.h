// Public: an update run over the terminals of a selection, without widgets. It owns one
// DeviceUpdater per terminal (in the given order) and decides which start when: at most
// `parallel` at once, optionally one canary first (the others start only once it was
// updated and verified), and up to `retries` further attempts of a failed terminal, after
// every terminal of the run had its first. A terminal holds its place from its start until
// its result is known, verification after the reboot included. It keeps one report row per
// terminal. GUI thread.
#pragma once

#include "devicetable/deviceinfo.h"
#include "update/deviceupdater.h"
#include "update/updatereport.h"
#include "update/updateverifier.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QVector>

#include <functional>

struct RunSettings {
    static constexpr int kMaxParallel = 64;
    static constexpr int kMaxRetries = 9;
    int parallel = 1; // 1: one after another, in the given order
    bool canary = false;
    int retries = 0;
};

class UpdateRun : public QObject {
    Q_OBJECT
public:
    enum class State {
        Idle,       // not part of a run yet
        Waiting,    // its turn (or its next attempt) is to come
        Updating,   // its updater runs
        Verifying,  // updated; waiting for it to come back with the new versions
        Done,       // verified, or nothing needed an update
        Failed,     // every attempt failed
        NotStarted, // the run stopped before its turn
    };
    struct Summary {
        int done = 0;
        int failed = 0;
        int running = 0; // updating or verifying
        int waiting = 0;
        int notStarted = 0;
    };
    // Starts an updater (tests put a fake here); the default calls its proceed.
    using Starter = std::function<void(DeviceUpdater*)>;
    using DateClock = std::function<QDateTime()>;

    explicit UpdateRun(const QVector<DeviceInfo>& devices, QObject* parent = nullptr);
    ~UpdateRun() override;

    const QList<DeviceUpdater*>& updaters() const { return updaters_; }
    int size() const { return updaters_.size(); }

    RunSettings settings() const { return settings_; }
    // Values out of range are brought into it. A run under way keeps its canary.
    void setSettings(const RunSettings& settings);
    QString overrideAddress() const { return overrideAddress_; }
    void setOverrideAddress(const QString& address) { overrideAddress_ = address; }
    bool forced() const { return forced_; }
    void setForced(bool forced) { forced_ = forced; }

    // Test seams: how updaters start, the report's clock, and what every verifier gets.
    void setStarter(Starter starter) { starter_ = std::move(starter); }
    void setDateClock(DateClock clock) { dateClock_ = std::move(clock); }
    void setVerifyTimeoutMs(int ms);
    void setVerifyIntervalMs(int ms);
    void setVerifyClock(UpdateVerifier::Clock clock);
    void setVerifyScheduler(UpdateVerifier::Scheduler scheduler);
    UpdateVerifier* verifierAt(int row) const { return verifiers_.value(row); }

    State state(int row) const { return rows_.at(row).state; }
    const update::TerminalReport& record(int row) const { return rows_.at(row).report; }
    // One row per terminal, in the given order: the latest result of each.
    QVector<update::TerminalReport> report() const;
    // Whether any terminal has been part of a run.
    bool hasReport() const;
    Summary summary() const;
    // True from a start that prepared something until completed().
    bool isActive() const { return active_; }
    // True while a terminal is updating or verifying.
    bool isBusy() const;

    // forcedRun (the start buttons): prepares every terminal that is not busy and not yet
    // done (done ones too when forced is set) for a new attempt; a run under way takes them
    // in. Then starts what may run now. Returns whether a terminal was started.
    bool start(bool forcedRun);

signals:
    // A text for the NOTICE of a row.
    void notice(int row, const QString& message);
    // The summary or a report row changed.
    void changed();
    // Nothing is left to run: once per run.
    void completed();

private:
    struct Row {
        State state = State::Idle;
        update::TerminalReport report;
    };

    bool launchWaiting();
    int nextWaiting() const;
    void launch(int row);
    int rowOf(QObject* updater) const;
    void updaterFailed(int row, const QString& message);
    void updaterSucceeded(int row);
    void verified(int row, bool ok, const QString& message);
    void attemptFailed(int row, const QString& message);
    void finish(int row, State state, update::TerminalResult result, const QString& message);
    int count(State state) const;
    QDateTime now() const { return dateClock_(); }
    UpdateVerifier* verifierFor(int row);

    QList<DeviceUpdater*> updaters_;
    QVector<Row> rows_;
    QVector<UpdateVerifier*> verifiers_;
    RunSettings settings_;
    QString overrideAddress_;
    bool forced_ = false;
    bool active_ = false;
    int canaryRow_ = -1;
    bool canaryPassed_ = false;
    Starter starter_;
    DateClock dateClock_;
    int verifyTimeoutMs_ = UpdateVerifier::kDefaultTimeoutMs;
    int verifyIntervalMs_ = UpdateVerifier::kProbeIntervalMs;
    UpdateVerifier::Clock verifyClock_;
    UpdateVerifier::Scheduler verifyScheduler_;
};

// Public: checks one terminal after its update. Once the updater reported success, the
// terminal reboots; this waits until it answers again (REST login, then list_apps), compares
// the version of every app it was given with the one it runs, and writes its own update
// source back if it still points elsewhere (a reboot faster than the updater's restore).
// Old versions count as its answer once the terminal was seen down or no longer lists the
// download of an app it should run; before that they only mean the reboot has not begun.
// Bounded by a time-out; the clock and the timer between probes are injectable, so tests
// never wait for seconds. GUI thread.
#pragma once

#include "update/deviceupdater.h"
#include "update/updaterecords.h"
#include "update/updatereport.h"

#include <QMap>
#include <QObject>
#include <QString>

class UpdateVerifier : public QObject {
    Q_OBJECT
public:
    using Scheduler = DeviceUpdater::Scheduler;
    using Clock = DeviceUpdater::Clock;

    // A reboot of about a minute fits several times.
    static constexpr int kDefaultTimeoutMs = 5 * 60 * 1000;
    // A probe starts every interval, whether the ones before have ended or not: one sent
    // while the terminal is down only ends at the REST time-out, and the terminal may be
    // back long before. At most this many are under way at once (a host's connections).
    static constexpr int kProbeIntervalMs = 1000;
    static constexpr int kMaxProbes = 6;

    explicit UpdateVerifier(QObject* parent = nullptr);
    ~UpdateVerifier() override;

    // The versions wanted after the reboot, by app name.
    using Expected = QMap<QString, QString>;

    // Starts watching the terminal at address. source: the update-source settings it had
    // before the update, written again when it reports other ones.
    void start(const QString& address, const Expected& expected,
               const KubDaemonConfig::Value& source);
    // Stops; nothing more is reported for the current check.
    void cancel();
    bool isRunning() const { return running_; }

    // What the terminal listed last (after its reboot when it came back).
    const update::AppVersions& versions() const { return versions_; }

    void setScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }
    void setClock(Clock clock) { clock_ = std::move(clock); }
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    void setIntervalMs(int ms) { intervalMs_ = ms; }
    int timeoutMs() const { return timeoutMs_; }

    // The versions that differ from the expected ones, as a text for NOTICE; empty when
    // every app runs its expected version.
    static QString mismatch(const Expected& expected, const update::AppVersions& running);

signals:
    // ok: every app runs its version (message "verified"); otherwise message says which app
    // still runs which version, or that the terminal did not come back.
    void finished(bool ok, const QString& message);

private:
    void tick();
    void probe();
    void listApps(const std::string& token);
    void listed(const ListAppsRes& reply, const std::string& error, const std::string& token);
    void probeEnded();
    void checkSource(const std::string& token);
    void end(bool ok, const QString& message);

    QString address_;
    Expected expected_;
    KubDaemonConfig::Value source_;
    update::AppVersions versions_;
    bool running_ = false;
    bool confirming_ = false; // the versions matched; the source is being checked
    int probes_ = 0;          // probes under way
    quint64 check_ = 0;       // replies and timers of an earlier check are dropped
    qint64 startedAt_ = 0;
    bool seenDown_ = false; // a probe went unanswered since the reboot
    bool answered_ = false; // it listed its apps at least once
    QString refusal_;       // the terminal's last refusal, when it answered one
    int timeoutMs_ = kDefaultTimeoutMs;
    int intervalMs_ = kProbeIntervalMs;
    Scheduler scheduler_;
    Clock clock_;
};

// Public: drives one terminal through its REST update sequence (phases 0 to 9): log in,
// read its update-source settings, point them at this computer's file-transfer server,
// ask for an update check, request the apps that need the bundle's version, wait for
// their downloads, reboot it when something was updated, write its settings back.
//
// Every updater keeps its own state, timers and clock, so any number may run at once
// (the update dialog runs them one after another). All calls on the GUI thread.
#pragma once

#include "devicetable/deviceinfo.h"
#include "update/updaterecords.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>
#include <string>

class DeviceUpdater : public QObject {
    Q_OBJECT
public:
    // Runs fn once after ms milliseconds, unless context is gone by then.
    using Scheduler = std::function<void(int ms, QObject* context, std::function<void()> fn)>;
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;
    // One address entry of an interface: address and netmask.
    using AddressEntry = QPair<QHostAddress, QHostAddress>;

    static constexpr int kPollIntervalMs = 1000;
    // A download whose progress has not moved for this long is given up.
    static constexpr int kDefaultStallTimeoutMs = 3 * 60 * 1000;
    static constexpr const char* kPassword = "574213";
    static constexpr int kUpdateSourcePort = 9208;

    // Copies the terminal's record and finds this computer's address on its subnet.
    explicit DeviceUpdater(const DeviceInfo& device, QObject* parent = nullptr);
    // The same with the address entries given (tests); the real ones are
    // localAddressEntries().
    DeviceUpdater(const DeviceInfo& device, const QList<AddressEntry>& entries,
                  QObject* parent = nullptr);
    ~DeviceUpdater() override;

    // Every IPv4 address entry of every interface except 127.0.0.1, logged as the LAN
    // check goes.
    static QList<AddressEntry> localAddressEntries();
    // The dotted address of the last entry on the terminal's subnet, or empty.
    static QString lanAddressFor(const QString& terminalAddress,
                                 const QList<AddressEntry>& entries);

    const DeviceInfo& device() const { return device_; }
    DeviceInfo& device() { return device_; }
    QString deviceId() const { return device_.devId.reported; }
    const QString& address() const { return address_; }
    const QString& lanAddress() const { return lanAddress_; }
    const std::string& token() const { return token_; }
    const KubDaemonConfig& savedConfig() const { return savedConfig_; }
    const ListAppsRes& apps() const { return apps_; }
    int count() const { return count_; }

    int phase() const { return phase_; }
    void setPhase(int phase) { phase_ = phase; }
    bool forced() const { return forced_; }
    void setForced(bool forced) { forced_ = forced; }
    const QString& overrideAddress() const { return overrideAddress_; }
    void setOverrideAddress(const QString& address) { overrideAddress_ = address; }
    // True from the start of a run until its success or fail signal.
    bool isRunning() const { return running_; }

    // Phase 7's download progress over the requested apps: bytes done and expected.
    qint64 downloadedBytes() const { return downloaded_; }
    qint64 expectedBytes() const { return expected_; }

    // Test seams: the poll timer, the clock of the stall bound, the bound itself.
    void setScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }
    void setClock(Clock clock) { clock_ = std::move(clock); }
    void setStallTimeoutMs(int ms) { stallTimeoutMs_ = ms; }

    // Whether an app needs an update under this updater's mode.
    bool needsUpdate(const ListAppsRes::Value& app) const;

public slots:
    // Runs the action of the current phase; phase 0 starts a new run.
    void proceed();

signals:
    void status(const QString& deviceId, const QString& message);
    void fail(const QString& deviceId, int phase, const QString& message);
    void success(const QString& deviceId);

private:
    template <typename Resp>
    void call(const char* path, const std::string& body,
              std::function<void(Resp&, const std::string&)> done);
    // Ends the run with a failure; past the point where the terminal's update source was
    // changed, its saved settings are written back first (one try, logged).
    void failRun(const QString& message);
    void emitStatus(const QString& message);
    void login();
    void readConfig();
    void pointUpdateSource();
    void checkUpdate();
    void listApps();
    void requestUpdates();
    void waitForDownloads();
    void reboot();
    void restoreAndSucceed();
    void markRequested();

    DeviceInfo device_;
    QString address_;
    QString lanAddress_;
    QString overrideAddress_;
    std::string password_ = kPassword;
    std::string token_;
    int phase_ = 0;
    KubDaemonConfig savedConfig_;
    bool configRead_ = false;
    ListAppsRes apps_;
    QSet<QString> requested_;
    int count_ = 0;
    bool forced_ = false;

    // Each run has its own number; replies and timers of an earlier run are dropped.
    quint64 run_ = 0;
    bool running_ = false;
    // Set once the run is failing; nothing else of the run may act meanwhile.
    bool ending_ = false;
    qint64 downloaded_ = 0;
    qint64 expected_ = 0;
    qint64 lastProgress_ = -1;
    qint64 lastProgressAt_ = 0;
    int lastPercent_ = -1;
    int stallTimeoutMs_ = kDefaultStallTimeoutMs;
    Scheduler scheduler_;
    Clock clock_;
};

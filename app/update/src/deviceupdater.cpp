/*
 * Updates one terminal over its REST interface as a chain of numbered phases. proceed dispatches
 * on phase_, each step issues one call<> to the terminal, and that call's reply callback sets the
 * next phase and calls proceed again. run_ is bumped for every new pass, so replies and timers
 * captured under an older value are dropped. From phase 3 on, the terminal's update source points
 * at this computer; the saved settings are written back on success, on failure, and when an
 * updater is destroyed mid-run. Downloads are polled on the injectable scheduler and clock, with a
 * stall time-out.
 */
#include "update/deviceupdater.h"

#include "update/kubbundle.h"
#include "update/versioncompare.h"

#include <QDebug>
#include <QNetworkInterface>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// Monotonic milliseconds for the stall timer, so changes to the wall clock cannot make a download
// look stalled or fresh.
qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

DeviceUpdater::DeviceUpdater(const DeviceInfo& device, QObject* parent)
    : DeviceUpdater(device, localAddressEntries(), parent) {}

// The default scheduler uses QTimer::singleShot with this as context, so a poll pending when the
// updater is destroyed never runs. The LAN address is worked out once here; when it is empty,
// login fails the run.
DeviceUpdater::DeviceUpdater(const DeviceInfo& device, const QList<AddressEntry>& entries,
                             QObject* parent)
    : QObject(parent), device_(device),
      scheduler_([](int ms, QObject* context, std::function<void()> fn) {
          QTimer::singleShot(ms, context, std::move(fn));
      }),
      clock_(steadyMs) {
    address_ = device_.address.reported;
    lanAddress_ = lanAddressFor(address_, entries);
}

// The update is restored only while a run is under way, not already ending (failRun then has its
// own restore in flight), and past phase 3 with the settings read. The callback captures the
// address by value because the updater is gone by the time the reply comes.
DeviceUpdater::~DeviceUpdater() {
    // A run given up half way (the dialog closed) must not leave the terminal pointed at
    // this computer: its own settings go back, whatever becomes of the answer.
    if (running_ && !ending_ && phase_ >= 3 && configRead_) {
        qDebug().noquote() << "restore kub config on" << address_ << ": update abandoned in phase"
                           << phase_;
        const QString address = address_;
        request<ReplyBase>(
            address_, QStringLiteral("/rest/set_kub_config"), vo::toJson(savedConfig_.value, false),
            token_, [address](ReplyBase&, const std::string& error) {
                if (!error.empty())
                    qDebug().noquote() << "restore kub config on" << address << text(error);
            });
    }
}

// Collects every non-loopback IPv4 address of every interface with its netmask, as the candidates
// for lanAddressFor.
QList<DeviceUpdater::AddressEntry> DeviceUpdater::localAddressEntries() {
    QList<AddressEntry> entries;
    const QHostAddress loopback(QHostAddress::LocalHost);
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol || entry.ip() == loopback)
                continue;
            entries.append({entry.ip(), entry.netmask()});
        }
    }
    return entries;
}

QString DeviceUpdater::lanAddressFor(const QString& terminalAddress,
                                     const QList<AddressEntry>& entries) {
    bool ok = false;
    const QHostAddress terminal(terminalAddress);
    const quint32 target = terminal.toIPv4Address(&ok);
    if (!ok)
        return QString();
    QString lan;
    const QHostAddress loopback(QHostAddress::LocalHost);
    for (const AddressEntry& entry : entries) {
        if (entry.first.protocol() != QAbstractSocket::IPv4Protocol || entry.first == loopback)
            continue;
        qDebug().noquote() << "get iface info,  ip:" << entry.first.toString()
                           << ", netmask: " << entry.second.toString();
        const quint32 mask = entry.second.toIPv4Address();
        if ((mask & entry.first.toIPv4Address()) == (mask & target)) {
            lan = entry.first.toString();
            qDebug().noquote() << "local_ip_:" << lan;
        }
    }
    return lan;
}

bool DeviceUpdater::needsUpdate(const ListAppsRes::Value& app) const {
    return update::needsUpdate(app.version, app.new_version, forced_);
}

// Wraps request with the run guard: the QPointer covers an updater deleted before the reply, and
// the captured run_ covers a restarted run. On any error the run fails, and the network-error code
// becomes a time-out text. done only ever sees successful replies.
template <typename Resp>
void DeviceUpdater::call(const char* path, const std::string& body,
                         std::function<void(Resp&, const std::string&)> done) {
    QPointer<DeviceUpdater> self(this);
    const quint64 run = run_;
    request<Resp>(address_, QLatin1String(path), body, token_,
                  [self, run, done = std::move(done)](Resp& reply, const std::string& error) {
                      // A reply for a run that ended or was restarted changes nothing.
                      if (!self || self->run_ != run || !self->running_ || self->ending_)
                          return;
                      if (!error.empty()) {
                          self->failRun(error == kRestNetworkError ? tr("网络超时") : text(error));
                          return;
                      }
                      done(reply, error);
                  });
}

void DeviceUpdater::emitStatus(const QString& message) {
    emit status(deviceId(), message);
}

// A call on an idle updater opens a new run. failRun does not reset phase_, so a later proceed
// resumes at the phase that failed, with a fresh run_. Phase 0 bumps run_ again and clears every
// per-run field before moving to phase 1. Any phase past 8 finishes the update.
void DeviceUpdater::proceed() {
    qDebug().noquote() << "DeviceUpdater::proceed"
                       << "phase =" << phase_;
    if (!running_) {
        ++run_;
        running_ = true;
        ending_ = false;
    }
    switch (phase_) {
    case 0:
        ++run_;
        ending_ = false;
        token_.clear();
        configRead_ = false;
        apps_ = ListAppsRes();
        requested_.clear();
        count_ = 0;
        downloaded_ = expected_ = 0;
        lastProgress_ = -1;
        lastPercent_ = -1;
        phase_ = 1;
        proceed();
        return;
    case 1:
        login();
        return;
    case 2:
        readConfig();
        return;
    case 3:
        pointUpdateSource();
        return;
    case 4:
        checkUpdate();
        return;
    case 5:
        listApps();
        return;
    case 6:
        requestUpdates();
        return;
    case 7:
        waitForDownloads();
        return;
    case 8:
        reboot();
        return;
    default:
        restoreAndSucceed();
        return;
    }
}

void DeviceUpdater::login() {
    // A terminal outside every local subnet could not reach this computer's servers, so the run
    // stops before any request is sent.
    if (lanAddress_.isEmpty()) {
        failRun(tr("终端与本机不在一个局域网，不能升级"));
        return;
    }
    emitStatus(tr("正在登录..."));
    LoginReq req;
    req.user_name = "admin";
    req.password = password_;
    call<LoginRes>("/rest/login", vo::toJson(req, false),
                   [this](LoginRes& reply, const std::string&) {
                       // The token is sent with every later call, the restores included.
                       token_ = reply.value.token;
                       phase_ = 2;
                       proceed();
                   });
}

void DeviceUpdater::readConfig() {
    emitStatus(tr("读取配置..."));
    qDebug().noquote() << "get_kub_config" << address_;
    call<KubDaemonConfig>("/rest/get_kub_config", std::string(),
                          [this](KubDaemonConfig& reply, const std::string&) {
                              // The whole reply is kept so that every restore writes back exactly
                              // the settings the terminal had. configRead_ is what permits those
                              // restores.
                              savedConfig_ = reply;
                              configRead_ = true;
                              phase_ = 3;
                              proceed();
                          });
}

void DeviceUpdater::pointUpdateSource() {
    emitStatus(tr("设置更新源..."));
    KubDaemonConfig::Value config = savedConfig_.value;
    // An address chosen in the dialog overrides the one found by subnet matching.
    config.server_ip = (overrideAddress_.isEmpty() ? lanAddress_ : overrideAddress_).toStdString();
    config.server_port = kUpdateSourcePort;
    qDebug().noquote() << "set_kub_config" << address_ << ", server_ip:" << text(config.server_ip);
    call<ReplyBase>("/rest/set_kub_config", vo::toJson(config, false),
                    [this](ReplyBase&, const std::string&) {
                        phase_ = 4;
                        proceed();
                    });
}

void DeviceUpdater::checkUpdate() {
    emitStatus(tr("检查更新..."));
    qDebug().noquote() << "check_update" << address_;
    call<ReplyBase>("/rest/check_update", std::string(), [this](ReplyBase&, const std::string&) {
        phase_ = 5;
        proceed();
    });
}

void DeviceUpdater::listApps() {
    qDebug().noquote() << "list_apps" << address_;
    call<ListAppsRes>("/rest/list_apps", std::string(),
                      [this](ListAppsRes& reply, const std::string&) {
                          qDebug().noquote() << "ListAppRes:" << text(vo::toJson(reply, false));
                          apps_ = reply;
                          phase_ = 6;
                          proceed();
                      });
}

// Every update_app request goes out at once. The first successful reply moves the run to phase 7;
// later replies see that phase_ is no longer 6 and change nothing. When no app needs an update,
// the run jumps to phase 9, which restores the settings and reports success without a reboot.
void DeviceUpdater::requestUpdates() {
    count_ = 0;
    requested_.clear();
    for (ListAppsRes::Value& app : apps_.value) {
        qDebug().noquote() << "app" << text(app.name) << "ver" << text(app.version) << "new_ver"
                           << text(app.new_version);
        if (!needsUpdate(app))
            continue;
        app.requested = true;
        requested_.insert(text(app.name));
        ++count_;
        emitStatus(tr("正在下载..."));
        qDebug().noquote() << "    - app" << text(app.name) << address_;
        UpdateAppReq req;
        req.name = app.name;
        // All requests go out at once; the first answer starts the wait for downloads.
        call<ReplyBase>("/rest/update_app", vo::toJson(req, false),
                        [this](ReplyBase&, const std::string&) {
                            if (phase_ != 6)
                                return;
                            phase_ = 7;
                            proceed();
                        });
    }
    if (count_ == 0) {
        phase_ = 9;
        proceed();
    }
}

// A list_apps reply replaces apps_, and requested is not on the wire, so the flags are rebuilt
// from the names kept in requested_.
void DeviceUpdater::markRequested() {
    for (ListAppsRes::Value& app : apps_.value)
        app.requested = requested_.contains(text(app.name));
}

void DeviceUpdater::waitForDownloads() {
    markRequested();
    int total = 0;
    int downloaded = 0;
    qint64 done = 0, expected = 0, progress = 0;
    // Bytes are counted only over the apps this run requested. For example, one app with 40 of 100
    // bytes and one finished app of 50 give done 90 of expected 150, which is 60%.
    for (const ListAppsRes::Value& app : apps_.value) {
        if (app.requested) {
            const qint64 size = std::max<qint64>(app.new_size, 0);
            expected += size;
            done += app.new_downloaded ? size : std::clamp<qint64>(app.downloaded_size, 0, size);
            // The progress value adds one for each finished download, so a download that completes
            // without its byte count changing still counts as progress.
            progress += std::max<qint64>(app.downloaded_size, 0) + (app.new_downloaded ? 1 : 0);
        }
        // total and downloaded are based on the latest list's versions. Once every app that still
        // needs an update reports its download finished, the run moves on to the reboot.
        if (!needsUpdate(app))
            continue;
        ++total;
        downloaded += app.new_downloaded ? 1 : 0;
        qDebug().noquote() << "app" << text(app.name) << "ver" << text(app.version) << "new_ver"
                           << text(app.new_version) << "updating" << app.updating << "downloaded"
                           << app.new_downloaded;
    }
    qDebug() << "total" << total << "downloaded" << downloaded;
    downloaded_ = done;
    expected_ = expected;
    if (total == downloaded) {
        phase_ = 8;
        proceed();
        return;
    }

    const qint64 now = clock_();
    // The stall timer restarts at every change of progress. The run fails only when the value
    // stays the same for stallTimeoutMs_ since the last change.
    if (lastProgress_ < 0 || progress != lastProgress_) {
        lastProgress_ = progress;
        lastProgressAt_ = now;
    } else if (now - lastProgressAt_ >= stallTimeoutMs_) {
        qDebug().noquote() << "download stalled on" << address_ << "at" << done << "of" << expected
                           << "bytes";
        failRun(tr("下载停滞：%1 秒内没有进展").arg(stallTimeoutMs_ / 1000));
        return;
    }
    if (expected > 0) {
        const int percent = int(done * 100 / expected);
        // NOTICE gets a new text only when the whole percentage changes, not on every poll.
        if (percent != lastPercent_) {
            lastPercent_ = percent;
            emitStatus(tr("正在下载... %1%").arg(percent));
        }
    }

    const quint64 run = run_;
    // The poll reply replaces apps_ and re-enters this phase through proceed. The guard drops the
    // poll if the run ended, was restarted or left phase 7 in the meantime.
    scheduler_(kPollIntervalMs, this, [this, run] {
        if (run_ != run || !running_ || ending_ || phase_ != 7)
            return;
        call<ListAppsRes>("/rest/list_apps", std::string(),
                          [this](ListAppsRes& reply, const std::string&) {
                              apps_ = reply;
                              proceed();
                          });
    });
}

void DeviceUpdater::reboot() {
    // Reached with count_ 0 only if no app was requested; the reboot is then skipped.
    if (count_ == 0) {
        phase_ = 9;
        proceed();
        return;
    }
    emitStatus(KubBundle::instance()->containerUpdate() ? tr("等待终端重启") : tr("更新完成"));
    call<ReplyBase>("/rest/reboot", std::string(), [this](ReplyBase&, const std::string&) {
        phase_ = 9;
        proceed();
    });
}

void DeviceUpdater::restoreAndSucceed() {
    // The restore is sent without waiting for its answer, which is only logged. Success is
    // reported at once, and running_ is cleared first so that late replies through call are
    // dropped.
    const KubDaemonConfig::Value& saved = savedConfig_.value;
    qDebug().noquote() << "save_kub_config on" << address_ << "config" << text(saved.server_ip)
                       << saved.server_port;
    const QString address = address_;
    request<ReplyBase>(address_, QStringLiteral("/rest/set_kub_config"), vo::toJson(saved, false),
                       token_, [address](ReplyBase&, const std::string& error) {
                           if (!error.empty())
                               qDebug().noquote() << "save_kub_config on" << address << text(error);
                       });
    running_ = false;
    emit success(deviceId());
}

void DeviceUpdater::failRun(const QString& message) {
    // Several requests can fail in the same run (one per update_app, for instance); only the first
    // failure is handled.
    if (ending_)
        return;
    ending_ = true;
    const int phase = phase_;
    // From phase 3 on the terminal may already point at this computer: put its own
    // update source back before telling anyone, so a failure never leaves it half set.
    if (phase >= 3 && configRead_) {
        qDebug().noquote() << "restore kub config on" << address_ << "after a failure in phase"
                           << phase << ":" << message;
        QPointer<DeviceUpdater> self(this);
        const quint64 run = run_;
        request<ReplyBase>(address_, QStringLiteral("/rest/set_kub_config"),
                           vo::toJson(savedConfig_.value, false), token_,
                           [self, run, phase, message](ReplyBase&, const std::string& error) {
                               if (!self || self->run_ != run)
                                   return;
                               qDebug().noquote()
                                   << "restore kub config on" << self->address_
                                   << (error.empty() ? QStringLiteral("done") : text(error));
                               self->running_ = false;
                               emit self->fail(self->deviceId(), phase, message);
                           });
        return;
    }
    // Before phase 3, or with the settings never read, nothing on the terminal was changed, so the
    // failure is reported at once.
    running_ = false;
    emit fail(deviceId(), phase, message);
}

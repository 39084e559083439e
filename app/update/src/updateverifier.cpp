/*
 * Checks after an update that a terminal came back running the expected app versions. start resets
 * the state and calls tick, which repeats through the scheduler every intervalMs_ until timeoutMs_
 * has passed on the clock. Each tick sends a probe, a fresh login followed by listApps, while
 * fewer than kMaxProbes are outstanding. When the listed versions match expected_, checkSource
 * restores the saved kub server address if it differs and ends with success. start, cancel and end
 * all raise check_, and every callback carries the value it saw, so replies from an older check
 * are dropped.
 */
#include "update/updateverifier.h"

#include "rest/rest.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace {

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// Monotonic milliseconds, so changes to the wall clock do not shift the timeout.
qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

UpdateVerifier::UpdateVerifier(QObject* parent)
    : QObject(parent), scheduler_([](int ms, QObject* context, std::function<void()> fn) {
          QTimer::singleShot(ms, context, std::move(fn));
      }),
      clock_(steadyMs) {}

UpdateVerifier::~UpdateVerifier() = default;

void UpdateVerifier::start(const QString& address, const Expected& expected,
                           const KubDaemonConfig::Value& source) {
    // Raising check_ first makes every pending reply and tick of an earlier check ignore itself.
    ++check_;
    address_ = address;
    expected_ = expected;
    source_ = source;
    versions_.clear();
    running_ = true;
    confirming_ = false;
    probes_ = 0;
    seenDown_ = answered_ = false;
    refusal_.clear();
    // The timeout counts from this call.
    startedAt_ = clock_();
    qDebug().noquote() << "verify" << address_ << "expects" << expected_.size() << "apps";
    // The first probe goes out at once rather than after one interval.
    tick();
}

void UpdateVerifier::cancel() {
    ++check_;
    // cancel emits nothing; finished is sent only from end.
    running_ = false;
    confirming_ = false;
}

QString UpdateVerifier::mismatch(const Expected& expected, const update::AppVersions& running) {
    QStringList parts;
    // Each expected app must be listed at exactly the expected version. Example: expected {a: 2}
    // with running [(a, 1)] gives "a still runs 1, not 2". An empty result means all matched, and
    // an empty expectation always matches.
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        bool listed = false;
        for (const auto& [name, version] : running) {
            if (name != it.key())
                continue;
            listed = true;
            if (version != it.value())
                parts << tr("%1 still runs %2, not %3").arg(name, version, it.value());
        }
        if (!listed)
            parts << tr("%1 is not listed").arg(it.key());
    }
    return parts.join(QStringLiteral("; "));
}

void UpdateVerifier::tick() {
    if (!running_ || confirming_)
        return;
    // On timeout the message uses the mismatch if any list arrived, otherwise the last refusal,
    // otherwise a no-answer text in whole seconds (90000 ms gives 90).
    if (clock_() - startedAt_ >= timeoutMs_) {
        QString message;
        if (answered_)
            message = mismatch(expected_, versions_);
        else if (!refusal_.isEmpty())
            message = refusal_;
        else
            message = tr("no answer within %1 s after the reboot").arg(timeoutMs_ / 1000);
        qDebug().noquote() << "verify" << address_ << "gave up:" << message;
        end(false, message);
        return;
    }
    // Probes still in flight are counted, so a slow terminal never has more than kMaxProbes probes
    // pending while ticks continue.
    if (probes_ < kMaxProbes)
        probe();
    const quint64 check = check_;
    // Each tick schedules the next one, and the captured check ends the chain once this check
    // ended or restarted.
    scheduler_(intervalMs_, this, [this, check] {
        if (check_ == check)
            tick();
    });
}

// One probe: a fresh login (a reboot ends the sessions), then the app list.
void UpdateVerifier::probe() {
    ++probes_;
    QPointer<UpdateVerifier> self(this);
    const quint64 check = check_;
    LoginReq req;
    req.user_name = "admin";
    req.password = DeviceUpdater::kPassword;
    request<LoginRes>(address_, QStringLiteral("/rest/login"), vo::toJson(req, false),
                      std::string(), [self, check](LoginRes& reply, const std::string& error) {
                          // self guards against a deleted verifier, and check and running_ guard
                          // against a finished or restarted check.
                          if (!self || self->check_ != check || !self->running_)
                              return;
                          if (error.empty() && !self->confirming_) {
                              self->listApps(reply.value.token);
                              return;
                          }
                          // A network error marks the terminal as seen down, which later makes an
                          // old version list final. Any other error is kept as the refusal
                          // reported on timeout.
                          if (error == kRestNetworkError)
                              self->seenDown_ = true;
                          else if (!error.empty())
                              self->refusal_ = text(error);
                          self->probeEnded();
                      });
}

void UpdateVerifier::probeEnded() {
    --probes_;
}

void UpdateVerifier::listApps(const std::string& token) {
    QPointer<UpdateVerifier> self(this);
    const quint64 check = check_;
    request<ListAppsRes>(address_, QStringLiteral("/rest/list_apps"), std::string(), token,
                         [self, check, token](ListAppsRes& reply, const std::string& error) {
                             if (self && self->check_ == check && self->running_)
                                 self->listed(reply, error, token);
                         });
}

void UpdateVerifier::listed(const ListAppsRes& reply, const std::string& error,
                            const std::string& token) {
    // A probe that got as far as the app list ends here, freeing its place for tick.
    probeEnded();
    // Once a matching list has been seen, later lists are ignored.
    if (confirming_)
        return;
    if (error == kRestNetworkError) {
        seenDown_ = true;
        return;
    }
    if (!error.empty()) {
        refusal_ = text(error);
        return;
    }
    versions_.clear();
    // Before the reboot every requested app was downloaded (the updater reboots only then);
    // one that runs another version and no longer has its download has been through the
    // reboot without installing it.
    bool dropped = false;
    for (const ListAppsRes::Value& app : reply.value) {
        const QString name = text(app.name), version = text(app.version);
        versions_.append({name, version});
        const auto wanted = expected_.constFind(name);
        if (wanted != expected_.constEnd() && version != wanted.value() && !app.new_downloaded)
            dropped = true;
    }
    // answered_ makes a timeout report the mismatch rather than a refusal.
    answered_ = true;
    const QString wrong = mismatch(expected_, versions_);
    if (wrong.isEmpty()) {
        // confirming_ stops tick and further lists from acting while the kub config is checked.
        confirming_ = true;
        checkSource(token);
        return;
    }
    // Old versions from a terminal that has not gone down yet only mean that its reboot has
    // not begun; after it was gone, or once it dropped the download, they are its answer.
    if (seenDown_ || dropped) {
        qDebug().noquote() << "verify" << address_ << "came back with" << wrong;
        end(false, wrong);
    }
}

void UpdateVerifier::checkSource(const std::string& token) {
    QPointer<UpdateVerifier> self(this);
    const quint64 check = check_;
    request<KubDaemonConfig>(
        address_, QStringLiteral("/rest/get_kub_config"), std::string(), token,
        [self, check, token](KubDaemonConfig& reply, const std::string& error) {
            if (!self || self->check_ != check || !self->running_)
                return;
            const KubDaemonConfig::Value& saved = self->source_;
            // Only server_ip and server_port are compared. If either differs, the whole saved
            // config is sent back through set_kub_config.
            if (error.empty() && (reply.value.server_ip != saved.server_ip ||
                                  reply.value.server_port != saved.server_port)) {
                // The reboot came before the updater's restore, or undid it.
                qDebug().noquote()
                    << "restore kub config on" << self->address_
                    << "after the reboot:" << text(saved.server_ip) << saved.server_port;
                // The address is copied for the restore's log line, since that callback holds no
                // pointer to the verifier.
                const QString address = self->address_;
                request<ReplyBase>(
                    self->address_, QStringLiteral("/rest/set_kub_config"),
                    vo::toJson(saved, false), token, [address](ReplyBase&, const std::string& e) {
                        if (!e.empty())
                            qDebug().noquote() << "restore kub config on" << address << text(e);
                    });
            } else if (!error.empty()) {
                qDebug().noquote()
                    << "get_kub_config on" << self->address_ << "after the reboot:" << text(error);
            }
            // The check passes whether the config read or the restore succeeded or not, and the
            // restore's reply is not waited for.
            self->end(true, tr("verified"));
        });
}

void UpdateVerifier::end(bool ok, const QString& message) {
    // end raises check_ so that pending probes and ticks fall silent before finished is emitted.
    running_ = false;
    confirming_ = false;
    ++check_;
    qDebug().noquote() << "verify" << address_ << (ok ? "verified" : "failed:") << message;
    emit finished(ok, message);
}

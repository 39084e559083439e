// update: the window's update run (UpdateRun: parallel terminals, a canary, retries and
// the check after the reboot) with the program's own servers for the terminals, as the
// update dialog runs it.
#include "context.h"
#include "session.h"

#include "shell/localservers.h"
#include "update/kubbundle.h"
#include "update/memoryfileserver.h"
#include "update/updateprogressobserver.h"
#include "update/updaterun.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>

#include <climits>

namespace cli {

namespace {

// How long, in milliseconds, the local servers get to start listening before the update is
// refused.
constexpr int kListenBoundMs = 5000;

// Terminals fetching files from the in-memory file server, shown as progress.
class FetchProgress : public QObject, public UpdateProgressObserver {
public:
    // Keeps a reference to the command's Context, which outlives this object inside runUpdate.
    explicit FetchProgress(const Context& ctx) : ctx_(ctx) {}
    void setStatusByIp(const QString& ip, const QString& message) override {
        // The file server may report from any thread; the lines are written here.
        QPointer<FetchProgress> self(this);
        QMetaObject::invokeMethod(this, [self, ip, message] {
            if (self)
                self->ctx_.progress(QStringLiteral("%1: %2").arg(ip, message));
        });
    }

private:
    const Context& ctx_;
};

} // namespace

int runUpdate(Context& ctx) {
    if (ctx.args.positionals.size() != 1)
        return ctx.usage(Cli::tr("update needs one TARGET"));
    const QString bundlePath = ctx.args.value("bundle");
    if (bundlePath.isEmpty())
        return ctx.usage(Cli::tr("update needs --bundle FILE.tar"));
    RunSettings settings;
    // --parallel and --retries stay at RunSettings' defaults unless given; the bounds are
    // inclusive.
    if (ctx.args.has("parallel") &&
        !parseNumber(ctx.args.value("parallel"), 1, RunSettings::kMaxParallel, &settings.parallel))
        return ctx.usage(
            Cli::tr("--parallel takes a number from 1 to %1").arg(RunSettings::kMaxParallel));
    if (ctx.args.has("retries") &&
        !parseNumber(ctx.args.value("retries"), 0, RunSettings::kMaxRetries, &settings.retries))
        return ctx.usage(
            Cli::tr("--retries takes a number from 0 to %1").arg(RunSettings::kMaxRetries));
    settings.canary = ctx.args.has("canary");
    const QString address = ctx.args.value("address");
    // The address is only checked when given; otherwise an empty string is passed to
    // setOverrideAddress.
    if (ctx.args.has("address") &&
        QHostAddress(address).protocol() != QAbstractSocket::IPv4Protocol)
        return ctx.usage(Cli::tr("--address takes an IPv4 address: %1").arg(address));
    const QString reportPath = ctx.args.value("report");
    // The report's folder is checked before anything runs, so a long update does not end in a save
    // error for a missing folder.
    if (ctx.args.has("report") && !QFileInfo(QFileInfo(reportPath).absolutePath()).isDir())
        return ctx.usage(Cli::tr("the folder of the report %1 does not exist").arg(reportPath));

    QString error;
    // The bundle is loaded into the shared KubBundle before the servers start.
    if (!KubBundle::instance()->load(bundlePath, &error))
        return ctx.usage(Cli::tr("the bundle %1 cannot be used: %2").arg(bundlePath, error));

    tesmo::LocalServers servers;
    servers.start();
    // The servers must listen before the scan; a port in use is a failure status, not a usage
    // error.
    if (!servers.waitUntilListening(kListenBoundMs, &error))
        return ctx.failure(Cli::tr("the bundle cannot be served to the terminals: %1 is in use "
                                   "(tesmo-man serves on these ports while it runs)")
                               .arg(error));

    Session session(ctx.deviceType);
    Selection selection;
    int status = kExitOk;
    if (!selectTargets(ctx, session, ctx.args.positionals.first(), &selection, &status))
        return status;

    UpdateRun run(selection.devices);
    run.setSettings(settings);
    run.setOverrideAddress(address);
    run.setForced(ctx.args.has("forced"));
    // The run is the context object of these connections, so they are cut when the run is
    // destroyed.
    for (DeviceUpdater* u : run.updaters())
        QObject::connect(u, &DeviceUpdater::status, &run,
                         [&ctx](const QString& id, const QString& message) {
                             ctx.progress(QStringLiteral("%1: %2").arg(id, message));
                         });
    QObject::connect(&run, &UpdateRun::notice, &run, [&](int row, const QString& message) {
        ctx.progress(QStringLiteral("%1: %2").arg(run.updaters()[row]->deviceId(), message));
    });
    // Set by the completed signal; the wait loop ends on it, and is skipped entirely when nothing
    // is selected or start fails.
    bool completed = false;
    QObject::connect(&run, &UpdateRun::completed, &run, [&] { completed = true; });
    FetchProgress fetches(ctx);
    // Registered only for the run and unset before fetches goes out of scope.
    MemoryFileServer::instance().setProgressObserver(&fetches);
    if (!selection.devices.isEmpty() && run.start(true))
        runFor(INT_MAX, [&] { return completed; });
    MemoryFileServer::instance().unsetProgressObserver(&fetches);

    Report report = outcomeReport(
        ctx, {"VERSIONS_BEFORE", "VERSIONS_AFTER", "ATTEMPTS", "START", "END"}, selection);
    report.textColumns =
        QStringList{"DEV_ID", "ADDRESS", "VERSIONS_AFTER", "ATTEMPTS", kResultColumn, "NOTICE"};
    // The report rows are read by the same index as selection.devices.
    const QVector<update::TerminalReport> rows = run.report();
    for (int i = 0; i < rows.size(); ++i) {
        const update::TerminalReport& r = rows[i];
        // A terminal that is verified after the update or was already up to date counts as
        // success.
        const bool ok = r.result == update::TerminalResult::Verified ||
                        r.result == update::TerminalResult::UpToDate;
        addOutcome(report, selection.devices[i], ok,
                   r.message.isEmpty() ? update::resultText(r.result) : r.message,
                   {{"VERSIONS_BEFORE", update::versionsText(r.before)},
                    {"VERSIONS_AFTER", update::versionsText(r.after)},
                    {"ATTEMPTS", QString::number(r.attempts)},
                    {"START", r.start.toString(Qt::ISODate)},
                    {"END", r.end.toString(Qt::ISODate)}});
    }
    // The table is printed first; a failed save of the report then replaces the exit status with a
    // failure.
    status = ctx.finish(report);
    if (ctx.args.has("report") && !update::saveReport(reportPath, rows, &error))
        status =
            ctx.failure(Cli::tr("the report could not be saved to %1: %2").arg(reportPath, error));
    return status;
}

} // namespace cli

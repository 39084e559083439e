// set, reboot, fscheck and play-sound: the window's configuration requests, sent by its
// DeviceConfigurator to the rows of a fresh scan; this file only chooses the rows, fills in
// the edited values and waits for the terminals' answers.
#include "context.h"
#include "session.h"

#include "cli/plan.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace cli {

namespace {

// Checked against the file's size before it is read; the message shows it as 16 via the shift by
// 20.
constexpr qint64 kMaxPlanBytes = 16 * 1024 * 1024;

// Keys of the table's editable columns: what a cell edit may change.
QStringList settableKeys() {
    // Column names in DevicesModel::columns order, used both for KEY=VALUE arguments and for a
    // plan's header.
    QStringList keys;
    for (const ColumnMeta& c : DevicesModel::columns())
        if (c.editable)
            keys << QString::fromUtf8(c.name);
    return keys;
}

// Compares the reported DEV_ID; the first matching row wins, -1 when none has it.
int rowOf(DevicesModel& model, const QString& id) {
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.deviceAt(r)->devId.reported == id)
            return r;
    return -1;
}

// Devices without a row in the model are dropped, so the list may be shorter than `devices`.
QList<int> rowsOf(DevicesModel& model, const QVector<DeviceInfo>& devices) {
    QList<int> rows;
    for (const DeviceInfo& d : devices) {
        const int r = rowOf(model, d.devId.reported);
        if (r >= 0)
            rows.append(r);
    }
    return rows;
}

// Edits the row's cells as the window's editors do (DevicesModel::setData, which clamps the
// level bounds) and sends what changed as "Apply config" does. PROTO goes first, since it
// decides whether the address cells may change. Empty when sent (or nothing changed);
// otherwise why nothing was sent to this terminal.
QString edit(Session& session, const QString& id, QList<QPair<QString, QString>> values) {
    DevicesModel& model = session.model();
    // Stable, so PROTO moves to the front and the rest keep their order: ADDRESS, PROTO, GATEWAY
    // become PROTO, ADDRESS, GATEWAY.
    std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) {
        return a.first == QLatin1String("PROTO") && b.first != QLatin1String("PROTO");
    });
    const int row = rowOf(model, id);
    if (row < 0)
        return Cli::tr("did not answer the scan");
    for (const auto& v : values) {
        const int column = DevicesModel::columnIndex(v.first);
        // Checked after the earlier values were set, so a PROTO=static set first can unlock the
        // address cells for the values after it.
        if (DevicesModel::isLocked(*model.deviceAt(row), column)) {
            // Revert what was filled in: nothing of this terminal is sent.
            model.revertRow(row);
            return Cli::tr("%1 cannot be set while PROTO is dhcp; set PROTO=static with it")
                .arg(v.first);
        }
        model.setData(model.index(row, column), v.second);
    }
    // Sent for this row alone, right after its cells were filled.
    session.configurator().applyConfigChange({row});
    return QString();
}

// The outcome of a terminal the configurator was asked to reach.
bool judge(const Context& ctx, Session& session, const QString& id, const QString& editError,
           QString* notice) {
    // The checks run in order: a failed edit, a refusal, no answer within the wait, nothing sent
    // (a success), a failed file-system check, else success with the terminal's current notice. A
    // terminal not in the model leaves the notices empty.
    const DeviceInfo* d = session.model().find(id);
    if (!editError.isEmpty()) {
        *notice = editError;
        return false;
    }
    if (!session.refusal(id).isEmpty()) {
        *notice = session.refusal(id);
        return false;
    }
    if (!session.unanswered(id).isEmpty()) {
        *notice = Cli::tr("no answer within %1 ms (%2)")
                      .arg(ctx.waitMs)
                      .arg(d ? d->notice.current : QString());
        return false;
    }
    if (!session.anySent(id)) {
        *notice = Cli::tr("nothing to send: the terminal already has these values");
        return true;
    }
    if (session.filesystemFailed(id)) {
        *notice = d ? d->notice.current : QString();
        return false;
    }
    *notice = d ? d->notice.current : QString();
    return true;
}

int runPlan(Context& ctx) {
    if (!ctx.args.positionals.isEmpty())
        return ctx.usage(Cli::tr("set --plan takes no TARGET or KEY=VALUE: the plan names both"));
    const QString path = ctx.args.value("plan");
    QFile file(path);
    // The size is checked only once the file could be opened.
    if (!file.open(QIODevice::ReadOnly))
        return ctx.usage(Cli::tr("%1 cannot be read: %2").arg(path, file.errorString()));
    if (file.size() > kMaxPlanBytes)
        return ctx.usage(Cli::tr("%1 is larger than %2 MiB").arg(path).arg(kMaxPlanBytes >> 20));
    const QByteArray bytes = file.readAll();
    Plan plan;
    QString error;
    // The plan is read and checked completely before any scan, so a bad file sends nothing.
    if (!readPlan(bytes.constData(), size_t(bytes.size()), settableKeys(), &plan, &error))
        return ctx.usage(QStringLiteral("%1: %2").arg(path, error));

    Session session(ctx.deviceType);
    // A row with a DEV_ID is found by it alone and its HW_ADDR is compared afterwards; a row with
    // only HW_ADDR takes the first terminal reporting that address.
    const auto findRow = [&](const PlanRow& p) -> const DeviceInfo* {
        if (!p.devId.isEmpty())
            return session.model().find(p.devId);
        for (int r = 0; r < session.model().rowCount(); ++r)
            if (session.model().deviceAt(r)->hwAddr.reported == p.hwAddr)
                return session.model().deviceAt(r);
        return nullptr;
    };
    // The predicate holds once every plan row has its terminal, so the scan need not run out the
    // whole wait.
    session.scan(ctx.waitMs, [&] {
        for (const PlanRow& p : plan.rows)
            if (!findRow(p))
                return false;
        return true;
    });

    QStringList ids;
    QStringList errors;
    // ids and errors run parallel to plan.rows; every row's edits are sent before the one shared
    // wait for replies.
    for (const PlanRow& p : plan.rows) {
        const DeviceInfo* d = findRow(p);
        QString err;
        if (!d)
            err = Cli::tr("did not answer the scan");
        else if (!p.hwAddr.isEmpty() && d->hwAddr.reported != p.hwAddr)
            err = Cli::tr("line %1: HW_ADDR %2 is not the terminal's (%3)")
                      .arg(p.line)
                      .arg(p.hwAddr, d->hwAddr.reported);
        // An empty id marks a row whose terminal was not found; the report below then builds its
        // row from the plan's names.
        const QString id = d ? d->devId.reported : QString();
        if (err.isEmpty())
            err = edit(session, id, p.values);
        ids << id;
        errors << err;
    }
    session.waitForReplies(ctx.waitMs);

    Report report;
    report.command = ctx.command;
    // The fixed columns come first, then the plan's keys not already among them, then RESULT and
    // NOTICE; the readable table shows only the fixed ones and the outcome.
    report.columns << "DEV_ID"
                   << "HW_ADDR"
                   << "ADDRESS";
    for (const QString& key : plan.keys)
        if (!report.columns.contains(key))
            report.columns << key;
    report.columns << QLatin1String(kResultColumn) << "NOTICE";
    report.textColumns = QStringList{"DEV_ID", "HW_ADDR", "ADDRESS", kResultColumn, "NOTICE"};
    for (int i = 0; i < plan.rows.size(); ++i) {
        const PlanRow& p = plan.rows[i];
        // Looked up again after the wait, since the model's rows may have changed meanwhile.
        const DeviceInfo* d = ids[i].isEmpty() ? nullptr : session.model().find(ids[i]);
        if (!d) {
            DeviceInfo named;
            named.devId.setBoth(p.devId);
            named.hwAddr.setBoth(p.hwAddr);
            addOutcome(report, named, false, errors[i]);
            continue;
        }
        QString notice;
        const bool ok = judge(ctx, session, ids[i], errors[i], &notice);
        addOutcome(report, *d, ok, notice);
    }
    return ctx.finish(report);
}

// Asks on the terminal before a reboot unless --yes was given; without a terminal to ask,
// --yes is required.
bool confirmReboot(const Context& ctx, int count, int* status) {
    // The question goes to standard error and the answer comes from standard input, so both must
    // be terminals for anyone to answer.
    if (ctx.args.has("yes"))
        return true;
    if (!::isatty(STDIN_FILENO) || !::isatty(STDERR_FILENO)) {
        *status = ctx.usage(Cli::tr("reboot asks for confirmation: add --yes when no one can "
                                    "answer on a terminal"));
        return false;
    }
    const QByteArray question = Cli::tr("Reboot %1 terminal(s)? [y/N] ").arg(count).toUtf8();
    std::fwrite(question.constData(), 1, size_t(question.size()), stderr);
    std::fflush(stderr);
    char answer[16] = {};
    // Only an answer starting with "y" or "Y" reboots; end of input or any other answer fails with
    // the "nothing was rebooted" status. At most 15 characters are read.
    if (!std::fgets(answer, sizeof answer, stdin) || (answer[0] != 'y' && answer[0] != 'Y')) {
        *status = ctx.failure(Cli::tr("nothing was rebooted"));
        return false;
    }
    return true;
}

// reboot, fscheck and play-sound: one request per selected terminal, then the answers.
int runCommand(Context& ctx, const std::function<void(Session&, const QList<int>&)>& send,
               const std::function<bool(Context&, int, int*)>& before = {}) {
    // Exactly one positional: the TARGET; these commands take no values.
    if (ctx.args.positionals.size() != 1)
        return ctx.usage(Cli::tr("%1 needs one TARGET").arg(ctx.command));
    Session session(ctx.deviceType);
    Selection selection;
    int status = kExitOk;
    // On failure selectTargets leaves its own status, which is returned as it is.
    if (!selectTargets(ctx, session, ctx.args.positionals.first(), &selection, &status))
        return status;
    // The check runs only when something was selected, so a reboot of no terminal asks nothing.
    if (before && !selection.devices.isEmpty() && !before(ctx, selection.devices.size(), &status))
        return status;
    // One request for all the selected rows, then one wait for every answer.
    send(session, rowsOf(session.model(), selection.devices));
    session.waitForReplies(ctx.waitMs);
    Report report = outcomeReport(ctx, {}, selection);
    for (const DeviceInfo& d : selection.devices) {
        QString notice;
        const bool ok = judge(ctx, session, d.devId.reported, QString(), &notice);
        addOutcome(report, *session.model().find(d.devId.reported), ok, notice);
    }
    return ctx.finish(report);
}

} // namespace

int runSet(Context& ctx) {
    // --plan takes over completely; runPlan itself rejects any TARGET or KEY=VALUE beside it.
    if (ctx.args.has("plan"))
        return runPlan(ctx);
    const QStringList& pos = ctx.args.positionals;
    if (pos.size() < 2)
        return ctx.usage(Cli::tr("set needs a TARGET and at least one KEY=VALUE (or --plan FILE)"));
    const QStringList settable = settableKeys();
    QList<QPair<QString, QString>> values;
    QStringList keys;
    for (int i = 1; i < pos.size(); ++i) {
        const int eq = pos[i].indexOf(QLatin1Char('='));
        // eq > 0 rejects "=x" and a word without "="; the value may be empty and may hold "=":
        // "DEV_NAME=a=b" gives the value "a=b".
        const QString key = eq > 0 ? pos[i].left(eq) : QString();
        if (key.isEmpty())
            return ctx.usage(Cli::tr("%1 is not KEY=VALUE").arg(pos[i]));
        if (!settable.contains(key))
            return ctx.usage(Cli::tr("%1 is not a column that can be set; columns: %2")
                                 .arg(key, settable.join(QStringLiteral(", "))));
        if (keys.contains(key))
            return ctx.usage(Cli::tr("%1 is given twice").arg(key));
        keys << key;
        values.append({key, pos[i].mid(eq + 1)});
    }

    Session session(ctx.deviceType);
    Selection selection;
    int status = kExitOk;
    if (!selectTargets(ctx, session, pos.first(), &selection, &status))
        return status;
    QStringList errors;
    // errors runs parallel to selection.devices, one entry per terminal, empty when its edits were
    // sent.
    for (const DeviceInfo& d : selection.devices)
        errors << edit(session, d.devId.reported, values);
    session.waitForReplies(ctx.waitMs);

    Report report = outcomeReport(ctx, keys, selection);
    for (int i = 0; i < selection.devices.size(); ++i) {
        const QString id = selection.devices[i].devId.reported;
        QString notice;
        const bool ok = judge(ctx, session, id, errors[i], &notice);
        addOutcome(report, *session.model().find(id), ok, notice);
    }
    return ctx.finish(report);
}

int runReboot(Context& ctx) {
    // The confirmation runs after the selection, so its question counts the terminals that will be
    // rebooted.
    return runCommand(
        ctx, [](Session& s, const QList<int>& rows) { s.configurator().rebootDevice(rows); },
        [](Context& c, int count, int* status) { return confirmReboot(c, count, status); });
}

int runFscheck(Context& ctx) {
    return runCommand(ctx, [](Session& s, const QList<int>& rows) {
        s.configurator().checkFilesystemStatus(rows);
    });
}

int runPlaySound(Context& ctx) {
    // The window's button sounds the first selected terminal; here every selected one.
    return runCommand(ctx, [](Session& s, const QList<int>& rows) {
        // One request per row, so every selected terminal plays, not only the first.
        for (int row : rows)
            s.configurator().sendPlaySound({row});
    });
}

} // namespace cli

/*
 * Holds the paths every command's output takes: messages and progress go to stderr, and the report
 * rendered by finish goes to the stream results() returns, which separateResults can move onto a
 * copy of the original stdout. selectTargets parses a TARGET, scans and keeps the matching rows
 * plus the names that did not answer. outcomeReport starts a report with one failed row per
 * missing name, addOutcome appends one row per handled device, and finish prints the report and
 * returns its exit status.
 */
#include "context.h"

#include "session.h"

#include "devicetable/devicesmodel.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

namespace {

// Flushes after every line so that messages keep their order next to the results stream.
void writeErr(const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// Results go to stdout until separateResults moves them.
std::FILE* g_results = stdout;

} // namespace

std::FILE* results() {
    return g_results;
}

void separateResults() {
    // Copies stdout to a descriptor of 3 or more marked close-on-exec; if that fails, results stay
    // on stdout.
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0)
        return;
    std::FILE* stream = ::fdopen(fd, "w");
    if (!stream) {
        ::close(fd);
        return;
    }
    // Pending stdout output is flushed before stdout is pointed at stderr, so anything else
    // printed to stdout reaches stderr and the results stream carries only reports.
    std::fflush(stdout);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    g_results = stream;
}

int Context::usage(const QString& message) const {
    writeErr(QStringLiteral("tesmo-cli %1: %2").arg(command, message));
    writeErr(Cli::tr("Try \"tesmo-cli %1 --help\".").arg(command));
    return kExitUsage;
}

int Context::failure(const QString& message) const {
    writeErr(QStringLiteral("tesmo-cli %1: %2").arg(command, message));
    return kExitFailed;
}

int Context::finish(Report& report) const {
    // The report's own text columns survive only when the user chose none; a report with no list
    // takes the context's.
    if (report.textColumns.isEmpty() || !textColumns.isEmpty())
        report.textColumns = textColumns;
    const QByteArray out = render(report, format);
    std::fwrite(out.constData(), 1, size_t(out.size()), results());
    std::fflush(results());
    const int status = report.exitStatus();
    // A report with a result column but no rows also gets a note on stderr; the exit status is
    // taken first.
    if (report.resultColumn() >= 0 && report.rows.isEmpty())
        writeErr(QStringLiteral("tesmo-cli %1: %2").arg(command, Cli::tr("no terminal selected")));
    return status;
}

void Context::progress(const QString& line) const {
    if (progressShown)
        writeErr(line);
}

bool selectTargets(const Context& ctx, Session& session, const QString& targetText,
                   Selection* selection, int* status) {
    Target target;
    QString error;
    if (!parseTarget(targetText, &target, &error)) {
        *status = ctx.usage(error);
        return false;
    }
    // The scan may end before waitMs once an exact target has no terminal left missing.
    session.scan(ctx.waitMs, [&] {
        return target.exact() && missingTerminals(target, session.rows()).isEmpty();
    });
    const QVector<DeviceInfo> rows = session.rows();
    for (int r : selectRows(target, rows))
        selection->devices.append(rows[r]);
    selection->missing = missingTerminals(target, rows);
    return true;
}

Report outcomeReport(const Context& ctx, const QStringList& extra, const Selection& selection) {
    Report report;
    report.command = ctx.command;
    // Columns run DEV_ID, ADDRESS, the extras without duplicates, then the result column and
    // NOTICE.
    report.columns = QStringList{QStringLiteral("DEV_ID"), QStringLiteral("ADDRESS")};
    for (const QString& key : extra)
        if (!report.columns.contains(key))
            report.columns.append(key);
    report.columns << QLatin1String(kResultColumn) << QStringLiteral("NOTICE");
    for (const QString& name : selection.missing) {
        QStringList row;
        for (const QString& key : report.columns) {
            if (key == QLatin1String("DEV_ID"))
                row << (name.count(QLatin1Char('.')) == 3 ? QString() : name);
            else if (key == QLatin1String("ADDRESS"))
                row << (name.count(QLatin1Char('.')) == 3 ? name : QString());
            else if (key == QLatin1String(kResultColumn))
                row << QLatin1String(kFailed);
            else if (key == QLatin1String("NOTICE"))
                row << Cli::tr("did not answer the scan");
            else
                row << QString();
        }
        report.rows.append(row);
    }
    return report;
}

void addOutcome(Report& report, const DeviceInfo& device, bool ok, const QString& notice,
                const QMap<QString, QString>& values) {
    QStringList row;
    for (const QString& key : report.columns) {
        // Each column is filled from ok, then the notice, then the given values, and otherwise
        // from the device through the DevicesModel getter; a column the model does not know stays
        // empty.
        if (key == QLatin1String(kResultColumn)) {
            row << QLatin1String(ok ? kOk : kFailed);
        } else if (key == QLatin1String("NOTICE")) {
            row << notice;
        } else if (values.contains(key)) {
            row << values.value(key);
        } else {
            const int c = DevicesModel::columnIndex(key);
            const ColumnMeta* meta = c >= 0 ? &DevicesModel::columns()[size_t(c)] : nullptr;
            row << (meta && meta->getter ? meta->getter(const_cast<DeviceInfo&>(device))->reported
                                         : QString());
        }
    }
    report.rows.append(row);
}

} // namespace cli

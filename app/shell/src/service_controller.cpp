/*
 * Sends every Qt log message through one LogService, which writes time-stamped lines to a daily
 * file named program-key.log, or to the console. The console is used when console logging is
 * switched on or no file can be opened. Opening each new day's file deletes this program's logs
 * that are more than ten days old. The file state is guarded by one mutex; methods ending in
 * Locked expect it to be held. A thread-local flag sends any logging from inside the handler
 * straight to stderr.
 */
#include "shell/service_controller.h"

#include "platform.h"
#include "shell/layout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <atomic>
#include <cstdio>

namespace tesmo {

namespace {

// Atomic because the handler may read it on any thread; while true, write() opens no file at all.
std::atomic<bool> g_consoleLog{false};
LogIdentity g_identity;

// Set while this thread is inside the handler: anything Qt logs from there
// goes straight to stderr instead of re-entering (and dead-locking) the service.
thread_local bool t_inHandler = false;

// The base name of this source file, cut after the last slash or backslash, so messages logged
// here carry no location.
QString ownSourceName() {
    const QString path = QString::fromUtf8(__FILE__);
    return path.mid(std::max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

} // namespace

void setConsoleLog(bool on) {
    g_consoleLog = on;
}

bool consoleLog() {
    return g_consoleLog;
}

void setLogIdentity(const LogIdentity& identity) {
    g_identity = identity;
}

LogIdentity logIdentity() {
    return g_identity;
}

// year*10000 + month*100 + day gives an eight-digit number that orders like the calendar, so plain
// integer comparison finds old files.
int dateKey(const QDate& date) {
    return date.year() * 10000 + date.month() * 100 + date.day();
}

// A missing console defaults to stdout, and a missing clock defaults to the current local time.
LogService::LogService(Config config, LogIdentity identity)
    : config_(std::move(config)), identity_(std::move(identity)) {
    if (!identity_.console)
        identity_.console = stdout;
    if (!config_.clock)
        config_.clock = [] { return QDateTime::currentDateTime(); };
}

LogService::~LogService() = default;

// Flushes after every write, so console lines appear at once even when stdout is buffered.
void LogService::writeConsole(const QByteArray& bytes) const {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), identity_.console);
    std::fflush(identity_.console);
}

LogService& LogService::instance() {
    // An installed program logs into the user's data folder (the fallback), never into
    // the system's bin folder, even when run as root.
    static LogService service(Config{layout::logsDir(platform::executableDir()), QString(), {}});
    return service;
}

// Gives "[name:line]", or empty when the context has no file or the message came from this file.
QString LogService::location(const QMessageLogContext& context) {
    if (!context.file || !*context.file)
        return QString();
    const QString path = QString::fromUtf8(context.file);
    const QString name = path.mid(std::max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
    static const QString own = ownSourceName();
    if (name == own)
        return QString();
    return QStringLiteral("[%1:%2]").arg(name).arg(context.line);
}

// A message that already starts with '[' is returned unchanged, without a stamp or location.
// Milliseconds are zero-padded, so 5 ms prints as ".005"; an empty location leaves two spaces
// between stamp and message.
QString LogService::formatLine(const QDateTime& now, const QMessageLogContext& context,
                               const QString& message) {
    const QString loc = location(context);
    if (message.startsWith('['))
        return message;
    const QTime t = now.time();
    const QString stamp = QStringLiteral("[%1.%2]")
                              .arg(t.toString(QStringLiteral("hh:mm:ss")))
                              .arg(t.msec(), 3, 10, QLatin1Char('0'));
    // Multi-argument arg() so a "%1" inside the message is left alone.
    return QStringLiteral("%1 %2 %3").arg(stamp, loc, message);
}

void LogService::write(QtMsgType, const QMessageLogContext& context, const QString& message) {
    // The clock is read before the lock is taken, so a slow clock never holds up other threads.
    const QDateTime now = config_.clock();
    std::lock_guard<std::mutex> lock(mutex_);
    const QByteArray line = formatLine(now, context, message).toUtf8() + '\n';
    std::shared_ptr<QFile> out;
    if (!consoleLog())
        out = openDailyLogLocked(dateKey(now.date()));
    // A failed open falls back to the console, so the line is not lost.
    if (out) {
        out->write(line);
        out->flush();
    } else {
        writeConsole(line);
    }
}

std::shared_ptr<QFile> LogService::openDailyLog(int key) {
    std::lock_guard<std::mutex> lock(mutex_);
    return openDailyLogLocked(key);
}

void LogService::cleanOldFiles() {
    std::lock_guard<std::mutex> lock(mutex_);
    cleanOldFilesLocked();
}

QString LogService::activeDir() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return activeDir_;
}

// The configured directory when it exists or can be made and takes files;
// otherwise the user's data directory, so an installed program still keeps a log.
QString LogService::usableDirLocked() {
    // A folder counts as usable if mkpath can create it (or it already exists) and it is writable;
    // an empty path never counts.
    auto usable = [](const QString& dir) {
        if (dir.isEmpty() || !QDir().mkpath(dir))
            return false;
        return QFileInfo(dir).isWritable();
    };
    if (usable(config_.logsDir))
        return config_.logsDir;
    QString fallback = config_.fallbackDir;
    if (fallback.isEmpty()) {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (!data.isEmpty())
            fallback = data + QStringLiteral("/logs");
    }
    if (usable(fallback))
        return fallback;
    return QString();
}

// Reuses the open file while the date key is the same; a new key opens a new file in append mode.
// stream_, currentKey_ and activeDir_ change only after a successful open, and cleaning then runs
// once for each new file.
std::shared_ptr<QFile> LogService::openDailyLogLocked(int key) {
    if (stream_ && currentKey_ == key)
        return stream_;
    const QString dir = usableDirLocked();
    if (dir.isEmpty()) {
        writeConsole("Failed to create logs directory\n");
        return nullptr;
    }
    // For program "app" and a key K this gives dir/app-K.log.
    const QString path = dir + QLatin1Char('/') + identity_.program + QLatin1Char('-') +
                         QString::number(key) + QStringLiteral(".log");
    if (identity_.announceFile)
        writeConsole("filename: " + QFile::encodeName(path) + '\n');
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        return nullptr;
    stream_ = std::move(file);
    currentKey_ = key;
    activeDir_ = dir;
    cleanOldFilesLocked();
    return stream_;
}

// Writes into the current file directly, with no formatting and no Qt handler, so the cleaner's
// notes cannot re-enter write() and its mutex.
void LogService::writeRawLocked(const QString& line) {
    if (!stream_)
        return;
    stream_->write(line.toUtf8() + '\n');
    stream_->flush();
}

void LogService::cleanOldFilesLocked() {
    writeRawLocked(QStringLiteral("cleanOldFiles()"));
    const QString dirPath = activeDir_.isEmpty() ? config_.logsDir : activeDir_;
    QDir dir(dirPath);
    if (!dir.exists()) {
        writeRawLocked(dirPath + QStringLiteral(" does not exist"));
        return;
    }
    // Files dated strictly before ten days ago are removed: with cut-off K, a file keyed K stays
    // and one keyed K-1 goes.
    const int cutOff = dateKey(config_.clock().date().addDays(-10));
    // Anchored: only files this service names are ever removed.
    const QString program = QRegularExpression::escape(identity_.program);
    const QRegularExpression re(QStringLiteral("^%1-(\\d+)\\.log$").arg(program));
    // The glob also matches names such as app-old.log; the regex then rejects any name that does
    // not have only digits there.
    const QStringList names =
        dir.entryList({identity_.program + QStringLiteral("-*.log")}, QDir::Files, QDir::Unsorted);
    for (const QString& name : names) {
        const QRegularExpressionMatch m = re.match(name);
        if (!m.hasMatch())
            continue;
        bool ok = false;
        const qlonglong key = m.captured(1).toLongLong(&ok);
        if (!ok || key >= cutOff)
            continue;
        writeRawLocked(name + QStringLiteral(" - delete"));
        dir.remove(name);
    }
}

// The flag is per thread, so another thread's logging still goes through the service while this
// thread is inside the handler.
void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (t_inHandler) {
        const QByteArray bytes = message.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        return;
    }
    t_inHandler = true;
    LogService::instance().write(type, context, message);
    t_inHandler = false;
}

} // namespace tesmo

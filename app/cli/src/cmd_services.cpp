// tts, export, import and play: the services of the window's dialogs, through the units
// the dialogs call (speakOnTerminals, exportConfiguration, importToTerminals,
// LocalPlayback) on the terminals of a fresh scan.
#include "context.h"
#include "session.h"

#include "devicetable/selectionmodel.h"
#include "rest/rest.h"
#include "services/configexchange.h"
#include "services/localplayback.h"
#include "services/tts.h"
#include "shell/app_settings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <climits>
#include <csignal>
#include <mutex>

namespace cli {

namespace {

// 16 MiB; the usage message prints it as 16 by shifting right by 20.
constexpr qint64 kMaxImportBytes = 16 * 1024 * 1024;

// Parses TARGET and the one FILE after it.
bool targetAndFile(Context& ctx, QString* file, int* status) {
    // Exactly TARGET and FILE are taken; on any other count the usage status is stored for the
    // caller to return, and TARGET is read later by selectTargets.
    if (ctx.args.positionals.size() != 2) {
        *status = ctx.usage(Cli::tr("%1 needs a TARGET and a FILE").arg(ctx.command));
        return false;
    }
    *file = ctx.args.positionals[1];
    return true;
}

// The short name of an export group: "export/daemon_export" gives "daemon".
QString groupName(const ExportGroup& g) {
    // Traces "export/daemon_export": indexOf('/') is 6, so 7 characters go, leaving
    // "daemon_export", and chop removes the last 7 characters to give "daemon"; a key with no '/'
    // loses nothing at the front.
    QString key = QString::fromLatin1(g.setting.key);
    key.remove(0, key.indexOf(QLatin1Char('/')) + 1);
    key.chop(int(qstrlen("_export")));
    return key;
}

// "a, b,,c" gives "a", "b" and "c": empty parts are dropped and the rest trimmed.
QStringList splitList(const QString& text) {
    QStringList out;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << part.trimmed();
    return out;
}

// Set by onInterrupt and polled by runPlay's wait loop; runPlay clears it before it installs the
// handler.
std::atomic<bool> g_interrupted{false};

// A plain C handler that only stores the atomic flag; all other work waits for the loop that polls
// it.
extern "C" void onInterrupt(int) {
    g_interrupted = true;
}

// What the library reports during a playback, from its worker thread.
struct PlayWatch {
    // Guards states and everLoggedIn, which onPlayState writes from the library's thread and
    // runPlay reads after playback has stopped; ended and failed are atomics the wait loop reads
    // without it.
    std::mutex mutex;
    // Address -> the last state: accepted login, or the refusal or loss text.
    QHash<QString, QPair<bool, QString>> states;
    // Stays true for an address once a login was accepted, even when a later state records a loss.
    QHash<QString, bool> everLoggedIn;
    std::atomic<bool> ended{false};
    std::atomic<bool> failed{false};
};
// Points at runPlay's local PlayWatch from before the library opens until the report is built; the
// callbacks get no PlayWatch argument and reach it through this global.
PlayWatch* g_watch = nullptr;

// failed == 0 marks an accepted login; only the latest state per address is kept.
extern "C" void onPlayState(pelzo_ctx*, const char* address, int failed, const char* text) {
    std::lock_guard<std::mutex> lock(g_watch->mutex);
    const QString a = QString::fromUtf8(address);
    g_watch->states[a] = {failed == 0, QString::fromUtf8(text)};
    if (failed == 0)
        g_watch->everLoggedIn[a] = true;
}

extern "C" void onPlayEnd(pelzo_src*) {
    g_watch->ended = true;
}

extern "C" void onPlayError(pelzo_src*, const char*) {
    g_watch->failed = true;
}

} // namespace

int runTts(Context& ctx) {
    if (ctx.args.positionals.size() != 1)
        return ctx.usage(Cli::tr("tts needs one TARGET"));
    TextToSpeechReq request;
    // Kept unless --volume below overrides it.
    request.volume = 70; // what the window's dialog starts with
    const QString text = ctx.args.value("text");
    if (text.isEmpty())
        return ctx.usage(Cli::tr("tts needs --text with the words to speak"));
    request.text = text.toStdString();
    if (ctx.args.has("voice"))
        request.vcn = ctx.args.value("voice").toStdString();
    // parseNumber takes bounds that are both inclusive, so 0 and 100 are accepted.
    if (ctx.args.has("speed") && !parseNumber(ctx.args.value("speed"), 0, 100, &request.speed))
        return ctx.usage(Cli::tr("--speed takes a number from 0 to 100"));
    if (ctx.args.has("volume") && !parseNumber(ctx.args.value("volume"), 0, 100, &request.volume))
        return ctx.usage(Cli::tr("--volume takes a number from 0 to 100"));

    Session session(ctx.deviceType);
    Selection selection;
    int status = kExitOk;
    if (!selectTargets(ctx, session, ctx.args.positionals.first(), &selection, &status))
        return status;
    // The selected devices become the table the speech unit walks; outcomes are matched to its
    // rows by index.
    DeviceSelectionModel table(selection.devices);
    const std::vector<SpeechOutcome> outcomes =
        speakOnTerminals(table, request, blockingHttpCall());
    // The report already holds one failed row per missing target; the rows added below follow
    // them.
    Report report = outcomeReport(ctx, {}, selection);
    for (int r = 0; r < table.rowCount(); ++r) {
        const DeviceInfo& d = *table.deviceAt(r);
        // A row with no matching outcome counts as failed.
        const bool ok = size_t(r) < outcomes.size() && outcomes[size_t(r)].spoken();
        // The notice shown is the device's reported NOTICE value, not text from the speech
        // outcome.
        addOutcome(report, d, ok, d.notice.reported);
    }
    return ctx.finish(report);
}

int runExport(Context& ctx) {
    QString file;
    int status = kExitOk;
    if (!targetAndFile(ctx, &file, &status))
        return status;
    ExportDeviceReq request;
    QStringList names;
    // names follows exportGroups' order, so an index found in names picks the same group's flag.
    for (const ExportGroup& g : exportGroups())
        names << groupName(g);
    if (ctx.args.has("sections")) {
        const QStringList chosen = splitList(ctx.args.value("sections"));
        if (chosen.isEmpty())
            return ctx.usage(Cli::tr("--sections names at least one of: %1")
                                 .arg(names.join(QStringLiteral(", "))));
        for (const QString& name : chosen) {
            const int i = names.indexOf(name);
            if (i < 0)
                return ctx.usage(Cli::tr("%1 is no export section; sections: %2")
                                     .arg(name, names.join(QStringLiteral(", "))));
            // Sets the chosen group's bool in the request through its member pointer; groups not
            // named stay at the request's defaults.
            request.*(exportGroups()[size_t(i)].flag) = true;
        }
    } else {
        // The boxes as the window's export dialog left them (only read here).
        for (const ExportGroup& g : exportGroups())
            request.*(g.flag) = tesmo::settings::intValue(g.setting) == 2;
    }

    Session session(ctx.deviceType);
    Selection selection;
    if (!selectTargets(ctx, session, ctx.args.positionals.first(), &selection, &status))
        return status;
    const QString placeholder = QStringLiteral("{DEV_ID}");
    // With one terminal the name is used as it is; with more, each device's DEV_ID replaces the
    // placeholder, so "cfg-{DEV_ID}.json" becomes "cfg-T12.json" for terminal T12.
    if (selection.devices.size() > 1 && !file.contains(placeholder))
        return ctx.usage(Cli::tr("%1 terminals are selected: put {DEV_ID} in the file name to "
                                 "write one file each")
                             .arg(selection.devices.size()));
    Report report = outcomeReport(ctx, {QStringLiteral("FILE")}, selection);
    for (const DeviceInfo& d : selection.devices) {
        QString path = file;
        path.replace(placeholder, d.devId.reported);
        const ExportResult result =
            exportConfiguration(d.address.reported, request, path, blockingHttpCall());
        // Only the Saved stage counts as success; any other stage reports the result's own notice.
        const bool ok = result.stage == ExportResult::Saved;
        addOutcome(report, d, ok, ok ? Cli::tr("saved") : result.notice,
                   {{QStringLiteral("FILE"), path}});
    }
    return ctx.finish(report);
}

int runImport(Context& ctx) {
    QString path;
    int status = kExitOk;
    if (!targetAndFile(ctx, &path, &status))
        return status;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ctx.usage(Cli::tr("%1 cannot be read: %2").arg(path, file.errorString()));
    // The size is checked on the opened file before readAll loads it into memory.
    if (file.size() > kMaxImportBytes)
        return ctx.usage(Cli::tr("%1 is larger than %2 MiB").arg(path).arg(kMaxImportBytes >> 20));
    JsonFileData data;
    std::string error;
    if (!readExportFile(file.readAll(), &data, &error))
        return ctx.usage(Cli::tr("The file %1 is not a configuration export: %2")
                             .arg(path, QString::fromStdString(error)));
    // Only the sections readExportFile's data is recognised to hold can be chosen, and by default
    // all of them are imported.
    const std::vector<std::string> present = recognisedSections(data);
    QStringList have;
    for (const std::string& s : present)
        have << QString::fromStdString(s);
    if (have.isEmpty())
        return ctx.usage(
            Cli::tr("The file %1 holds no configuration section that can be imported").arg(path));
    QStringList chosen = have;
    if (ctx.args.has("sections")) {
        chosen = splitList(ctx.args.value("sections"));
        for (const QString& name : chosen)
            if (!have.contains(name))
                return ctx.usage(Cli::tr("%1 holds no section %2; it holds: %3")
                                     .arg(path, name, have.join(QStringLiteral(", "))));
        // This check comes after the loop because an empty list passes the loop without error.
        if (chosen.isEmpty())
            return ctx.usage(Cli::tr("--sections names at least one of: %1")
                                 .arg(have.join(QStringLiteral(", "))));
    }
    // The request body is built once, before the scan, so every file and section error is reported
    // before the network is used.
    const std::string body = vo::toJson(importRequest(data, [&](const std::string& source) {
        return chosen.contains(QString::fromStdString(source));
    }));

    Session session(ctx.deviceType);
    Selection selection;
    if (!selectTargets(ctx, session, ctx.args.positionals.first(), &selection, &status))
        return status;
    // addresses is built in selection order, so the index the callback receives also picks the
    // matching device for the report row.
    QStringList addresses;
    for (const DeviceInfo& d : selection.devices)
        addresses << d.address.reported;
    Report report = outcomeReport(ctx, {}, selection);
    importToTerminals(addresses, body, blockingHttpCall(),
                      [&](int i, const QString& notice, bool accepted) {
                          addOutcome(report, selection.devices[i], accepted, notice);
                      });
    return ctx.finish(report);
}

int runPlay(Context& ctx) {
    QString path;
    int status = kExitOk;
    if (!targetAndFile(ctx, &path, &status))
        return status;
    // The file is checked before the scan so that a wrong path costs no network wait.
    if (!QFileInfo(path).isFile())
        return ctx.usage(Cli::tr("%1 is not a file").arg(path));
    const bool loop = ctx.args.has("loop");

    Session session(ctx.deviceType);
    Selection selection;
    if (!selectTargets(ctx, session, ctx.args.positionals.first(), &selection, &status))
        return status;
    Report report = outcomeReport(ctx, {}, selection);
    // With no terminal selected the report holds only the missing-target rows and no playback is
    // opened.
    if (selection.devices.isEmpty())
        return ctx.finish(report);

    PlayWatch watch;
    // Set before open so that the first state callback already finds the watch.
    g_watch = &watch;
    QStringList addresses;
    for (const DeviceInfo& d : selection.devices)
        addresses << d.address.reported;
    LocalPlayback playback;
    playback.open(addresses, [](pelzo_ctx* c) { c->on_state = onPlayState; });
    // start is given the absolute path and registers the end and error callbacks on the source.
    const bool opened = playback.start(QFileInfo(path).absoluteFilePath(), loop, [](pelzo_src* s) {
        s->on_end = onPlayEnd;
        s->on_error = onPlayError;
    });
    g_interrupted = false;
    // SIGINT and SIGTERM only set the flag while playing, so the loop can stop and release the
    // playback before the program exits; the previous handlers are restored afterwards.
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    struct sigaction oldInt = {}, oldTerm = {};
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);
    if (opened) {
        int seconds = 0;
        QElapsedTimer clock;
        clock.start();
        // A progress line appears once per whole second; without --loop the end of the file stops
        // the wait, while with --loop only an interrupt or an error does.
        runFor(INT_MAX, [&] {
            if (clock.elapsed() / 1000 > seconds) {
                seconds = int(clock.elapsed() / 1000);
                ctx.progress(Cli::tr("play: %1 s").arg(seconds));
            }
            return g_interrupted.load() || watch.failed.load() || (!loop && watch.ended.load());
        });
    }
    playback.stop();
    playback.release();
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);

    const QString failedOpen = Cli::tr("音频播放失败, 请确认选择文件是否正确");
    // Held while the states are read, since the library's thread writes them.
    std::lock_guard<std::mutex> lock(watch.mutex);
    for (const DeviceInfo& d : selection.devices) {
        const QString a = d.address.reported;
        bool ok = false;
        QString notice;
        // An open failure or an error reported during playback gives every terminal the same
        // notice; otherwise a terminal with no state never answered, and the rest report their
        // last state.
        if (!opened || watch.failed) {
            notice = failedOpen;
        } else if (!watch.states.contains(a)) {
            notice = Cli::tr("the terminal never answered the login");
        } else {
            ok = watch.states[a].first;
            notice = ok ? Cli::tr("played") : watch.states[a].second;
        }
        addOutcome(report, d, ok, notice);
    }
    g_watch = nullptr;
    return ctx.finish(report);
}

} // namespace cli

/*
 * Runs one command: it sets up the Qt application, the settings identity, logging and translation,
 * then parses the global options up to the command's name, finds the command in a static table and
 * parses the remaining arguments with the global options plus the command's own. The parsed
 * options are turned into the Context's format, wait, device type and text columns before the
 * command's run function gets the Context and decides the exit status. Help, version and usage
 * errors return before any command runs.
 */
#include "cli/cli.h"

#include "context.h"

#include "shell/app_settings.h"
#include "shell/language.h"
#include "shell/layout.h"
#include "shell/service_controller.h"
#include "shell/version.h"

#include "devicelink/devicepacket.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QTranslator>

#include <cstdio>
#include <unistd.h>

namespace cli {

namespace {

// One row of the command table: the options it accepts besides the global ones, the function that
// does the work, and the untranslated texts of its summary and help.
struct Command {
    const char* name;
    std::vector<OptionDef> options;
    int (*run)(Context&);
    const char* summary; // one line, translation source
    const char* help;    // the command's --help, translation source
};

// Built once; these options are accepted before the command name and, merged with the command's
// own, after it too. The single letters are separate definitions, so "-h" and "--help" are checked
// as two names.
const std::vector<OptionDef>& globalOptions() {
    static const std::vector<OptionDef> defs = {
        {"json", false}, {"csv", false},     {"columns", true}, {"wait", true},
        {"type", true},  {"lang", true},     {"c", false},      {"help", false},
        {"h", false},    {"version", false}, {"v", false},
    };
    return defs;
}

// Built on first use; its order is the order of the commands in the general help.
const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"scan",
         {{"keyword", true}},
         runScan,
         QT_TRANSLATE_NOOP("cli::Cli", "find terminals with a broadcast scan"),
         QT_TRANSLATE_NOOP("cli::Cli",
                           "Usage: tesmo-cli scan [--type TYPE] [--keyword [COLUMN=]PATTERN] "
                           "[--wait MS]\n"
                           "Broadcasts a scan and lists the terminals that answer within the wait, "
                           "with the values they reported, one row each.\n"
                           "  --keyword  keep terminals whose DEV_ID (or the COLUMN given: DEV_ID, "
                           "DEV_NAME, ADDRESS) contains PATTERN; \"*\" matches any run\n")},
        {"probe",
         {{"interface", true}},
         runProbe,
         QT_TRANSLATE_NOOP("cli::Cli", "find terminals by asking every address of a range"),
         QT_TRANSLATE_NOOP("cli::Cli",
                           "Usage: tesmo-cli probe [CIDR | --interface NAME]\n"
                           "Asks every address of one range (a /24 or smaller, such as "
                           "192.168.1.0/24) for its device information over HTTP; terminals that "
                           "answer are listed with DEV_ID, ADDRESS and PROTO \"-\". Without an "
                           "argument the range of this computer's only interface is asked.\n"
                           "  --interface  the range of that network interface\n")},
        {"set",
         {{"plan", true}},
         runSet,
         QT_TRANSLATE_NOOP("cli::Cli", "send settings to terminals, or a plan from a spreadsheet"),
         QT_TRANSLATE_NOOP(
             "cli::Cli",
             "Usage: tesmo-cli set TARGET KEY=VALUE...\n"
             "       tesmo-cli set --plan FILE.csv\n"
             "Sends the configuration requests the window sends when these cells are edited and "
             "\"Apply config\" is pressed, then waits for each terminal's answer. KEY is a column "
             "of the table that can be edited: DEV_NAME, BOOT_SOUND, PROTO, ADDRESS, NETMASK, "
             "GATEWAY, SERVER, PORT, AO_VOLUME, AI_VOLUME, WIFI_NAME, WIFI_PWD, "
             "INPUT_DB_UPPER_BOUND, OUTPUT_DB_UPPER_BOUND, REBOOT_ENABLE, REBOOT_AT. A value with "
             "\";\" is not sent. The columns show what the terminals confirmed.\n"
             "  --plan  a CSV file (UTF-8, with or without byte-order mark): a header naming "
             "DEV_ID or HW_ADDR and the keys, then one row per terminal; empty cells are left as "
             "they are\n")},
        {"reboot",
         {{"yes", false}},
         runReboot,
         QT_TRANSLATE_NOOP("cli::Cli", "reboot terminals"),
         QT_TRANSLATE_NOOP("cli::Cli",
                           "Usage: tesmo-cli reboot TARGET [--yes]\n"
                           "Asks for confirmation, then sends each terminal the reboot request.\n"
                           "  --yes  do not ask (needed when no one can answer on a terminal)\n")},
        {"fscheck",
         {},
         runFscheck,
         QT_TRANSLATE_NOOP("cli::Cli", "check the file system of terminals"),
         QT_TRANSLATE_NOOP("cli::Cli",
                           "Usage: tesmo-cli fscheck TARGET\n"
                           "Asks each terminal to check its file system; a terminal that reports "
                           "a problem fails with the problem in NOTICE.\n")},
        {"play-sound",
         {},
         runPlaySound,
         QT_TRANSLATE_NOOP("cli::Cli", "make terminals play their sound"),
         QT_TRANSLATE_NOOP("cli::Cli",
                           "Usage: tesmo-cli play-sound TARGET\n"
                           "Sends each terminal the play-sound request, so it can be found on "
                           "site.\n")},
        {"tts",
         {{"text", true}, {"voice", true}, {"speed", true}, {"volume", true}},
         runTts,
         QT_TRANSLATE_NOOP("cli::Cli", "make text-to-speech terminals read a text"),
         QT_TRANSLATE_NOOP("cli::Cli",
                           "Usage: tesmo-cli tts TARGET --text TEXT [--voice NAME] [--speed N] "
                           "[--volume N]\n"
                           "Sends the text to each terminal with the speech feature; the others "
                           "fail with \"no permission\".\n"
                           "  --voice   xiaoyan (default) or xiaofeng\n"
                           "  --speed   0 to 100, default 50\n"
                           "  --volume  0 to 100, default 70\n")},
        {"play",
         {{"loop", false}},
         runPlay,
         QT_TRANSLATE_NOOP("cli::Cli", "play an audio file on terminals"),
         QT_TRANSLATE_NOOP("cli::Cli",
                           "Usage: tesmo-cli play TARGET FILE [--loop]\n"
                           "Streams the file to the terminals through voPelzoSdk until it ends "
                           "(with --loop, until interrupted with Ctrl-C). A terminal succeeds when "
                           "it accepted the stream's login.\n")},
        {"export",
         {{"sections", true}},
         runExport,
         QT_TRANSLATE_NOOP("cli::Cli", "save terminal configuration as JSON files"),
         QT_TRANSLATE_NOOP("cli::Cli",
                           "Usage: tesmo-cli export TARGET FILE.json [--sections LIST]\n"
                           "Asks the terminal for its configuration and saves it as the window's "
                           "export does. With several terminals, {DEV_ID} in FILE is replaced by "
                           "each one's DEV_ID.\n"
                           "  --sections  comma-separated: daemon, net_manage, pelzo, dev_conf, "
                           "gpio (default: as last chosen in the window)\n")},
        {"import",
         {{"sections", true}},
         runImport,
         QT_TRANSLATE_NOOP("cli::Cli", "send configuration from a JSON file to terminals"),
         QT_TRANSLATE_NOOP(
             "cli::Cli", "Usage: tesmo-cli import TARGET FILE.json [--sections LIST]\n"
                         "Sends the sections of an export file to every terminal, as the "
                         "window's import does.\n"
                         "  --sections  comma-separated: daemon_config, daemon_app, pelzo, "
                         "net_manage, dev_conf, gpio_info (default: every one the file holds)\n")},
        {"update",
         {{"bundle", true},
          {"parallel", true},
          {"canary", false},
          {"retries", true},
          {"report", true},
          {"address", true},
          {"forced", false}},
         runUpdate,
         QT_TRANSLATE_NOOP("cli::Cli", "update the software of terminals from a bundle"),
         QT_TRANSLATE_NOOP(
             "cli::Cli",
             "Usage: tesmo-cli update TARGET --bundle FILE.tar [--parallel N] [--canary] "
             "[--retries K] [--report FILE] [--address IP] [--forced]\n"
             "Serves the bundle to the terminals (TCP 9208 and 18835, so not while the window "
             "serves them) and updates each terminal as the update dialog does, then checks after "
             "its reboot that it runs the new versions.\n"
             "  --parallel  how many terminals at once, 1 to 64 (default 1)\n"
             "  --canary    update the first terminal alone first; the others only once it is "
             "verified\n"
             "  --retries   how often a failed terminal is tried again, 0 to 9 (default 0)\n"
             "  --report    save the run's report: JSON when FILE ends in .json, CSV otherwise\n"
             "  --address   the address the terminals download from (default: this computer's "
             "on their network)\n"
             "  --forced    also update apps whose version only differs\n")},
    };
    return table;
}

// Linear lookup by exact name; nullptr makes runCli report an unknown command.
const Command* findCommand(const QString& name) {
    for (const Command& c : commands())
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// Results go to the stream results() returns, never to standard error, and are flushed at once.
void writeOut(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), results());
    std::fflush(results());
}

void writeErr(const QString& text) {
    // Every message gets its own line end here, so callers pass texts without one.
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// Appended both to the general help and to each command's help.
QString commonOptionsHelp() {
    return Cli::tr("Options of every command:\n"
                   "  --json         print one JSON document\n"
                   "  --csv          print CSV (RFC 4180)\n"
                   "  --columns K,K  the columns of the readable table\n"
                   "  --wait MS      how long to wait for scan replies and answers (default "
                   "2000)\n"
                   "  --type TYPE    the device type scanned for: 0 to 12 (the window's tabs) or "
                   "a feature such as aoip.x (default: any)\n"
                   "  --lang LANG    zh, en or kr (default: from the environment, else zh)\n"
                   "  -c             log to standard error instead of the daily log file\n"
                   "  -h, --help     this help\n"
                   "TARGET selects terminals of a fresh scan: all, a DEV_ID, an address, or "
                   "COLUMN=PATTERN (\"*\" matches any run); several separated by commas.\n"
                   "Exit status: 0 when every selected terminal succeeded, 1 when some failed "
                   "(each with its NOTICE), 2 for a usage error.\n");
}

QString generalHelp() {
    QString text = Cli::tr("Usage: tesmo-cli [OPTIONS] COMMAND [ARGUMENTS]\n"
                           "The jobs of tesmo-man from a shell: finds, configures, updates and "
                           "speaks to the Audio-over-IP terminals of the local network. Results "
                           "go to standard output, logs and progress to standard error.\n"
                           "Commands:\n");
    // The field width -12 left-aligns each name in twelve columns ("scan" plus eight spaces); the
    // summary is translated only here, from its untranslated source.
    for (const Command& c : commands())
        text += QStringLiteral("  %1%2\n")
                    .arg(QString::fromLatin1(c.name), -12)
                    .arg(Cli::tr(c.summary));
    text += commonOptionsHelp();
    text += Cli::tr("\"tesmo-cli COMMAND --help\" describes one command; \"man tesmo-cli\" all "
                    "of them.\n");
    return text;
}

QString commandHelp(const Command& c) {
    return Cli::tr(c.help) + commonOptionsHelp();
}

// "zh", "en" or "kr": the option, else the environment's language, else Chinese (as the
// window starts).
QString languageOf(const QStringList& args) {
    // Reads the raw arguments before any parsing, so the language is known even for messages about
    // a command line that fails to parse; "--lang" after the command counts too. A trailing
    // "--lang" with nothing after it falls through to the environment. The value is returned
    // unchecked; runCli rejects it when no translation file matches.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--lang") && i + 1 < args.size())
            return args[i + 1];
        if (args[i].startsWith(QLatin1String("--lang=")))
            return args[i].mid(7);
    }
    // The first non-empty variable decides: "en_US.UTF-8" gives "en", "ko_KR.UTF-8" gives "kr",
    // anything else, "C" included, gives "zh".
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (value.isEmpty())
            continue;
        if (value.startsWith(QLatin1String("en")))
            return QStringLiteral("en");
        if (value.startsWith(QLatin1String("ko")))
            return QStringLiteral("kr");
        return QStringLiteral("zh");
    }
    return QStringLiteral("zh");
}

// Restores the message handler before the program's statics go.
struct HandlerGuard {
    // Installed for the lifetime of runCli's scope; the destructor puts back Qt's default handler.
    HandlerGuard() { qInstallMessageHandler(tesmo::logMessageHandler); }
    ~HandlerGuard() { qInstallMessageHandler(nullptr); }
};

// A number in 0 to the last index wins first, so "3" is type 3; otherwise the text must equal a
// non-empty feature exactly, such as "aoip.x".
bool deviceTypeOf(const QString& text, int* index) {
    const auto& types = deviceTypes();
    if (parseNumber(text, 0, int(types.size()) - 1, index))
        return true;
    for (size_t i = 0; i < types.size(); ++i)
        if (!types[i].feature.isEmpty() && types[i].feature == text) {
            *index = int(i);
            return true;
        }
    return false;
}

} // namespace

int runCli(int argc, char** argv) {
    // Called first, before the application object exists and before anything can be printed.
    separateResults();
    QCoreApplication app(argc, argv);
    // The window's settings store, read here; written only where a command says so.
    QCoreApplication::setOrganizationName(QLatin1String(tesmo::settings::kOrganization));
    QCoreApplication::setApplicationName(QLatin1String(tesmo::settings::kApplication));
    QStringList args = QCoreApplication::arguments();
    // Drops the program name, so args holds only what the user typed.
    args.removeFirst();

    // The command line's own daily log beside the window's; its console is standard error,
    // since standard output carries the results.
    tesmo::setLogIdentity({QStringLiteral("tesmo-cli"), stderr, false});
    HandlerGuard handler;

    QTranslator translator;
    tesmo::LanguageSwitcher languages(
        &translator, tesmo::layout::translationDirs(QCoreApplication::applicationDirPath()));
    // Chosen before parsing; the translation is loaded after the global parse below.
    const QString lang = languageOf(args);

    Context ctx;
    ctx.command = QStringLiteral("tesmo-cli");
    Arguments globals;
    int consumed = 0;
    QString error;
    // Stops before the first positional, which is the command's name: consumed is its index.
    const bool globalsOk = parseArguments(args, globalOptions(), true, &globals, &consumed, &error);
    // Applied before the parse result is checked, from whatever "-c" was read.
    tesmo::setConsoleLog(globals.has("c"));
    // An unknown language loads nothing; it is reported below, after any option error.
    if (!tesmo::translationFile(lang).isEmpty())
        languages.load(tesmo::translationFile(lang));

    if (!globalsOk) {
        writeErr(QStringLiteral("tesmo-cli: %1").arg(error));
        writeErr(Cli::tr("Try \"tesmo-cli --help\"."));
        return kExitUsage;
    }
    if (tesmo::translationFile(lang).isEmpty()) {
        writeErr(QStringLiteral("tesmo-cli: %1").arg(Cli::tr("--lang takes zh, en or kr")));
        return kExitUsage;
    }
    // Checked before help and before the command, so "tesmo-cli --version scan" only prints the
    // version.
    if (globals.has("version") || globals.has("v")) {
        writeOut(QString::fromLatin1(tesmo::kVersion) + QLatin1Char('\n'));
        return kExitOk;
    }
    // Global options alone, with no command after them, are valid only when they ask for help.
    if (consumed >= args.size()) {
        if (globals.has("help") || globals.has("h")) {
            writeOut(generalHelp());
            return kExitOk;
        }
        writeErr(QStringLiteral("tesmo-cli: %1").arg(Cli::tr("no command given")));
        writeErr(Cli::tr("Try \"tesmo-cli --help\"."));
        return kExitUsage;
    }
    QString name = args[consumed];
    QStringList rest = args.mid(consumed + 1);
    // "help set" is turned into "set --help"; any further words after the command's name are
    // dropped.
    if (name == QLatin1String("help")) {
        if (rest.isEmpty()) {
            writeOut(generalHelp());
            return kExitOk;
        }
        name = rest.first();
        rest = QStringList{QStringLiteral("--help")};
    }
    const Command* command = findCommand(name);
    if (!command) {
        writeErr(QStringLiteral("tesmo-cli: %1").arg(Cli::tr("%1 is no command").arg(name)));
        writeErr(Cli::tr("Try \"tesmo-cli --help\"."));
        return kExitUsage;
    }
    ctx.command = name;
    // Global definitions come first, and find takes the first match, so a command option named
    // like a global one would be shadowed by it.
    std::vector<OptionDef> defs = globalOptions();
    defs.insert(defs.end(), command->options.begin(), command->options.end());
    // Starts from the global options, so those given before the command stay; a value repeated
    // after the command replaces the earlier one.
    ctx.args = globals;
    if (!parseArguments(rest, defs, false, &ctx.args, nullptr, &error))
        return ctx.usage(error);
    // Checked only after the whole parse, so an unknown option still gives a usage error even with
    // --help.
    if (ctx.args.has("help") || ctx.args.has("h")) {
        writeOut(commandHelp(*command));
        return kExitOk;
    }
    // Read again, since "-c" may also come after the command.
    tesmo::setConsoleLog(ctx.args.has("c"));

    if (ctx.args.has("json") && ctx.args.has("csv"))
        return ctx.usage(Cli::tr("choose --json or --csv, not both"));
    ctx.format = ctx.args.has("json")  ? Format::Json
                 : ctx.args.has("csv") ? Format::Csv
                                       : Format::Text;
    // Without --wait the Context's own default stays.
    if (ctx.args.has("wait") && !parseNumber(ctx.args.value("wait"), 0, 600000, &ctx.waitMs))
        return ctx.usage(Cli::tr("--wait takes milliseconds, 0 to 600000"));
    // The message lists every non-empty feature the device types have, in table order.
    if (ctx.args.has("type") && !deviceTypeOf(ctx.args.value("type"), &ctx.deviceType)) {
        QStringList features;
        for (const DeviceType& t : deviceTypes())
            if (!t.feature.isEmpty())
                features << t.feature;
        return ctx.usage(
            Cli::tr("--type takes 0 to 12 or one of: %1").arg(features.join(QStringLiteral(", "))));
    }
    if (ctx.args.has("columns"))
        ctx.textColumns = ctx.args.value("columns").split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Progress is shown only when standard error is a terminal, not when it goes to a file or
    // pipe.
    ctx.progressShown = ::isatty(STDERR_FILENO);

    // Logs the version and the whole command line, then the command's exit status, around the run.
    qDebug().noquote() << "tesmo-cli" << tesmo::kVersion << args.join(QLatin1Char(' '));
    const int status = command->run(ctx);
    qDebug().noquote() << "tesmo-cli" << name << "exit status" << status;
    return status;
}

} // namespace cli

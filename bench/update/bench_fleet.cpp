// A fleet update at scale, inside a private network namespace: simulated terminals
// (default 50) update one package (default 5 MiB) and reboot (default 2 s of silence),
// driven by the program's own update run, file-transfer server and HTTP file server. The
// same fleet size is updated twice in one run: one terminal after another (N = 1, the
// baseline) and ten at once (N = 10), each on terminals of its own. Printed:
//   - the N = 10 run's time against the N = 1 run's (goal: at most 1/6),
//   - terminals verified after their reboot against all, for each run (goal: all),
//   - the manager's CPU during each run, in cores (goal for N = 10: below one core).
//
//   bench_fleet [--terminals N] [--mib M] [--reboot-ms MS] [--parallel N]
#include "bench_result.h"
#include "netns.h"

#include "devicetable/deviceinfo.h"
#include "update/kubbundle.h"
#include "update/memoryfileserver.h"
#include "update/murloserver.h"
#include "update/updaterun.h"

#include <kohttp/qt/http_server.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

double processCpuSeconds() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Bytes that differ from offset to offset, so nothing along the way can shortcut them.
QByteArray pattern(int size) {
    QByteArray out(size, Qt::Uninitialized);
    quint32 x = 2654435761u;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = char(x);
    }
    return out;
}

bool buildBundle(const QTemporaryDir& dir, int mib, QString* tar) {
    QDir(dir.path()).mkdir(QStringLiteral("members"));
    QFile member(dir.path() + QStringLiteral("/members/app-main.bin"));
    QFile index(dir.path() + QStringLiteral("/members/index"));
    if (!member.open(QIODevice::WriteOnly) || !index.open(QIODevice::WriteOnly))
        return false;
    member.write(pattern(mib * 1024 * 1024));
    index.write("1,armv7,speaker,app-main,1.2.0,app-main.bin,Main application\n");
    member.close();
    index.close();
    *tar = dir.path() + QStringLiteral("/bundle.tar");
    return QProcess::execute(QStringLiteral("bash"),
                             {QStringLiteral(MAKE_BUNDLE_SCRIPT), QStringLiteral("bundle"), *tar,
                              dir.path() + QStringLiteral("/members")}) == 0;
}

struct Outcome {
    double seconds = 0;
    double cpuSeconds = 0;
    int verified = 0;
    bool completed = false;
};

// Updates terminals first .. first + count - 1 with `parallel` at once and waits for the end.
Outcome runFleet(int first, int count, int parallel, netns::Child& sim) {
    QVector<DeviceInfo> devices;
    for (int n = first; n < first + count; ++n) {
        DeviceInfo d;
        d.devId.setBoth(QStringLiteral("B%1").arg(n));
        d.address.setBoth(QString::fromStdString(netns::terminalAddress(n)));
        devices.append(d);
    }
    UpdateRun run(devices);
    run.setSettings({parallel, false, 0});
    QEventLoop loop;
    QObject::connect(&run, &UpdateRun::completed, &loop, &QEventLoop::quit);
    // The simulator's lines are read as they come, so its output never blocks it.
    QTimer drain;
    QObject::connect(&drain, &QTimer::timeout, [&sim] {
        std::string line;
        while (sim.waitForLine("", 1, &line)) {
        }
    });
    drain.start(100);
    QTimer::singleShot(30 * 60 * 1000, &loop, &QEventLoop::quit); // a broken build only

    Outcome out;
    const double cpu = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    if (run.start(true))
        loop.exec();
    out.seconds = double(wall.nsecsElapsed()) * 1e-9;
    out.cpuSeconds = processCpuSeconds() - cpu;
    out.completed = !run.isActive();
    for (int row = 0; row < run.size(); ++row)
        out.verified += run.record(row).result == update::TerminalResult::Verified;
    return out;
}

// The program's debug lines (every REST step of every terminal) would bury the figures;
// warnings still show.
void quietDebug(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv) {
    int terminals = 50, mib = 5, rebootMs = 2000, parallel = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const int v = std::atoi(argv[i + 1]);
        if (a == "--terminals")
            terminals = std::max(1, std::min(v, 500));
        else if (a == "--mib")
            mib = std::max(1, v);
        else if (a == "--reboot-ms")
            rebootMs = std::max(0, v);
        else if (a == "--parallel")
            parallel = std::max(1, v);
    }
    const std::string ratioMeasure =
        "fleet update of " + std::to_string(terminals) + " terminals, " + std::to_string(mib) +
        " MiB, " + std::to_string(rebootMs) + " ms reboot: time at N=" + std::to_string(parallel) +
        " against N=1";
    const std::string verifiedMeasure = "terminals verified after their reboot, of all";
    const std::string cpuMeasure =
        "manager CPU at N=" + std::to_string(parallel) + ", cores (against a budget of one core)";
    auto unavailable = [&](const std::string& why) {
        std::printf("bench_fleet: %s\n", why.c_str());
        bench::unavailable(ratioMeasure, bench::Goal::AtMost, 1.0 / 6);
        bench::unavailable(verifiedMeasure + " at N=1", bench::Goal::AtLeast, 1);
        bench::unavailable(verifiedMeasure + " at N=" + std::to_string(parallel),
                           bench::Goal::AtLeast, 1);
        bench::unavailable(cpuMeasure, bench::Goal::AtMost, 1);
        return 0;
    };

    std::string why;
    if (::geteuid() != 0 || !netns::enter(&why))
        return unavailable("needs root and a private network namespace (" + why + ")");
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietDebug);

    QTemporaryDir dir;
    QString tar;
    QString error;
    if (!buildBundle(dir, mib, &tar) || !KubBundle::instance()->load(tar, &error))
        return unavailable("the bundle could not be built: " + error.toStdString());

    // The program's servers for terminals, as start-up makes them.
    kohttp::qt::HttpServer http;
    http.route(kohttp::kMethodGet, QStringLiteral("/"), &MemoryFileServer::instance());
    emit http.d()->start(QHostAddress(QHostAddress::AnyIPv4), MemoryFileServer::kHttpPort);
    emit MurloServer::instance()->priv()->start(MurloServer::kDefaultPort);
    QElapsedTimer guard;
    guard.start();
    while (MurloServer::instance()->serverPort() == 0 && guard.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!http.isListening() || MurloServer::instance()->serverPort() == 0)
        return unavailable("the file servers did not start");

    // Two fleets of the same size, one per run, each with an older app-main.
    std::string fleet;
    for (int n = 0; n < 2 * terminals; ++n)
        fleet += "[terminal]\n@bind = " + netns::terminalAddress(n) + "\nDEV_ID = B" +
                 std::to_string(n) + "\n@app = app-main 1.1.0\n@update-source = 10.77.0.9:9300\n";
    netns::Child sim;
    if (!netns::startSimulator(
            sim, TERMINAL_SIM_PATH, fleet,
            {"--reboot-delay", "200", "--reboot-silence", std::to_string(rebootMs)}, &why))
        return unavailable("terminal-sim: " + why);

    std::printf("bench_fleet: %d terminals, %d MiB package, %d ms reboot\n", terminals, mib,
                rebootMs);
    std::fflush(stdout);
    const Outcome one = runFleet(0, terminals, 1, sim);
    std::printf("  N=1:  %.1f s, %d of %d verified, manager CPU %.2f s (%.2f cores)\n", one.seconds,
                one.verified, terminals, one.cpuSeconds, one.cpuSeconds / one.seconds);
    std::fflush(stdout);
    const Outcome many = runFleet(terminals, terminals, parallel, sim);
    std::printf("  N=%d: %.1f s, %d of %d verified, manager CPU %.2f s (%.2f cores)\n", parallel,
                many.seconds, many.verified, terminals, many.cpuSeconds,
                many.cpuSeconds / many.seconds);
    std::fflush(stdout);

    const bool measured = one.completed && many.completed && one.seconds > 0;
    if (measured)
        bench::atMost(ratioMeasure, many.seconds / one.seconds, 1.0 / 6);
    else
        bench::unavailable(ratioMeasure, bench::Goal::AtMost, 1.0 / 6);
    bench::atLeast(verifiedMeasure + " at N=1", double(one.verified) / terminals, 1);
    bench::atLeast(verifiedMeasure + " at N=" + std::to_string(parallel),
                   double(many.verified) / terminals, 1);
    bench::atMost(cpuMeasure, many.cpuSeconds / many.seconds, 1);
    bench::result("manager CPU at N=1, cores (no goal)", one.cpuSeconds / one.seconds);

    sim.stop();
    MurloServer::destroyInstance();
    return 0;
}

// What the updater tests share: the program's own servers for terminals (file transfer on
// 9208, HTTP file server on 18835) inside a private network namespace, bundles built
// with GNU tar, and simulated terminals (terminal-sim) with their update side on 8080.
#pragma once

#include "../shell/test_support.h"
#include "bundle_fixture.h"
#include "netns.h"

#include "devicetable/deviceinfo.h"
#include "update/kubbundle.h"
#include "update/memoryfileserver.h"
#include "update/murloserver.h"

#include <kohttp/qt/http_server.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace env {

// Where the simulated terminals' update source points before an update, so a test
// sees it written back.
inline const char* const kSavedSourceIp = "10.77.0.9";
inline const int kSavedSourcePort = 9300;

// Lets the event loop run until pred holds; the bound only keeps a broken build from
// hanging, it is not what is tested.
template <class Pred> bool eventually(Pred pred, int boundMs = 60000) {
    QElapsedTimer guard;
    guard.start();
    while (!pred() && guard.elapsed() < boundMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return pred();
}

// The program's servers for terminals, as start-up makes them.
class Servers {
public:
    bool start(std::string* why) {
        MemoryFileServer::instance().addFile(QStringLiteral("/hello"), QStringLiteral("text/plain"),
                                             QByteArrayLiteral("Hello, world!\n"));
        http_ = std::make_unique<kohttp::qt::HttpServer>();
        http_->route(kohttp::kMethodGet, QStringLiteral("/"), &MemoryFileServer::instance());
        emit http_->d()->start(QHostAddress(QHostAddress::AnyIPv4), MemoryFileServer::kHttpPort);
        if (!http_->isListening()) {
            *why = "the HTTP file server did not listen on 18835";
            return false;
        }
        emit MurloServer::instance()->priv()->start(MurloServer::kDefaultPort);
        if (!eventually([] { return MurloServer::instance()->serverPort() != 0; }, 10000)) {
            *why = "the file-transfer server did not listen on 9208";
            return false;
        }
        return true;
    }
    void stop() {
        MurloServer::destroyInstance();
        http_.reset();
    }

private:
    std::unique_ptr<kohttp::qt::HttpServer> http_;
};

// Loads a bundle into the program's bundle; fails the test on an error.
inline bool loadBundle(const QString& path) {
    QString error;
    const bool ok = KubBundle::instance()->load(path, &error);
    if (!ok)
        ADD_FAILURE() << path.toStdString() << ": " << error.toStdString();
    return ok;
}

// The bundle of most tests: plain app-main 1.2.0 (200000 bytes) and app-web 1.0.3
// (150000 bytes), then the container firmware 2.4.5 (a 3000-byte runner, a 100000-byte
// payload), all for armv7 speakers.
struct Bundle {
    fixture::BundleDir dir;
    QByteArray payload = fixture::pattern(100000, 4);

    QString build(const QByteArray& index = {}) {
        dir.member(QStringLiteral("app-main.bin"), fixture::pattern(200000, 1));
        dir.member(QStringLiteral("app-web.bin"), fixture::pattern(150000, 2));
        dir.container(QStringLiteral("kub-container-firmware"), fixture::pattern(3000, 3), payload);
        dir.index(!index.isEmpty()
                      ? index
                      : "1,armv7,speaker,app-main,1.2.0,app-main.bin,Main application\n"
                        "2,armv7,speaker,app-web,1.0.3,app-web.bin,Web console\n"
                        "3,armv7,speaker,firmware,2.4.5,kub-container-firmware,"
                        "Firmware\n");
        return dir.build();
    }
};

// One [terminal] section of a fleet file: terminal n of the private network with the
// apps it has installed ("name version") and further "@" settings.
inline std::string terminal(int n, const std::vector<std::string>& apps,
                            const std::vector<std::string>& settings = {}) {
    std::string s = "[terminal]\n@bind = " + netns::terminalAddress(n) + "\nDEV_ID = U" +
                    std::to_string(n) + "\nDEV_NAME = speaker " + std::to_string(n) +
                    "\nHW_ADDR = 02:00:00:00:01:" + std::to_string(10 + n) +
                    "\n@update-source = " + kSavedSourceIp + ":" +
                    std::to_string(kSavedSourcePort) + "\n";
    for (const std::string& app : apps)
        s += "@app = " + app + "\n";
    for (const std::string& setting : settings)
        s += setting + "\n";
    return s;
}

inline DeviceInfo device(int n) {
    DeviceInfo d;
    d.devId.setBoth(QStringLiteral("U%1").arg(n));
    d.devName.setBoth(QStringLiteral("speaker %1").arg(n));
    d.av.setBoth(QStringLiteral("2.4.0607"));
    d.address.setBoth(QString::fromStdString(netns::terminalAddress(n)));
    return d;
}

// A terminal-sim run and the lines it prints.
class Sim {
public:
    bool start(const std::string& fleet, std::vector<std::string> extra = {}) {
        for (const char* a : {"--reboot-delay", "300", "--reboot-silence", "300"})
            extra.push_back(a);
        std::string why;
        const bool ok = netns::startSimulator(child_, TERMINAL_SIM_PATH, fleet, extra, &why);
        if (!ok)
            ADD_FAILURE() << why;
        return ok;
    }
    // Reads lines until one starts with `line`; every line read is kept in lines(). The
    // event loop keeps running meanwhile: requests still on their way (a restore sent
    // after the last signal) get their bodies out only through it.
    bool waitFor(const std::string& line, int boundMs = 30000) {
        QElapsedTimer guard;
        guard.start();
        std::string l;
        while (guard.elapsed() < boundMs) {
            if (!child_.waitForLine("", 5, &l)) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                continue;
            }
            lines_.push_back(l);
            if (l.compare(0, line.size(), line) == 0)
                return true;
        }
        return false;
    }
    const std::vector<std::string>& lines() const { return lines_; }
    // The kept lines that start with prefix.
    std::vector<std::string> linesStarting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : lines_)
            if (l.compare(0, prefix.size(), prefix) == 0)
                out.push_back(l);
        return out;
    }

private:
    netns::Child child_;
    std::vector<std::string> lines_;
};

// "update <address of terminal n> "
inline std::string updateLine(int n) {
    return "update " + netns::terminalAddress(n) + " ";
}

inline std::string restoredLine(int n) {
    return updateLine(n) + "set_kub_config server_ip=" + kSavedSourceIp +
           " server_port=" + std::to_string(kSavedSourcePort);
}

// main() of the tests that need the private network and the servers: the settings and
// folders of a fresh environment, the namespace, the servers, then every test. *skip
// says why the network tests cannot run, when they cannot.
inline int runTests(int argc, char** argv, std::string* skip) {
    tesmo::test::isolateEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    if (::geteuid() != 0 || !netns::enter(skip)) {
        if (skip->empty())
            *skip = "needs root and a private network namespace (terminals use port 8080)";
    }
    QApplication app(argc, argv);
    Servers servers;
    if (skip->empty() && !servers.start(skip) && skip->empty())
        *skip = "the servers did not start";
    const int rc = RUN_ALL_TESTS();
    servers.stop();
    return rc;
}

} // namespace env

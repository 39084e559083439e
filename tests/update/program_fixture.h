// The program itself, run as a copy with settings, temporary and data folders of its own
// (the bundle saved under "bundle/path"), and the simulated terminal's file-transfer
// client (tools/terminal-sim murlo-client) run against it. For tests inside a private
// network namespace.
#pragma once

#include "bundle_fixture.h"
#include "netns.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace fixture {

// A copy of the program with settings, temporary and data folders of its own.
class Program {
public:
    explicit Program(const QString& bundlePath) {
        exe_ = dir_.path() + "/tesmo-man";
        QFile::copy(QStringLiteral(TESMO_MAN_EXE), exe_);
        for (const char* sub : {"config/Vostrel", "data", "tmp", "runtime"})
            QDir().mkpath(dir_.path() + "/" + sub);
        BundleDir::write(dir_.path() + "/config/Vostrel/tesmo-man.conf",
                         "[bundle]\npath=" + bundlePath.toUtf8() + "\n");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir_.path() + "/config");
        env.insert("XDG_DATA_HOME", dir_.path() + "/data");
        env.insert("TMPDIR", dir_.path() + "/tmp");
        env.insert("XDG_RUNTIME_DIR", dir_.path() + "/runtime");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(exe_, {"-c"});
    }
    ~Program() {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }

    // Reads the program's console log until a line contains text.
    bool waitForLog(const QString& text, int boundMs = 30000) {
        QElapsedTimer guard;
        guard.start();
        while (!log_.contains(text) && guard.elapsed() < boundMs &&
               process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(100);
            log_ += QString::fromUtf8(process_.readAll());
        }
        return log_.contains(text);
    }
    // Reads what the program has written so far, so its console never fills up while a
    // test keeps it busy.
    void drain() {
        process_.waitForReadyRead(0);
        log_ += QString::fromUtf8(process_.readAll());
    }
    const QString& log() const { return log_; }
    qint64 pid() const { return process_.processId(); }

private:
    QTemporaryDir dir_;
    QString exe_;
    QProcess process_;
    QString log_;
};

struct ClientRun {
    int exitCode = -1;
    QStringList lines;
};

inline ClientRun murloClient(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(MURLO_CLIENT_PATH),
            QStringList{"--server", netns::managerAddress} + args);
    p.waitForFinished(120000);
    return ClientRun{p.exitCode(),
                     QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)};
}

} // namespace fixture

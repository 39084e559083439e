/*
 * Owns the HTTP server and drives the process-wide file server and file-transfer server.
 * Construction registers types and routes, start only sends start signals, and waitUntilListening
 * spins a local event loop to learn whether both ports opened. The transfer server's singleton is
 * destroyed together with this object.
 */
#include "shell/localservers.h"

#include "update/memoryfileserver.h"
#include "update/murloserver.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

namespace tesmo {

LocalServers::LocalServers() {
    // The file-transfer server hands MurloMessage between its objects and threads.
    registerMurloTypes();
    MemoryFileServer::instance().addFile(QStringLiteral("/hello"), QStringLiteral("text/plain"),
                                         QByteArrayLiteral("Hello, world!\n"));
    http_.route(kohttp::kMethodGet, QStringLiteral("/"), &MemoryFileServer::instance());
}

LocalServers::~LocalServers() {
    MurloServer::destroyInstance();
}

void LocalServers::start() {
    // Both starts are signals, so this returns before either server listens.
    emit http_.d()->start(QHostAddress(QHostAddress::AnyIPv4), MemoryFileServer::kHttpPort);
    emit MurloServer::instance()->priv()->start(MurloServer::kDefaultPort);
}

bool LocalServers::waitUntilListening(int boundMs, QString* error) {
    MurloServer* transfer = MurloServer::instance();
    QString transferFailure;
    bool httpFailed = false;
    QEventLoop loop;
    // Either failure ends the wait at once; both connections are removed before returning, because
    // the lambdas capture locals.
    const QMetaObject::Connection failed = QObject::connect(
        transfer, &MurloServer::listenFailed, &loop, [&](quint16 port, const QString& reason) {
            transferFailure = QStringLiteral("TCP %1: %2").arg(port).arg(reason);
            loop.quit();
        });
    const QMetaObject::Connection status =
        QObject::connect(&http_, &kohttp::qt::HttpServer::serverStatus, &loop, [&](bool started) {
            httpFailed = !started;
            loop.quit();
        });
    QElapsedTimer waited;
    waited.start();
    // The 20 ms tick wakes the loop, so the time bound and the listening state are checked again
    // even when no signal arrives.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start(20);
    // The HTTP server may have answered before anyone listened; its state says so too.
    while (!httpFailed && transferFailure.isEmpty() &&
           !(http_.isListening() && transfer->serverPort() != 0) && waited.elapsed() < boundMs)
        loop.exec();
    QObject::disconnect(failed);
    QObject::disconnect(status);
    if (http_.isListening() && transfer->serverPort() != 0)
        return true;
    // Names each port that is not listening; when both failed, this gives "TCP 18835, TCP 9208:
    // reason".
    if (error) {
        QStringList reasons;
        if (!http_.isListening())
            reasons << QStringLiteral("TCP %1").arg(MemoryFileServer::kHttpPort);
        if (!transferFailure.isEmpty())
            reasons << transferFailure;
        else if (transfer->serverPort() == 0)
            reasons << QStringLiteral("TCP %1").arg(MurloServer::kDefaultPort);
        *error = reasons.join(QStringLiteral(", "));
    }
    return false;
}

} // namespace tesmo

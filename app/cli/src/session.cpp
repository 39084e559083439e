#include "session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <utility>

namespace cli {

void runFor(int ms, const std::function<bool()>& done) {
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start(10);
    while (!(done && done()) && elapsed.elapsed() < ms)
        loop.exec();
}

Session::Session(int deviceType, QObject* parent)
    : QObject(parent), discovery_(&model_), configurator_(&discovery_, nullptr) {
    discovery_.setDeviceTypeIndex(deviceType);
    // Results as they come: a command waits for them, nobody draws them.
    discovery_.setCoalesceInterval(0);
    // The window's table starts sorted by ADDRESS; rows are listed in that order here too.
    model_.sort(DevicesModel::columnIndex(QStringLiteral("ADDRESS")), Qt::AscendingOrder);
    // Nobody to ask: commands that need a confirmation ask before they send.
    configurator_.setConfirm([](const QString&, const QString&) { return true; });
    // The window shows a failed file-system check in a box; here it fails the terminal.
    configurator_.setShowResult(
        [this](const QString&, const QString&) { lastCheckFailed_ = true; });
    connect(&configurator_, &DeviceConfigurator::requestSent, this,
            [this](const QString& id, int code) {
                pending_[id].insert(code + 1);
                sent_.insert(id);
            });
    connect(&configurator_, &DeviceConfigurator::requestRefused, this,
            [this](const QString& id, int, const QString& reason) { refused_.insert(id, reason); });
    // After the configurator's own handler (connected at its construction): the row has
    // taken the reply when this runs.
    connect(&discovery_, &DeviceDiscovery::configReply, this, &Session::onReply);
}

void Session::scan(int waitMs, const std::function<bool()>& enough) {
    discovery_.sendScan();
    runFor(waitMs, [&] {
        discovery_.flushPending();
        return enough && enough();
    });
    discovery_.flushPending();
}

QVector<DeviceInfo> Session::rows() const {
    QVector<DeviceInfo> out;
    auto& model = const_cast<DevicesModel&>(model_);
    for (int r = 0; r < model.rowCount(); ++r)
        out.append(*model.deviceAt(r));
    return out;
}

void Session::forget() {
    pending_.clear();
    sent_.clear();
    refused_.clear();
    unhealthy_.clear();
}

void Session::waitForReplies(int waitMs) {
    runFor(waitMs, [this] {
        for (const QSet<int>& codes : pending_)
            if (!codes.isEmpty())
                return false;
        return true;
    });
}

void Session::onReply(const QHostAddress&, const DevicePacket& packet) {
    const QString id = QString::fromUtf8(packet.value("DEV_ID"));
    const bool checkFailed = std::exchange(lastCheckFailed_, false);
    auto it = pending_.find(id);
    if (it == pending_.end() || !it->remove(packet.code))
        return;
    if (packet.code == DeviceCode::CheckFilesystem + 1 && checkFailed)
        unhealthy_.insert(id);
}

} // namespace cli

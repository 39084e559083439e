// The live side of a command: the window's units on a headless event loop. A fresh scan
// fills a DevicesModel through DeviceDiscovery, exactly as the window's "Search" does, and
// DeviceConfigurator sends the window's requests; this file only waits for the answers.
#pragma once

#include "devicelink/deviceconfigurator.h"
#include "devicelink/devicediscovery.h"
#include "devicetable/devicesmodel.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

#include <functional>

namespace cli {

class Session : public QObject {
    Q_OBJECT
public:
    explicit Session(int deviceType, QObject* parent = nullptr);

    DevicesModel& model() { return model_; }
    DeviceDiscovery& discovery() { return discovery_; }
    DeviceConfigurator& configurator() { return configurator_; }

    // Scans and lets replies come in for `waitMs`, or less once `enough` holds (checked as
    // replies arrive). The rows then sit in the model, ordered by ADDRESS like the window's.
    void scan(int waitMs, const std::function<bool()>& enough = {});
    QVector<DeviceInfo> rows() const;

    // Requests the configurator sent (by DEV_ID: reply codes still awaited) and refused.
    // Cleared by forget().
    void forget();
    // Runs the event loop until every sent request was answered or `waitMs` passed.
    void waitForReplies(int waitMs);
    // Reply codes a terminal was sent and has not answered yet.
    QSet<int> unanswered(const QString& id) const { return pending_.value(id); }
    bool anySent(const QString& id) const { return sent_.contains(id); }
    QString refusal(const QString& id) const { return refused_.value(id); }
    // Terminals whose file-system check came back with a problem.
    bool filesystemFailed(const QString& id) const { return unhealthy_.contains(id); }

private:
    void onReply(const QHostAddress& sender, const DevicePacket& packet);

    DevicesModel model_;
    DeviceDiscovery discovery_;
    DeviceConfigurator configurator_;
    QHash<QString, QSet<int>> pending_;
    QSet<QString> sent_;
    QHash<QString, QString> refused_;
    QSet<QString> unhealthy_;
    bool lastCheckFailed_ = false;
};

// Runs the event loop for at most `ms`, returning early once `done` holds; `done` is asked
// every few milliseconds and after every event batch.
void runFor(int ms, const std::function<bool()>& done);

} // namespace cli

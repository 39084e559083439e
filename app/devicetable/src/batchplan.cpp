#include "devicetable/batchplan.h"

#include <QStringList>

std::vector<BatchTerminalSetting> planBatchSetting(const QList<QPair<QString, QString>>& ticked,
                                                   int terminals) {
    const QString addressKey = QStringLiteral("ADDRESS");
    QMap<QString, QString> common;
    QString base;
    for (const auto& setting : ticked) {
        // Only the first seven characters are compared; if several ADDRESS entries are ticked, the
        // last one is the base.
        if (setting.first.left(7) == addressKey)
            base = setting.second;
        else
            common.insert(setting.first, setting.second);
    }
    // Empty parts are kept, so "10.0.0." still has four parts; its empty fourth part reads as 0.
    const QStringList parts = base.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const bool usableBase = !base.isEmpty() && parts.size() == 4;

    std::vector<BatchTerminalSetting> plan;
    bool started = false;
    int next = 0;
    for (int i = 0; i < terminals; ++i) {
        BatchTerminalSetting s;
        s.update = common;
        if (usableBase) {
            // The first terminal takes the base's own last octet, the next ones count up.
            if (!started) {
                next = parts[3].toInt();
                started = true;
            }
            // Once next passes the limit it never drops back, so every later terminal is also left
            // out. A base above .253 leaves out all of them.
            if (next <= kLastBatchOctet) {
                QStringList address = parts;
                address[3] = QString::number(next++);
                s.update.insert(addressKey, address.join(QLatin1Char('.')));
            } else {
                s.addressLeftOut = true;
            }
        }
        plan.push_back(s);
    }
    return plan;
}

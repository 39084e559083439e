/*
 * Builds the device-list CSV: a fixed list of column keys, RFC 4180 quoting of single fields, and
 * the whole file as UTF-8, with a header line and then one line per device from its reported
 * values. Header and device lines both go through the same quoting line helper.
 */
#include "shell/devicelistcsv.h"

#include <QCoreApplication>

// Built once, on the first call; the returned reference stays valid for the rest of the program's
// life.
const QStringList& deviceListColumns() {
    // Marked for translation in the main window's context, whose texts head its file.
    static const QStringList keys = {
        QLatin1String(QT_TRANSLATE_NOOP("MainWindow", "DEV_ID")),
        QLatin1String(QT_TRANSLATE_NOOP("MainWindow", "HW_ADDR")),
        QLatin1String(QT_TRANSLATE_NOOP("MainWindow", "DEV_SERIAL")),
        QLatin1String(QT_TRANSLATE_NOOP("MainWindow", "DEV_NAME")),
        QLatin1String(QT_TRANSLATE_NOOP("MainWindow", "ADDRESS")),
        QLatin1String(QT_TRANSLATE_NOOP("MainWindow", "NETMASK")),
        QLatin1String(QT_TRANSLATE_NOOP("MainWindow", "GATEWAY")),
        QLatin1String(QT_TRANSLATE_NOOP("MainWindow", "BROADCAST_SERVER")),
        QLatin1String(QT_TRANSLATE_NOOP("MainWindow", "BROADCAST_PORT")),
    };
    return keys;
}

QString csvField(const QString& value) {
    // Example: a"b,c contains a comma, so it is quoted; the quote is doubled to give a""b,c, and
    // the result is wrapped as "a""b,c".
    const bool quote = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) ||
                       value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n'));
    if (!quote)
        return value;
    QString out = value;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

namespace {

QByteArray line(const QStringList& fields) {
    QStringList quoted;
    for (const QString& f : fields)
        quoted.append(csvField(f));
    // Each line ends with a bare "\n"; writing in text mode turns it into the platform's line end.
    return quoted.join(QLatin1Char(',')).toUtf8() + '\n';
}

} // namespace

QByteArray deviceListCsv(const QStringList& header, const QVector<DeviceInfo>& devices) {
    QByteArray out = line(header);
    for (const DeviceInfo& d : devices)
        out += line({d.devId.reported, d.hwAddr.reported, QLatin1Char('\t') + d.devSerial.reported,
                     d.devName.reported, d.address.reported, d.netmask.reported, d.gateway.reported,
                     d.server.reported, d.port.reported});
    return out;
}

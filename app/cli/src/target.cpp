/*
 * Parses a TARGET text into ids, IPv4 addresses, column patterns and "all", then matches it
 * against scanned rows. parseTarget runs first. selectRows picks the matching row indices, and
 * missingTerminals lists the exact ids and addresses that no row answered to. Patterns and "all"
 * never make a terminal missing.
 */
#include "cli/target.h"

#include "cli/texts.h"
#include "devicelink/devicediscovery.h"
#include "devicetable/devicesmodel.h"

#include <QHostAddress>

namespace cli {

namespace {

bool isIPv4(const QString& text) {
    QHostAddress address;
    // The three-dot test accepts only the full dotted four-part form; any other text becomes a
    // DEV_ID.
    return text.count(QLatin1Char('.')) == 3 && address.setAddress(text) &&
           address.protocol() == QAbstractSocket::IPv4Protocol;
}

const MyString* fieldOf(const DeviceInfo& device, int column) {
    const ColumnMeta& meta = DevicesModel::columns()[size_t(column)];
    // Returns null for a column without a getter, and such a column then matches no pattern.
    return meta.getter ? meta.getter(const_cast<DeviceInfo&>(device)) : nullptr;
}

} // namespace

bool parseTarget(const QString& text, Target* target, QString* error) {
    *target = Target();
    const QStringList selectors = text.split(QLatin1Char(','));
    for (const QString& raw : selectors) {
        const QString s = raw.trimmed();
        if (s.isEmpty()) {
            *error = Cli::tr("the target \"%1\" has an empty part").arg(text);
            return false;
        }
        if (s == QLatin1String("all")) {
            target->all = true;
            continue;
        }
        const int eq = s.indexOf(QLatin1Char('='));
        // For COLUMN=PATTERN, the column name is trimmed but the pattern is not: "ADDRESS= 10.*"
        // keeps its leading space.
        if (eq >= 0) {
            const QString column = s.left(eq).trimmed();
            const int index = DevicesModel::columnIndex(column);
            if (index < 0 || !DevicesModel::columns()[size_t(index)].getter) {
                *error =
                    Cli::tr("the target \"%1\" names no column of the table: %2").arg(s, column);
                return false;
            }
            target->patterns.append({index, s.mid(eq + 1)});
            continue;
        }
        if (s.contains(QLatin1Char('*')))
            target->patterns.append({DevicesModel::columnIndex(QStringLiteral("DEV_ID")), s});
        else if (isIPv4(s))
            target->addresses.append(s);
        else
            target->ids.append(s);
    }
    return true;
}

QVector<int> selectRows(const Target& target, const QVector<DeviceInfo>& rows) {
    QVector<int> out;
    for (int r = 0; r < rows.size(); ++r) {
        const DeviceInfo& d = rows[r];
        // Criteria are ORed, and ids and addresses compare exactly with the reported values.
        // Patterns are tried only until one matches, and indices come out in row order.
        bool chosen = target.all || target.ids.contains(d.devId.reported) ||
                      target.addresses.contains(d.address.reported);
        for (int p = 0; !chosen && p < target.patterns.size(); ++p) {
            const MyString* field = fieldOf(d, target.patterns[p].first);
            chosen = field && wildcardMatch(field->reported, target.patterns[p].second);
        }
        if (chosen)
            out.append(r);
    }
    return out;
}

QStringList missingTerminals(const Target& target, const QVector<DeviceInfo>& rows) {
    QStringList missing;
    // Missing ids come first, then addresses, each in target order. A name given twice and not
    // found appears twice.
    for (const QString& id : target.ids) {
        bool found = false;
        for (const DeviceInfo& d : rows)
            found = found || d.devId.reported == id;
        if (!found)
            missing.append(id);
    }
    for (const QString& address : target.addresses) {
        bool found = false;
        for (const DeviceInfo& d : rows)
            found = found || d.address.reported == address;
        if (!found)
            missing.append(address);
    }
    return missing;
}

} // namespace cli

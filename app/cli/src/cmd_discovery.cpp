// scan and probe: the two roads of discovery, each printing the table's rows.
#include "context.h"
#include "session.h"

#include "devicelink/addressprobe.h"
#include "devicelink/ifacedlg.h" // completes addressprobe.h's ProbeLauncher

#include <QHostAddress>
#include <QNetworkInterface>
#include <QPointer>

#include <memory>
#include <vector>

namespace cli {

namespace {

// Every column of the table but the row number, with the reported values.
Report tableReport(const Context& ctx, const QVector<DeviceInfo>& rows) {
    Report report;
    report.command = ctx.command;
    const auto& columns = DevicesModel::columns();
    // The header loop and the value loop apply the same getter test, so every row carries exactly
    // one value per header.
    for (const ColumnMeta& c : columns)
        if (c.getter)
            report.columns << QString::fromUtf8(c.name);
    // Each device is taken by copy, which gives the getters a non-const DeviceInfo, the same thing
    // addOutcome gets with a const_cast.
    for (DeviceInfo d : rows) {
        QStringList values;
        for (const ColumnMeta& c : columns)
            if (c.getter)
                values << c.getter(d)->reported;
        report.rows.append(values);
    }
    // Context::finish keeps this list only when the user chose no text columns; otherwise the
    // user's list replaces it.
    report.textColumns = QStringList{"DEV_ID", "DEV_NAME",  "ADDRESS",   "HW_ADDR", "PROTO",
                                     "AV",     "AO_VOLUME", "AI_VOLUME", "NOTICE"};
    return report;
}

QString dotted(quint32 address) {
    return QHostAddress(address).toString();
}

// Counts the leading one bits and stops at the first zero: 0xFFFFFF00 gives 24, 0 gives 0, and the
// n < 32 bound ends 0xFFFFFFFF at 32 without shifting by 32.
int prefixLength(quint32 netmask) {
    int n = 0;
    while (n < 32 && (netmask & (0x80000000u >> n)))
        ++n;
    return n;
}

} // namespace

int runScan(Context& ctx) {
    // scan only searches; any TARGET-like argument is refused here.
    if (!ctx.args.positionals.isEmpty())
        return ctx.usage(Cli::tr("scan takes no argument: %1").arg(ctx.args.positionals.first()));
    Session session(ctx.deviceType);
    if (ctx.args.has("keyword")) {
        QString keyword = ctx.args.value("keyword");
        // With no "=", the whole keyword is searched in column 0; "DEV_NAME=lobby" searches the
        // column whose name is at DEV_NAME's index in searchColumns for "lobby".
        int column = 0;
        const int eq = keyword.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            column = DeviceDiscovery::searchColumns().indexOf(keyword.left(eq));
            if (column < 0)
                return ctx.usage(Cli::tr("--keyword searches DEV_ID, DEV_NAME or ADDRESS, not %1")
                                     .arg(keyword.left(eq)));
            keyword = keyword.mid(eq + 1);
        }
        session.discovery().setSearchColumn(column);
        session.discovery().setSearchMessage(keyword);
    }
    // The search column and message are set before the scan so that it applies them.
    session.scan(ctx.waitMs);
    Report report = tableReport(ctx, session.rows());
    return ctx.finish(report);
}

int runProbe(Context& ctx) {
    if (ctx.args.positionals.size() > 1)
        return ctx.usage(Cli::tr("probe takes one address range"));
    if (!ctx.args.positionals.isEmpty() && ctx.args.has("interface"))
        return ctx.usage(Cli::tr("give an address range or --interface, not both"));

    QVector<ProbeSegment> segments;
    if (!ctx.args.positionals.isEmpty()) {
        const QString cidr = ctx.args.positionals.first();
        const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(cidr);
        if (subnet.first.protocol() != QAbstractSocket::IPv4Protocol || !cidr.contains('/'))
            return ctx.usage(
                Cli::tr("%1 is not an IPv4 address range like 192.168.1.0/24").arg(cidr));
        if (subnet.second < 24)
            return ctx.usage(
                Cli::tr("%1 is too large: the probe asks at most a /24 at once").arg(cidr));
        const quint32 mask = subnet.second == 0 ? 0 : 0xFFFFFFFFu << (32 - subnet.second);
        const quint32 network = subnet.first.toIPv4Address() & mask;
        // This host's own address on the range is not asked, as in the window.
        ProbeSegment segment{network, mask};
        // When several host addresses fall in the range the last one wins; with none, the segment
        // keeps the network address.
        for (const ProbeSegment& own : hostSegments())
            if ((own.address & mask) == network)
                segment.address = own.address;
        segments.append(segment);
    } else if (ctx.args.has("interface")) {
        const QString name = ctx.args.value("interface");
        const QNetworkInterface iface = QNetworkInterface::interfaceFromName(name);
        if (!iface.isValid())
            return ctx.usage(Cli::tr("there is no network interface %1").arg(name));
        QVector<ProbeSegment> entries;
        for (const QNetworkAddressEntry& e : iface.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
                entries.append({e.ip().toIPv4Address(), e.netmask().toIPv4Address()});
        // offeredSegments decides which of the interface's IPv4 entries may be probed; when none
        // remain, the error states the 24-bit rule.
        segments = offeredSegments(entries);
        if (segments.isEmpty())
            return ctx.usage(
                Cli::tr("%1 has no IPv4 address with a prefix of 24 bits or longer").arg(name));
    } else {
        segments = hostSegments();
        // Probing with no range only goes ahead when the host is on exactly one range; otherwise
        // each range is listed as "a.b.c.d/n", ready to be given back as the argument.
        if (segments.size() != 1) {
            QStringList offered;
            for (const ProbeSegment& s : segments)
                offered
                    << QStringLiteral("%1/%2").arg(dotted(s.address)).arg(prefixLength(s.netmask));
            return ctx.usage(segments.isEmpty()
                                 ? Cli::tr("this computer has no IPv4 address with a prefix of 24 "
                                           "bits or longer; give a range")
                                 : Cli::tr("this computer is on several ranges (%1): give one")
                                       .arg(offered.join(QStringLiteral(", "))));
        }
    }

    Session session(ctx.deviceType);
    std::vector<std::unique_ptr<AddressProbe>> probes;
    for (const ProbeSegment& segment : segments) {
        // Every probe writes into the same session model, so rows found on all segments end up in
        // one table.
        probes.push_back(std::make_unique<AddressProbe>(&session.model()));
        probes.back()->start(segment);
    }
    const auto counts = [&](int* sent, int* answered) {
        *sent = *answered = 0;
        for (const auto& p : probes) {
            *sent += p->requestsSent();
            *answered += p->repliesReceived();
        }
    };
    // Starting at -1 spaces the progress lines: with one reply at a time, a line appears at 15
    // answers (15 - (-1) = 16), then at 31, 47 and so on, and once more when answered equals sent.
    int lastShown = -1;
    // Every request ends, answered or after the REST client's time-out.
    runFor(24 * 60 * 60 * 1000, [&] {
        int sent = 0, answered = 0;
        counts(&sent, &answered);
        if (answered != lastShown && (answered == sent || answered - lastShown >= 16)) {
            lastShown = answered;
            ctx.progress(Cli::tr("probe: %1 of %2 addresses done, %3 terminals found")
                             .arg(answered)
                             .arg(sent)
                             .arg(session.model().rowCount()));
        }
        for (const auto& p : probes)
            if (!p->done())
                return false;
        return true;
    });
    Report report = tableReport(ctx, session.rows());
    // The probe table prints only these three columns as text unless the user chose text columns.
    report.textColumns = QStringList{"DEV_ID", "ADDRESS", "PROTO"};
    return ctx.finish(report);
}

} // namespace cli

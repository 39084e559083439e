// Renders the main window and every dialog it opens to PNG files, in each language asked
// for, with the terminals of a fleet file (the demo site) in the table. The rows go
// through the window's own reply handling and the dialogs are opened by the window's
// own actions; nothing is sent to any network.
//
// Usage: tesmo-screenshot --fleet FILE [--bundle FILE] OUTDIR [zh|en|kr...]
// Writes OUTDIR/<picture>-<lang>.png for every picture of kPictures (default: all three
// languages) and prints one line per file.
#include "devicelink/addressprobe.h"
#include "devicelink/devicediscovery.h"
#include "devicelink/devicepacket.h"
#include "devicelink/ifacedlg.h"
#include "devicetable/devicesmodel.h"
#include "resources/resources.h"
#include "shell/language.h"
#include "shell/mainwindow.h"
#include "update/kubbundle.h"

#include "terminal.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QHostAddress>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPixmap>
#include <QTableView>
#include <QTranslator>

#include <cstdio>
#include <functional>
#include <set>

#include <cstring>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// What each picture shows: the rows selected (by DEV_ID) and what to trigger.
struct Picture {
    const char* name;
    std::set<QString> selected;
    MainWindow::ActionId action; // ActionCount: the window itself
};

const QList<Picture>& pictures() {
    static const QList<Picture> list = {
        {"mainwindow", {"P2401005"}, MainWindow::ActionCount},
        {"update",
         {"P2401001", "P2401002", "P2401003", "P2401004", "P2401009", "C2402001"},
         MainWindow::UpdateDeviceAction},
        {"batch", {"P2401001", "P2401002", "P2401003", "P2401004"}, MainWindow::BatchSettingAction},
        {"tts", {"X2404001", "X2404002", "X2404003", "T2403001"}, MainWindow::TtsPlayAction},
        {"playback",
         {"P2401001", "P2401002", "P2401003", "P2401008", "P2401009"},
         MainWindow::PlayLocalMusicAction},
        {"export", {"P2401001"}, MainWindow::DeviceExportAction},
        {"import", {"P2401001", "P2401002", "P2401003"}, MainWindow::DeviceImportAction},
        {"printer", {}, MainWindow::PrinterSettingAction},
        {"contextmenu", {"P2401001"}, MainWindow::ActionCount},
        // Last: "Search2" empties the table.
        {"search2", {}, MainWindow::Search2Action},
    };
    return list;
}

void feed(DeviceDiscovery* discovery, const sim::Fleet& fleet) {
    for (const sim::Terminal& t : fleet) {
        DevicePacket reply = DevicePacket::request(DeviceCode::Scan + 1);
        for (const auto& [key, value] : t.keys)
            reply.insert(QByteArray::fromStdString(key), QByteArray::fromStdString(value));
        discovery->handleReply(QHostAddress(QString::fromStdString(t.bind)), reply);
    }
    discovery->flushPending();
}

void select(MainWindow& window, const std::set<QString>& ids) {
    QItemSelectionModel* selection = window.tableView()->selectionModel();
    selection->clearSelection();
    DevicesModel* model = window.model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (ids.count(model->deviceAt(row)->devId.reported))
            selection->select(model->index(row, 1),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

bool save(QWidget& widget, const QString& path) {
    widget.show();
    // Header sections are measured on zero-length timers after the first layout.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Quality 0: the strongest zlib compression Qt's PNG writer has.
    const bool ok = widget.grab().save(path, "PNG", 0);
    std::printf("%s %s\n", ok ? "wrote" : "cannot write", qPrintable(path));
    return ok;
}

// One language: a fresh window built in it, then every picture.
bool render(const sim::Fleet& fleet, const QString& dir, const QString& lang) {
    MainWindow window;
    window.retranslate();
    window.resize(1900, 560);
    feed(window.discovery(), fleet);
    // One pending edit, so the main window shows the modified colour: an address, which
    // waits for "Apply config" (a volume would be sent at once).
    DevicesModel* model = window.model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->deviceAt(row)->devId.reported == QLatin1String("P2401003"))
            model->setData(model->index(row, DevicesModel::columnIndex("ADDRESS")), "10.77.0.113");

    bool ok = true;
    QString current;
    window.setDialogRunner([&](QDialog& dialog) { ok = save(dialog, current) && ok; });
    window.probeLauncher()->setDialogRunner([&](IFaceDlg& dialog) {
        ok = save(dialog, current) && ok;
        dialog.reject();
    });
    // The demo network: the manager's address on the site's /24.
    window.probeLauncher()->setSegmentSource([] {
        return QVector<ProbeSegment>{{QHostAddress("10.77.0.1").toIPv4Address(), 0xFFFFFF00u}};
    });
    for (const Picture& p : pictures()) {
        current = QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(p.name, lang));
        select(window, p.selected);
        if (QLatin1String(p.name) == QLatin1String("contextmenu")) {
            // The menu as a right click on the selected row's name shows it.
            int row = 0;
            for (int r = 0; r < model->rowCount(); ++r)
                if (p.selected.count(model->deviceAt(r)->devId.reported))
                    row = r;
            const QModelIndex cell = model->index(row, DevicesModel::columnIndex("DEV_NAME"));
            window.show();
            window.showContextMenu(window.tableView()->visualRect(cell).center());
            ok = save(*window.contextMenu(), current) && ok;
            window.contextMenu()->hide();
        } else if (p.action == MainWindow::ActionCount) {
            ok = save(window, current) && ok;
        } else {
            window.action(p.action)->trigger();
        }
    }
    return ok;
}

// The playback dialog's SDK talks to itself over loopback; a new namespace has it down.
bool loopbackUp() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = short(request.ifr_flags | IFF_UP);
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return ok;
}

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s --fleet FILE [--bundle FILE] OUTDIR [zh|en|kr...]\n", program);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Nothing here sends, and where the system allows it the program has no network to
    // send to either: a private namespace with nothing but its own loopback.
    if (::unshare(CLONE_NEWNET) == 0 && !loopbackUp())
        std::fprintf(stderr, "tesmo-screenshot: the private loopback stays down\n");
    QApplication app(argc, argv);
    // The offscreen platform's default is a 12-point font; a desktop's is nearer 9, and
    // pictures at that size show the window as users see it.
    QFont font = QApplication::font();
    font.setPointSize(9);
    QApplication::setFont(font);
    QString fleetPath, bundlePath, dir;
    QStringList languages;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--fleet") && i + 1 < args.size())
            fleetPath = args[++i];
        else if (args[i] == QLatin1String("--bundle") && i + 1 < args.size())
            bundlePath = args[++i];
        else if (dir.isEmpty())
            dir = args[i];
        else if (!tesmo::translationFile(args[i]).isEmpty())
            languages << args[i];
        else
            return usage(argv[0]);
    }
    if (fleetPath.isEmpty() || dir.isEmpty())
        return usage(argv[0]);
    if (languages.isEmpty())
        languages = QStringList{"zh", "en", "kr"};

    QFile fleetFile(fleetPath);
    if (!fleetFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(fleetPath));
        return 1;
    }
    sim::Fleet fleet;
    std::string error;
    if (!sim::loadFleet(fleetFile.readAll().toStdString(), &fleet, &error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(fleetPath), error.c_str());
        return 1;
    }
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(dir));
        return 1;
    }
    tesmo::initResources();
    // The update dialog lists the loaded bundle.
    QString why;
    if (!bundlePath.isEmpty() && !KubBundle::instance()->load(bundlePath, &why)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(bundlePath), qPrintable(why));
        return 1;
    }

    QTranslator translator;
    tesmo::LanguageSwitcher switcher(&translator, QCoreApplication::applicationDirPath());
    bool ok = true;
    for (const QString& lang : languages) {
        if (!switcher.load(tesmo::translationFile(lang))) {
            std::fprintf(stderr, "no translation for %s\n", qPrintable(lang));
            return 1;
        }
        switcher.loadQtTexts(lang);
        ok = render(fleet, dir, lang) && ok;
    }
    return ok ? 0 : 1;
}

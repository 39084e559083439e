// The update dialog and its progress model under the offscreen platform: the table on its
// own, the bundle chooser and its errors, and whole updates opened from the main window's
// "Update device" over simulated terminals, with the program's own file-transfer and HTTP
// file servers, inside a private network namespace.
#include "update_env.h"

#include "../shell/test_support.h"
#include "boxanswerer.h"
#include "devicetable/devicesmodel.h"
#include "rest/rest.h"
#include "shell/app_settings.h"
#include "shell/mainwindow.h"
#include "update/bundlemodel.h"
#include "update/updatedlg.h"
#include "update/updatemodel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

using env::eventually;

namespace {

// Filled by env::runTests when the namespace is not available; only UpdateDlgTest tests skip on
// it, and the UpdateModelTable test runs either way.
std::string g_skip;

// Display text of a row's NOTICE cell, the value the tests follow through each run.
QString notice(const UpdateModel& model, int row) {
    return model.data(model.index(row, UpdateModel::NoticeColumn)).toString();
}

// Every NOTICE each row showed, in order, and the most updaters seen running at once.
struct Watch {
    // Each change must cover a whole row, column 0 through the last, and is filed under its top
    // row; the running count is taken over every updater at the moment of that change.
    explicit Watch(UpdateModel& model) : model(model) {
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                             EXPECT_EQ(topLeft.column(), 0);
                             EXPECT_EQ(bottomRight.column(), UpdateModel::ColumnCount - 1);
                             history[topLeft.row()] << notice(this->model, topLeft.row());
                             int running = 0;
                             for (DeviceUpdater* u : this->model.updaters())
                                 running += u->isRunning();
                             mostRunning = std::max(mostRunning, running);
                         });
    }
    UpdateModel& model;
    // NOTICE texts keyed by row number, so rows must not move while a Watch is recording.
    std::map<int, QStringList> history;
    int mostRunning = 0;
};

// Polls every 20 ms instead of every second.
void quickPolls(UpdateModel& model) {
    for (DeviceUpdater* u : model.updaters())
        u->setScheduler([](int, QObject* context, std::function<void()> fn) {
            QTimer::singleShot(20, context, std::move(fn));
        });
}

// Rows are looked up by device id because sorting may move them; the first row with that id wins,
// and -1 means none.
int rowOf(const UpdateModel& model, const QString& id) {
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.updaterAt(row)->deviceId() == id)
            return row;
    return -1;
}

// A device with only an id and an address; with 127.0.0.x addresses these rows fail at once as not
// on the local network.
DeviceInfo elsewhere(const QString& id, const QString& address) {
    DeviceInfo d;
    d.devId.setBoth(id);
    d.address.setBoth(address);
    return d;
}

class UpdateDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_skip.empty())
            GTEST_SKIP() << g_skip;
        // Every dialog test runs with a 5000 ms request timeout, set before any model or dialog
        // exists.
        setRequestTimeoutMsForTesting(5000);
    }
};

} // namespace

TEST(UpdateModelTable, ColumnsHeadersAndProgressCells) {
    DeviceInfo a = env::device(0);
    DeviceInfo b = env::device(9);
    b.devName.setBoth(QString());
    UpdateModel model({a, b});
    // A fixed clock, so the TIME cell written on a status change reads 2024-06-07 08:09:10.
    model.setClock([] { return QDateTime(QDate(2024, 6, 7), QTime(8, 9, 10)); });
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 7);
    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c)
        headers << model.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers,
              QStringList({"ROW_NUM", "DEV_ID", "DEV_NAME", "AV", "ADDRESS", "TIME", "NOTICE"}));
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    // ROW_NUM counts from one: model row 1 shows 2.
    EXPECT_EQ(model.data(model.index(1, UpdateModel::RowNumColumn)).toInt(), 2);
    EXPECT_EQ(model.data(model.index(0, UpdateModel::DevIdColumn)).toString(), "U0");
    EXPECT_EQ(model.data(model.index(1, UpdateModel::DevNameColumn)).toString(), "(empty)");
    EXPECT_EQ(model.data(model.index(0, UpdateModel::AvColumn)).toString(), "2.4.0607");
    // Empty cells read "(empty)": here TIME before any status arrived, and the name blanked above.
    EXPECT_EQ(model.data(model.index(0, UpdateModel::TimeColumn)).toString(), "(empty)");
    EXPECT_EQ(
        model.data(model.index(0, UpdateModel::NoticeColumn), Qt::ForegroundRole).value<QColor>(),
        QColor(Qt::black));
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    model.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(model.updaterAt(0)->deviceId(), "U0");

    // By address, byte for byte: 10.77.1.1 is not 10.77.1.10.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setStatusByIp(QString::fromStdString(netns::terminalAddress(0)), "完成更新");
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(notice(model, 0), "完成更新");
    EXPECT_EQ(notice(model, 1), "(empty)");
    EXPECT_EQ(model.data(model.index(0, UpdateModel::TimeColumn)).toString(),
              "2024-06-07 08:09:10");
    EXPECT_EQ(model.updaterAt(0)->device().notice.reported, "完成更新");

    // The file server may report from another thread; the row changes on the model's.
    std::thread([&] {
        model.setStatusByIp(QString::fromStdString(netns::terminalAddress(9)), "x");
    }).join();
    // Right after the thread joins, row 1 is unchanged: the update waits for the model's own
    // thread and is checked again while eventually polls for up to 5000 ms.
    EXPECT_EQ(notice(model, 1), "(empty)");
    EXPECT_TRUE(eventually([&] { return notice(model, 1) == "x"; }, 5000));

    // Status and success go to the row whose updater sent them, also when two
    // terminals report one device id.
    DeviceInfo twin = env::device(0);
    twin.address.setBoth("10.77.9.9");
    UpdateModel twins({env::device(0), twin});
    // Both rows carry id U0; a status emitted by the second updater changes only row 1, so the row
    // comes from the sender and not from the id.
    emit twins.updaterAt(1)->status("U0", "读取配置...");
    EXPECT_EQ(notice(twins, 1), "读取配置...");
    EXPECT_EQ(notice(twins, 0), "(empty)");
}

TEST_F(UpdateDlgTest, TheBundleChooserStartButtonAndBundleErrors) {
    env::Bundle bundle;
    const QString good = bundle.build();
    fixture::BundleDir emptyDir;
    // An index with no entries builds a valid but empty bundle; loading it first leaves the dialog
    // with nothing to start.
    emptyDir.index("\n");
    const QString empty = emptyDir.build(QStringLiteral("empty.tar"));
    const QString broken = emptyDir.path(QStringLiteral("broken.tar"));
    fixture::BundleDir::write(broken, QByteArray(700, 'x')); // not a multiple of 512
    ASSERT_TRUE(env::loadBundle(empty));

    UpdateDlg dialog({env::device(0)});
    EXPECT_EQ(dialog.windowTitle(), "Device Update");
    EXPECT_FALSE(dialog.startButton()->isEnabled());
    EXPECT_FALSE(dialog.forcedStartButton()->isVisibleTo(&dialog));
    // The address chooser offers "default ip" first, then the manager's address; loopback is not
    // offered.
    EXPECT_EQ(dialog.addressChooser()->itemText(0), "default ip");
    EXPECT_EQ(dialog.addressChooser()->findText(QString::fromLatin1(netns::managerAddress)), 1);
    EXPECT_EQ(dialog.addressChooser()->findText("127.0.0.1"), -1);

    QString chosen;
    QStringList folders, filters, captions;
    // Replaces the file dialog: it records each caption, folder and filter and returns chosen, and
    // an empty string acts as a cancelled dialog.
    dialog.setFileChooser(
        [&](QWidget*, const QString& caption, const QString& folder, const QString& filter) {
            captions << caption;
            folders << folder;
            filters << filter;
            return chosen;
        });
    // With no saved bundle path the chooser opens in "."; a successful load saves the path, and
    // later choosers open in its folder.
    tesmo::settings::setValue(tesmo::settings::bundlePath, QString());
    chosen = good;
    dialog.openBundleFile();
    EXPECT_EQ(captions.last(), "Open Bundle File");
    EXPECT_EQ(folders.last(), ".");
    EXPECT_EQ(filters.last(), "Tar Files(*.tar);;KUB Files(*.kub)");
    EXPECT_TRUE(dialog.startButton()->isEnabled());
    EXPECT_EQ(dialog.bundlePathLabel()->text(), "Current Bundle Path: " + good);
    EXPECT_EQ(dialog.bundleModel()->rowCount(), 3);
    EXPECT_EQ(tesmo::settings::value(tesmo::settings::bundlePath), good);

    // A refused suffix: the box, and nothing changes.
    chosen = bundle.dir.path(QStringLiteral("bundle.zip"));
    {
        BoxAnswerer boxes({QMessageBox::Ok});
        dialog.openBundleFile();
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].title, "Error");
        EXPECT_EQ(boxes.seen()[0].text, "不支持文件名后缀: zip");
    }
    EXPECT_EQ(folders.last(), QFileInfo(good).path()); // beside the saved bundle
    EXPECT_EQ(dialog.bundlePathLabel()->text(), "Current Bundle Path: " + good);
    EXPECT_EQ(dialog.bundleModel()->rowCount(), 3);
    EXPECT_TRUE(dialog.startButton()->isEnabled());

    // A damaged file: the box; the display stays, but the failed load emptied the
    // bundle, so there is nothing to start.
    chosen = broken;
    {
        BoxAnswerer boxes({QMessageBox::Ok});
        dialog.openBundleFile();
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].text, "文件不存在或损坏");
    }
    EXPECT_EQ(dialog.bundlePathLabel()->text(), "Current Bundle Path: " + good);
    EXPECT_EQ(dialog.bundleModel()->rowCount(), 3);
    EXPECT_FALSE(dialog.startButton()->isEnabled());
    // The failed load does not overwrite the saved path.
    EXPECT_EQ(tesmo::settings::value(tesmo::settings::bundlePath), good);

    // Cancelling the chooser changes nothing.
    chosen.clear();
    dialog.openBundleFile();
    // Still disabled: the bundle stays empty from the failed load.
    EXPECT_FALSE(dialog.startButton()->isEnabled());
}

TEST_F(UpdateDlgTest, TerminalsThatFailAtOnceStillEndTheRunAndFreeTheButtons) {
    env::Bundle bundle;
    ASSERT_TRUE(env::loadBundle(bundle.build()));
    // Both terminals sit on loopback addresses and fail at once; the run must still emit completed
    // once and enable Start again.
    UpdateDlg dialog({elsewhere("X1", "127.0.0.7"), elsewhere("X2", "127.0.0.8")});
    QSignalSpy completed(dialog.model(), &UpdateModel::completed);
    dialog.startButton()->click();
    ASSERT_TRUE(eventually([&] { return completed.size() == 1; }, 10000));
    EXPECT_EQ(notice(*dialog.model(), 0), "终端与本机不在一个局域网，不能升级");
    EXPECT_EQ(notice(*dialog.model(), 1), "终端与本机不在一个局域网，不能升级");
    EXPECT_TRUE(dialog.startButton()->isEnabled());

    // An address that is no IPv4 address starts nothing.
    dialog.addressChooser()->setEditText("10.1.2");
    BoxAnswerer boxes({QMessageBox::Ok});
    dialog.startButton()->click();
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].text, "不是有效的IPv4地址: 10.1.2");
    EXPECT_TRUE(dialog.startButton()->isEnabled());
    EXPECT_EQ(completed.size(), 1);
}

TEST_F(UpdateDlgTest, TheMainWindowUpdatesThreeTerminalsOneAfterAnother) {
    // A plain package and a container; the container's line comes last.
    fixture::BundleDir dir;
    // A 100000-byte payload behind a 3000-byte runner; the index gives the plain member id 1 and
    // the container id 3.
    const QByteArray payload = fixture::pattern(100000, 4);
    dir.member(QStringLiteral("app-main.bin"), fixture::pattern(200000, 1));
    dir.container(QStringLiteral("kub-container-firmware"), fixture::pattern(3000, 3), payload);
    dir.index("1,armv7,speaker,app-main,1.2.0,app-main.bin,Main application\n"
              "3,armv7,speaker,firmware,2.4.5,kub-container-firmware,Firmware\n");
    ASSERT_TRUE(env::loadBundle(dir.build()));
    env::Sim sim;
    // Terminal 11 is told to fetch the payload whole; 10 fetches it in ranges, as the checks near
    // the end show.
    ASSERT_TRUE(
        sim.start(env::terminal(10, {"app-main 1.1.0"}) +
                  env::terminal(11, {"app-main 1.1.0", "firmware 2.4.4"}, {"@fetch = whole"}) +
                  env::terminal(12, {"app-main 1.0.0", "firmware 2.0"})));

    MainWindow window;
    // X1 on loopback plus the three terminals make the four rows the dialog checks.
    window.model()->addOrUpdate(elsewhere("X1", "127.0.0.7"));
    for (int n : {10, 11, 12})
        window.model()->addOrUpdate(env::device(n));
    window.tableView()->selectAll();
    ASSERT_TRUE(window.action(MainWindow::UpdateDeviceAction)->isEnabled());

    bool ran = false;
    // The window passes its dialog to this runner; ran shows it happened before trigger returned,
    // and a failing ASSERT here leaves only the lambda.
    window.setDialogRunner([&](QDialog& d) {
        ran = true;
        auto* dialog = qobject_cast<UpdateDlg*>(&d);
        ASSERT_NE(dialog, nullptr);
        // currentUpdateDialog points at the open dialog and is null again once the action is done.
        EXPECT_EQ(currentUpdateDialog.data(), dialog);
        dialog->show();
        UpdateModel& model = *dialog->model();
        ASSERT_EQ(model.rowCount(), 4);
        // Quick polls and the Watch are set up before Start, so no change is missed and the run
        // fits the 120000 ms wait.
        quickPolls(model);
        Watch watch(model);
        QSignalSpy completed(&model, &UpdateModel::completed);

        ASSERT_TRUE(dialog->startButton()->isEnabled());
        dialog->startButton()->click();
        EXPECT_FALSE(dialog->startButton()->isEnabled());
        ASSERT_TRUE(eventually([&] { return completed.size() == 1; }, 120000));
        // At every recorded change no more than one updater was running, so the terminals were
        // updated one at a time.
        EXPECT_EQ(watch.mostRunning, 1);
        EXPECT_TRUE(dialog->startButton()->isEnabled());
        EXPECT_TRUE(dialog->forcedStartButton()->isEnabled());
        EXPECT_EQ(notice(model, rowOf(model, "X1")), "终端与本机不在一个局域网，不能升级");
        for (int n : {10, 11, 12}) {
            const int row = rowOf(model, QStringLiteral("U%1").arg(n));
            EXPECT_EQ(notice(model, row), "设备重启中") << n;
            const QStringList& seen = watch.history[row];
            // Fetching the container's payload from the file server shows on the row.
            EXPECT_TRUE(seen.contains("完成更新")) << n << ": " << seen.join(" | ").toStdString();
            EXPECT_TRUE(seen.contains("等待终端重启")) << n;
            EXPECT_EQ(model.updaterAt(row)->phase(), 9);
        }

        // Each terminal ends at the new versions with its own update source back.
        for (int n : {10, 11, 12}) {
            // The last rebooted line of each terminal must show the bundle's versions, and its
            // update source is restored exactly once.
            ASSERT_TRUE(sim.waitFor(env::updateLine(n) + "rebooted:")) << n;
            EXPECT_EQ(sim.linesStarting(env::updateLine(n) + "rebooted:").back(),
                      env::updateLine(n) + "rebooted: app-main 1.2.0, firmware 2.4.5");
            EXPECT_EQ(sim.linesStarting(env::restoredLine(n)).size(), 1u) << n;
        }
        // The payload came whole or in ranges, as each terminal fetches it.
        const std::string url = "http://10.77.0.1:18835/kub-container-firmware-data ";
        EXPECT_EQ(sim.linesStarting(env::updateLine(11) + "fetched " + url).front(),
                  env::updateLine(11) + "fetched " + url + "100000 bytes in 1 requests");
        EXPECT_EQ(sim.linesStarting(env::updateLine(10) + "fetched " + url).front(),
                  env::updateLine(10) + "fetched " + url + "100000 bytes in 3 requests");
        // One after another: a terminal is pointed at us only after the last one rebooted.
        std::vector<std::string> order;
        for (const std::string& l : sim.lines()) {
            const size_t space = l.find(' ', 7);
            const std::string address = l.substr(7, space - 7), what = l.substr(space + 1);
            if (what == "set_kub_config server_ip=10.77.0.1 server_port=9208")
                order.push_back(address + " start");
            else if (what == "reboot")
                order.push_back(address + " end");
        }
        EXPECT_EQ(order, (std::vector<std::string>{"10.77.1.11 start", "10.77.1.11 end",
                                                   "10.77.1.12 start", "10.77.1.12 end",
                                                   "10.77.1.13 start", "10.77.1.13 end"}));

        // A normal start reruns only the terminal that failed; finished ones stay.
        dialog->startButton()->click();
        // Only X1 reruns, and it fails at once, so 10000 ms is enough.
        ASSERT_TRUE(eventually([&] { return completed.size() == 2; }, 10000));
        EXPECT_TRUE(dialog->startButton()->isEnabled());
        for (int n : {10, 11, 12})
            EXPECT_EQ(notice(model, rowOf(model, QStringLiteral("U%1").arg(n))), "设备重启中");

        // "Forced Start Update" shows from the 11th click on the table and reruns all.
        const QRect cell = dialog->deviceView()->visualRect(model.index(1, 1));
        // The visibility check runs before each click, so all 11 checks see the button hidden; it
        // shows after the 11th click, checked below.
        for (int i = 1; i <= 11; ++i) {
            EXPECT_EQ(dialog->forcedStartButton()->isVisible(), i > 11) << i;
            QTest::mouseClick(dialog->deviceView()->viewport(), Qt::LeftButton, {}, cell.center());
        }
        EXPECT_TRUE(dialog->forcedStartButton()->isVisible());
        // A forced run goes over all three again; since they are already current, each reports
        // that no update is needed and has its update source restored again.
        dialog->forcedStartButton()->click();
        EXPECT_FALSE(dialog->forcedStartButton()->isEnabled());
        ASSERT_TRUE(eventually([&] { return completed.size() == 3; }, 120000));
        EXPECT_TRUE(dialog->forcedStartButton()->isEnabled());
        for (int n : {10, 11, 12}) {
            const int row = rowOf(model, QStringLiteral("U%1").arg(n));
            EXPECT_EQ(notice(model, row), "已是最新版本，无需更新！") << n;
            ASSERT_TRUE(sim.waitFor(env::restoredLine(n))) << n;
        }
        dialog->closeWindow();
        EXPECT_FALSE(dialog->isVisible());
    });
    window.action(MainWindow::UpdateDeviceAction)->trigger();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(currentUpdateDialog.isNull());
}

int main(int argc, char** argv) {
    // env::runTests sets up the run and writes the skip reason into g_skip.
    return env::runTests(argc, argv, &g_skip);
}

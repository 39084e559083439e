// "Batch setting" from the main window against simulated terminals in a private network
// namespace: the terminals apply the settings and consecutive addresses, and the next scan
// shows them; past .253 no address is given twice.
#include "devicelink/devicediscovery.h"
#include "devicetable/devicebatchsetdlg.h"
#include "devicetable/devicesetmodel.h"
#include "devicetable/devicesmodel.h"
#include "devicetable/selectionmodel.h"
#include "netns.h"
#include "shell/mainwindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

// The simulator builds five terminals starting at 10.77.1.1. The scan helper waits for exactly
// this count.
const char kFleet[] = "[generate]\n"
                      "@count = 5\n"
                      "@first = 10.77.1.1\n";

// The namespace and the simulator are set up once for the suite. Each test builds its own
// MainWindow.
class BatchInNamespace : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // If the namespace cannot be entered, why_ holds the reason, sim_ stays null and every
        // test is skipped. startSimulator can also set why_.
        if (!netns::enter(&why_))
            return;
        sim_ = new netns::Child;
        netns::startSimulator(*sim_, TERMINAL_SIM_PATH, kFleet,
                              {"--listen", netns::broadcastAddress}, &why_);
    }
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
    }
    void SetUp() override {
        if (!sim_ || !why_.empty())
            GTEST_SKIP() << why_;
        // The discovery coalesce interval is set to 0 before each test runs.
        window_.discovery()->setCoalesceInterval(0);
    }

    // Processes Qt events in slices of up to 20 ms for at most 10 seconds. It checks done() once
    // more at the end, so a condition met on the last pass still counts.
    static bool waitFor(const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return done();
    }
    DevicesModel* model() { return window_.model(); }
    const DeviceInfo* device(const char* id) { return model()->find(QLatin1String(id)); }
    void scan() {
        window_.sendScan();
        // As a gtest rule, a failed ASSERT here returns only from this helper. The test goes on
        // unless it checks for the failure.
        ASSERT_TRUE(waitFor([&] { return model()->rowCount() == 5; }));
    }
    // Rows are selected in the order of ids, matched by reported device id. Each id selects its
    // whole row through column 1.
    void select(std::initializer_list<const char*> ids) {
        QItemSelectionModel* sel = window_.tableView()->selectionModel();
        sel->clearSelection();
        for (const char* id : ids)
            for (int r = 0; r < model()->rowCount(); ++r)
                if (model()->deviceAt(r)->devId.reported == QLatin1String(id))
                    sel->select(model()->index(r, 1),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Runs "Batch setting" on the selection with these ticked settings; `inDialog` sees the
    // open dialog after "Start Set" and the terminals' replies.
    void batch(const QList<QPair<int, QString>>& settings, const std::function<bool()>& replied,
               const std::function<void(DeviceBatchSetDlg&)>& inDialog = {}) {
        // The runner stands in for showing the dialog. For each setting it fills in the value,
        // then ticks its update box, so only those rows are applied.
        window_.setDialogRunner([&](QDialog& dialog) {
            auto* d = qobject_cast<DeviceBatchSetDlg*>(&dialog);
            ASSERT_NE(d, nullptr);
            DeviceSetModel* m = d->setModel();
            for (const auto& s : settings) {
                m->setData(m->index(s.first, DeviceSetModel::ValueColumn), s.second);
                m->setData(m->index(s.first, DeviceSetModel::UpdateColumn), Qt::Checked,
                           Qt::CheckStateRole);
            }
            // The order matters: start, wait until the terminals have replied, let the test
            // inspect the dialog, then close it.
            d->startButton()->click();
            EXPECT_TRUE(waitFor(replied));
            if (inDialog)
                inDialog(*d);
            d->closeWindow();
        });
        ASSERT_TRUE(window_.action(MainWindow::BatchSettingAction)->isEnabled());
        window_.action(MainWindow::BatchSettingAction)->trigger();
    }

    // These are static inline so the reason and the simulator process are shared by every test in
    // the suite.
    static inline std::string why_;
    static inline netns::Child* sim_ = nullptr;
    MainWindow window_;
};

} // namespace

TEST_F(BatchInNamespace, TheTerminalsApplyTheBatchAndTheNextScanShowsIt) {
    scan();
    select({"SIM00003", "SIM00001", "SIM00002"});
    const char* order[] = {"SIM00003", "SIM00001", "SIM00002"};
    batch({{DeviceSetModel::AiVolumeRow, "60"},
           {DeviceSetModel::OutputDbRow, "-45"},
           {DeviceSetModel::ProtoRow, "static"},
           {DeviceSetModel::AddressRow, "10.77.5.10"},
           {DeviceSetModel::NetmaskRow, "255.255.0.0"}},
          [&] {
              for (const char* id : order) {
                  const DeviceInfo* d = device(id);
                  // The wait ends only when each selected terminal reports the new volume, an
                  // output bound of -30 and an address that is no longer marked as modified.
                  if (d->aiVolume.reported != "60" || d->outputDbUpperBound.reported != "-30" ||
                      d->address.isModified())
                      return false;
              }
              return true;
          });
    // The next scan finds what the terminals now hold.
    scan();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(order[i]);
        const DeviceInfo* d = device(order[i]);
        EXPECT_EQ(d->address.reported, QStringLiteral("10.77.5.%1").arg(10 + i));
        EXPECT_EQ(d->aiVolume.reported, "60");
        EXPECT_EQ(d->outputDbUpperBound.reported, "-30");
        EXPECT_EQ(d->netmask.reported, "255.255.0.0");
    }
    // The two unselected terminals keep the volume of 5 and their 10.77.1.x addresses.
    for (const char* id : {"SIM00004", "SIM00005"}) {
        EXPECT_EQ(device(id)->aiVolume.reported, "5") << id;
        EXPECT_TRUE(device(id)->address.reported.startsWith("10.77.1.")) << id;
    }
}

// Two terminals from .253: the first gets it, the second keeps its address, gets the other
// settings, and its NOTICE in the dialog says why.
TEST_F(BatchInNamespace, PastTheLastAddressNoAddressIsGivenTwice) {
    scan();
    // SIM00005's address is saved to show that it is unchanged after the batch.
    const QString before = device("SIM00005")->address.reported;
    select({"SIM00004", "SIM00005"});
    batch(
        {{DeviceSetModel::AoVolumeRow, "33"}, {DeviceSetModel::AddressRow, "10.77.6.253"}},
        [&] {
            return device("SIM00004")->aoVolume.reported == "33" &&
                   device("SIM00005")->aoVolume.reported == "33" &&
                   device("SIM00004")->address.reported == "10.77.6.253";
        },
        [](DeviceBatchSetDlg& dialog) {
            // Rows 0 and 1 of the dialog's table follow the selection order, so row 1 is SIM00005,
            // the terminal left without an address.
            const DeviceSelectionModel& table = *dialog.selectionModel();
            EXPECT_FALSE(table.deviceAt(0)->notice.reported.contains(
                DeviceBatchSetDlg::noAddressLeftText()));
            EXPECT_TRUE(
                table.deviceAt(1)->notice.reported.endsWith(DeviceBatchSetDlg::noAddressLeftText()))
                << table.deviceAt(1)->notice.reported.toStdString();
        });
    scan();
    EXPECT_EQ(device("SIM00004")->address.reported, "10.77.6.253");
    EXPECT_EQ(device("SIM00005")->address.reported, before);
    EXPECT_EQ(device("SIM00005")->aoVolume.reported, "33");
}

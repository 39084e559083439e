// The main window's dialog launchers ("Play local music", "tts play", "Batch setting",
// "Device Export", "Device Import"): what they open, on which rows, and that a dialog's
// table is its own. The playback dialog talks to the real library,
// so the program runs in a private network namespace where nothing answers.
#include "../shell/test_support.h"
#include "netns.h"

#include "devicetable/devicebatchsetdlg.h"
#include "devicetable/devicesetmodel.h"
#include "devicetable/devicesmodel.h"
#include "devicetable/selectionmodel.h"
#include "services/devicettsplaydlg.h"
#include "services/exportinfodlg.h"
#include "services/importinfodlg.h"
#include "services/playlocalmusicdlg.h"
#include "shell/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

bool gPrivateNetwork = false;

DeviceInfo row(int n) {
    DeviceInfo d;
    d.devId.setBoth(QStringLiteral("W%1").arg(n));
    d.address.setBoth(QString::fromStdString(netns::loopbackAddress(n, true, 2)));
    d.proto.setBoth(QStringLiteral("dhcp"));
    d.f.setBoth(QStringLiteral("aoip.x"));
    d.notice.setBoth(QStringLiteral("main"));
    return d;
}

QStringList ids(const DeviceSelectionModel& model) {
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.deviceAt(r)->devId.reported;
    return out;
}

class WindowDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gPrivateNetwork)
            GTEST_SKIP() << "needs root and a private network namespace";
        window = std::make_unique<MainWindow>();
        for (int n = 0; n < 3; ++n)
            window->model()->addOrUpdate(row(n));
        window->setDialogRunner([this](QDialog& dialog) {
            ++opened;
            if (onOpen)
                onOpen(dialog);
        });
    }
    // Selects model rows, in this order.
    void select(std::initializer_list<int> rows) {
        QItemSelectionModel* s = window->tableView()->selectionModel();
        s->clearSelection();
        for (int r : rows)
            s->select(window->model()->index(r, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    std::unique_ptr<MainWindow> window;
    int opened = 0;
    std::function<void(QDialog&)> onOpen;
};

} // namespace

TEST_F(WindowDialogs, NothingSelectedOpensNothing) {
    EXPECT_FALSE(window->action(MainWindow::PlayLocalMusicAction)->isEnabled());
    EXPECT_FALSE(window->action(MainWindow::TtsPlayAction)->isEnabled());
    EXPECT_FALSE(window->action(MainWindow::BatchSettingAction)->isEnabled());
    EXPECT_FALSE(window->action(MainWindow::DeviceExportAction)->isEnabled());
    // Always enabled, and without a selection it opens nothing.
    EXPECT_TRUE(window->action(MainWindow::DeviceImportAction)->isEnabled());
    window->PlayLocalMusic();
    window->ttsPlay();
    window->batchDeviceSet();
    window->ExportDeviceConfig();
    window->action(MainWindow::DeviceImportAction)->trigger();
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(window->messageLabel()->text(), "Select the terminals in the table first");
}

// The batch dialog's maps reach the main table's rows (and their requests go out), the
// window's status reaches the dialog's table, and the main table's NOTICE stays its own.
TEST_F(WindowDialogs, BatchSettingChangesTheChosenRowsThroughTheWindow) {
    select({2, 0});
    QStringList shown;
    onOpen = [&](QDialog& dialog) {
        auto* batch = qobject_cast<DeviceBatchSetDlg*>(&dialog);
        ASSERT_NE(batch, nullptr);
        EXPECT_EQ(dialog.parent(), window.get());
        shown = ids(*batch->selectionModel());
        DeviceSetModel* settingsModel = batch->setModel();
        settingsModel->setData(settingsModel->index(DeviceSetModel::AiVolumeRow, 1), "60");
        settingsModel->setData(settingsModel->index(DeviceSetModel::AiVolumeRow, 2), Qt::Checked,
                               Qt::CheckStateRole);
        batch->startSet();
        // The volume request's status, forwarded by the window.
        for (int r = 0; r < 2; ++r)
            EXPECT_EQ(batch->selectionModel()->deviceAt(r)->notice.reported,
                      "Volume config request is sent")
                << r;
    };
    ASSERT_TRUE(window->action(MainWindow::BatchSettingAction)->isEnabled());
    window->action(MainWindow::BatchSettingAction)->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(shown, (QStringList{"W2", "W0"}));
    for (const char* id : {"W0", "W2"}) {
        const DeviceInfo* d = window->model()->find(id);
        EXPECT_EQ(d->aiVolume.current, "60") << id;
        EXPECT_EQ(d->aiVolume.reported, "") << id;
    }
    EXPECT_EQ(window->model()->find("W1")->aiVolume.current, "");
}

TEST_F(WindowDialogs, DeviceExportOpensForTheOneSelectedRow) {
    select({1, 2});
    EXPECT_FALSE(window->action(MainWindow::DeviceExportAction)->isEnabled());
    window->ExportDeviceConfig();
    EXPECT_EQ(opened, 0);

    select({1});
    QStringList shown;
    onOpen = [&](QDialog& dialog) {
        auto* exporter = qobject_cast<ExportInfoDlg*>(&dialog);
        ASSERT_NE(exporter, nullptr);
        shown = ids(*exporter->selectionModel());
        exporter->selectionModel()->updateDeviceColumnValue("W1", "NOTICE", "in the dialog");
    };
    ASSERT_TRUE(window->action(MainWindow::DeviceExportAction)->isEnabled());
    window->action(MainWindow::DeviceExportAction)->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(shown, QStringList{"W1"});
    EXPECT_EQ(window->model()->find("W1")->notice.reported, "main");
}

TEST_F(WindowDialogs, DeviceImportOpensOnCopiesOfTheSelectedRows) {
    select({0, 2, 1});
    QStringList shown;
    onOpen = [&](QDialog& dialog) {
        auto* importer = qobject_cast<ImportInfoDlg*>(&dialog);
        ASSERT_NE(importer, nullptr);
        shown = ids(*importer->selectionModel());
        EXPECT_FALSE(importer->startButton()->isEnabled());
    };
    window->action(MainWindow::DeviceImportAction)->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(shown, (QStringList{"W0", "W2", "W1"}));
}

TEST_F(WindowDialogs, PlayLocalMusicOpensThePlaybackDialogOnTheSelectedRows) {
    select({2, 0});
    QStringList shown;
    onOpen = [&](QDialog& dialog) {
        auto* playback = qobject_cast<PlayLocalMusicDlg*>(&dialog);
        ASSERT_NE(playback, nullptr);
        EXPECT_EQ(dialog.parent(), window.get());
        shown = ids(*playback->selectionModel());
        EXPECT_NE(playback->playback().context(), nullptr);
    };
    ASSERT_TRUE(window->action(MainWindow::PlayLocalMusicAction)->isEnabled());
    window->action(MainWindow::PlayLocalMusicAction)->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(shown, (QStringList{"W2", "W0"}));
}

TEST_F(WindowDialogs, TtsDialogWorksOnCopiesAndHearsForwardedReplies) {
    select({1});
    onOpen = [&](QDialog& dialog) {
        auto* tts = qobject_cast<DeviceTtsPlayDlg*>(&dialog);
        ASSERT_NE(tts, nullptr);
        DeviceSelectionModel* table = tts->selectionModel();
        EXPECT_EQ(ids(*table), QStringList{"W1"});
        // The dialog writes its NOTICE; the main table keeps its own.
        table->updateDeviceColumnValue("W1", "NOTICE", "written in the dialog");
        EXPECT_EQ(table->deviceAt(0)->notice.reported, "written in the dialog");
        // A terminal reply the window reports reaches the open dialog.
        emit window->updateDeviceColumnValue("W1", "AO_VOLUME", "44");
        EXPECT_EQ(table->deviceAt(0)->aoVolume.reported, "44");
    };
    window->action(MainWindow::TtsPlayAction)->trigger();
    EXPECT_EQ(opened, 1);
    const DeviceInfo* mainRow = window->model()->find("W1");
    ASSERT_NE(mainRow, nullptr);
    EXPECT_EQ(mainRow->notice.reported, "main");
    EXPECT_EQ(mainRow->notice.current, "main");
    EXPECT_EQ(mainRow->aoVolume.reported, "");
    // Once the dialog is gone the window's replies go nowhere.
    emit window->updateDeviceColumnValue("W1", "AO_VOLUME", "45");
}

int main(int argc, char** argv) {
    tesmo::test::isolateEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    gPrivateNetwork = ::geteuid() == 0 && netns::enterLoopbackOnly();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

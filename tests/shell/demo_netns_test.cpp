// What scripts/run.sh shows a new user: inside a private network namespace built by
// scripts/demo-network.sh, the demo site (scripts/demo-site.fleet with the options of
// scripts/demo-fleet.args) answers the window's own "Search" on every type tab with the
// terminals of that type, hears "Play local music" and "tts play", takes "Batch setting",
// hands out and takes configuration through "Device Export" and "Device Import" (with the
// site's slow and misaddressed terminals failing as the guide says), and is listed by
// "Export". Skips where no namespace can be made; nothing here can reach a real network.
#include "audio_fixtures.h"
#include "boxanswerer.h"
#include "demo_site.h"
#include "devicelink/devicediscovery.h"
#include "devicetable/devicebatchsetdlg.h"
#include "devicetable/devicesetmodel.h"
#include "devicetable/devicesmodel.h"
#include "devicetable/selectionmodel.h"
#include "netns.h"
#include "services/devicettsplaydlg.h"
#include "services/exportinfodlg.h"
#include "services/importinfodlg.h"
#include "services/playlocalmusicdlg.h"
#include "shell/mainwindow.h"
#include "test_support.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

#include <sched.h>

namespace {

using tesmo::test::waitFor;

std::string g_skip;

} // namespace

// The tabs in the window's order and the feature each one lists ("" for 未授权: none).
const char* const kTabFeatures[] = {"any",    "aoip.p", "aoip.c",   "aoip.c/kb", "aoip.e",
                                    "aoip.t", "aoip.s", "aoip.svr", "aoip.f",    "aoip.x",
                                    "poc.s",  "poc.i",  ""};

class DemoSite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!g_skip.empty())
            return;
        site_ = demo_site::terminals(&why_);
        if (site_.empty())
            return;
        sim_ = new netns::Child;
        if (sim_->start(demo_site::simulatorArgv(TERMINAL_SIM_PATH), &why_))
            sim_->waitForLine("terminal-sim ready", 10000, &ready_);
    }
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
    }
    void SetUp() override {
        if (!g_skip.empty())
            GTEST_SKIP() << g_skip;
        ASSERT_FALSE(site_.empty()) << why_;
        ASSERT_EQ(ready_, "terminal-sim ready " + std::to_string(site_.size()) + " terminals")
            << why_;
    }

    // DEV_IDs of the site's terminals listed under tab `tab`: the comma-separated parts of
    // F, not trimmed, hold the tab's feature exactly; 未授权 lists those without any.
    static std::set<QString> expectedOn(int tab) {
        std::set<QString> ids;
        const std::string feature = kTabFeatures[tab];
        for (const sim::Terminal& t : site_) {
            const std::string f = demo_site::key(t, "F");
            bool listed = feature == "any" || (feature.empty() && f.empty());
            size_t from = 0;
            while (!feature.empty() && !listed && from <= f.size()) {
                const size_t comma = std::min(f.find(',', from), f.size());
                listed = f.compare(from, comma - from, feature) == 0;
                from = comma + 1;
            }
            if (listed)
                ids.insert(QString::fromStdString(demo_site::key(t, "DEV_ID")));
        }
        return ids;
    }
    static std::set<QString> listed(MainWindow& window) {
        std::set<QString> ids;
        for (int r = 0; r < window.model()->rowCount(); ++r)
            ids.insert(window.model()->deviceAt(r)->devId.reported);
        return ids;
    }
    // The site's terminal with this DEV_ID.
    static const sim::Terminal& terminal(const QString& id) {
        for (const sim::Terminal& t : site_)
            if (demo_site::key(t, "DEV_ID") == id.toStdString())
                return t;
        throw std::runtime_error("no terminal " + id.toStdString());
    }

    static inline sim::Fleet site_;
    static inline std::string why_;
    static inline std::string ready_;
    static inline netns::Child* sim_ = nullptr;
};

TEST_F(DemoSite, EveryTabListsTheTerminalsOfItsType) {
    MainWindow window;
    window.discovery()->setCoalesceInterval(0);
    ASSERT_EQ(window.typeTabBar()->count(), 13);
    for (int tab = 0; tab < 13; ++tab) {
        SCOPED_TRACE(tab);
        const std::set<QString> expected = expectedOn(tab);
        // The site has terminals of every type.
        EXPECT_FALSE(expected.empty()) << kTabFeatures[tab];
        if (tab == 0)
            window.action(MainWindow::SearchAction)->trigger();
        else
            window.typeTabBar()->setCurrentIndex(tab); // a new tab scans for its type
        EXPECT_TRUE(waitFor([&] { return listed(window) == expected; }))
            << listed(window).size() << " of " << expected.size() << " listed";
        EXPECT_EQ(window.countLabel()->text(), QString("%1 devices").arg(expected.size()));
    }
    EXPECT_EQ(expectedOn(0).size(), site_.size());
}

TEST_F(DemoSite, EveryWorkflowOfTheGuide) {
    netns::Child& sim = *sim_;
    MainWindow window;
    window.discovery()->setCoalesceInterval(0);
    window.action(MainWindow::SearchAction)->trigger();
    const int all = int(site_.size());
    EXPECT_TRUE(waitFor([&] { return window.model()->rowCount() == all; }))
        << window.model()->rowCount() << " rows";

    // Every terminal found hears a local file (the simulator logs each stream), but for the
    // one whose reported address is on another subnet; the one with a password of its own
    // refuses the login.
    std::set<std::string> reachable;
    std::string refusing;
    for (const sim::Terminal& t : site_) {
        if (demo_site::key(t, "ADDRESS") == t.bind)
            reachable.insert(t.bind);
        if (!demo_site::setting(t, "@pelzo-password", "").empty())
            refusing = t.bind;
    }
    ASSERT_FALSE(refusing.empty());
    bool loginRefused = false;
    audio_fixtures::TempDir dir;
    const std::string tone = dir.file("tone.wav");
    ASSERT_TRUE(audio_fixtures::ffmpeg("-f lavfi -i sine=frequency=440:duration=1 " + tone));
    window.tableView()->selectAll();
    std::set<std::string> hearing;
    window.setDialogRunner([&](QDialog& dialog) {
        auto* playback = qobject_cast<PlayLocalMusicDlg*>(&dialog);
        ASSERT_NE(playback, nullptr);
        playback->setFileChooser([&](QWidget*, const QString&, const QString&, const QString&) {
            return QString::fromStdString(tone);
        });
        playback->openJsonFile();
        playback->startPlay();
        std::string line;
        while ((hearing.size() < reachable.size() || !loginRefused) &&
               sim.waitForLine("pelzo ", 10000, &line)) {
            if (line.find(" hearing audio from ") != std::string::npos)
                hearing.insert(line.substr(6, line.find(' ', 6) - 6));
            loginRefused |= line.rfind("pelzo " + refusing + " refused a login", 0) == 0;
        }
        playback->stopPlay();
        playback->closeWindow();
    });
    window.action(MainWindow::PlayLocalMusicAction)->trigger();
    EXPECT_EQ(hearing, reachable);
    EXPECT_TRUE(loginRefused);

    // "tts play": the TTS announcers (feature aoip.x) read the text; the others have no
    // permission.
    const size_t speakers = expectedOn(9).size();
    std::set<std::string> heard;
    window.setDialogRunner([&](QDialog& dialog) {
        auto* tts = qobject_cast<DeviceTtsPlayDlg*>(&dialog);
        ASSERT_NE(tts, nullptr);
        tts->startPlay();
        int refused = 0;
        for (int r = 0; r < tts->selectionModel()->rowCount(); ++r)
            refused += tts->selectionModel()->deviceAt(r)->notice.reported == "no permission";
        EXPECT_EQ(refused, all - int(speakers));
    });
    window.action(MainWindow::TtsPlayAction)->trigger();
    std::string line;
    while (heard.size() < speakers && sim.waitForLine("speech ", 10000, &line))
        if (line.find(" heard text=\"请输入需要播报的内容\"") != std::string::npos)
            heard.insert(line.substr(7, line.find(' ', 7) - 7));
    EXPECT_EQ(heard.size(), speakers);

    // "Batch setting" on every terminal: each applies the volume and confirms it.
    window.setDialogRunner([&](QDialog& dialog) {
        auto* batch = qobject_cast<DeviceBatchSetDlg*>(&dialog);
        ASSERT_NE(batch, nullptr);
        DeviceSetModel* m = batch->setModel();
        m->setData(m->index(DeviceSetModel::AiVolumeRow, DeviceSetModel::ValueColumn), "42");
        m->setData(m->index(DeviceSetModel::AiVolumeRow, DeviceSetModel::UpdateColumn), Qt::Checked,
                   Qt::CheckStateRole);
        batch->startSet();
    });
    window.action(MainWindow::BatchSettingAction)->trigger();
    EXPECT_TRUE(waitFor([&] {
        for (int r = 0; r < window.model()->rowCount(); ++r)
            if (window.model()->deviceAt(r)->aiVolume.reported != "42")
                return false;
        return true;
    }));

    // "Device Export" of one terminal, then "Device Import" of that file into all of them.
    const QString exported = QString::fromStdString(dir.file("config.json"));
    window.tableView()->selectionModel()->select(window.model()->index(0, 1),
                                                 QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    window.setDialogRunner([&](QDialog& dialog) {
        auto* exporter = qobject_cast<ExportInfoDlg*>(&dialog);
        ASSERT_NE(exporter, nullptr);
        exporter->setFileChooser(
            [&](QWidget*, const QString&, const QString&, const QString&) { return exported; });
        exporter->startExport();
    });
    window.action(MainWindow::DeviceExportAction)->trigger();
    EXPECT_TRUE(QFile::exists(exported));
    window.tableView()->selectAll();
    std::vector<std::pair<QString, std::string>> notices;
    window.setDialogRunner([&](QDialog& dialog) {
        auto* importer = qobject_cast<ImportInfoDlg*>(&dialog);
        ASSERT_NE(importer, nullptr);
        importer->setFileChooser(
            [&](QWidget*, const QString&, const QString&, const QString&) { return exported; });
        importer->openJsonFile();
        BoxAnswerer boxes({QMessageBox::Ok});
        importer->startButton()->click();
        EXPECT_EQ(boxes.seen().size(), 1u);
        for (int r = 0; r < importer->selectionModel()->rowCount(); ++r)
            notices.emplace_back(
                importer->selectionModel()->deviceAt(r)->devId.reported,
                importer->selectionModel()->deviceAt(r)->notice.reported.toStdString());
    });
    window.action(MainWindow::DeviceImportAction)->trigger();
    // The slow terminal and the misaddressed one time out (the blocking REST call's abort
    // text); the rest take the file.
    ASSERT_EQ(int(notices.size()), all);
    int imported = 0;
    for (const auto& [id, notice] : notices) {
        const bool prompt = demo_site::answersRestPromptly(terminal(id));
        imported += prompt;
        EXPECT_EQ(notice, prompt ? "import success" : "Operation canceled") << id.toStdString();
    }
    EXPECT_EQ(imported, all - 2);
    int heardImports = 0;
    while (heardImports < imported && sim.waitForLine("config ", 10000, &line))
        heardImports += line.find(" imported ") != std::string::npos;
    EXPECT_EQ(heardImports, imported);

    // "Export": the list of every terminal as CSV.
    const QString list = QString::fromStdString(dir.file("list.csv"));
    window.setSaveFileChooser(
        [&](QWidget*, const QString&, const QString&, const QString&) { return list; });
    window.action(MainWindow::ExportAction)->trigger();
    QFile csv(list);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll().count('\n'), all + 1);
}

int main(int argc, char** argv) {
    tesmo::test::isolateEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNET) != 0) {
        g_skip = "needs root and a private network namespace";
    } else {
        const QByteArray script = qgetenv("TESMO_SOURCE_DIR") + "/scripts/demo-network.sh";
        if (std::system(("bash " + script + " >&2").constData()) != 0)
            g_skip = "scripts/demo-network.sh failed";
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

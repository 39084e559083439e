// Configuration export and import against simulated terminals (terminal-sim's REST
// interface on port 8080) inside a private network namespace: what each dialog sends, what
// it saves, what NOTICE and the boxes say, and that an export imported elsewhere comes back
// with the same sections and items.
#include "../shell/test_support.h"
#include "boxanswerer.h"
#include "netns.h"

#include "devicetable/selectionmodel.h"
#include "rest/rest.h"
#include "services/configexchange.h"
#include "services/exportinfodlg.h"
#include "services/importinfodlg.h"
#include "shell/app_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace settings = tesmo::settings;

namespace {

std::string gSkip;
netns::Child* gSim = nullptr;

// Terminals of the simulated fleet.
const int kTerminals = 3; // 0, 1, 2: ordinary terminals
const int kRefusing = 3;  // refuses exports
// Its own export line is the marker that printedSinceLastCall waits for. If another test exported
// from this terminal, the marker would appear too early.
const int kSentinel = 4;  // asked to mark the end of what the others printed
const int kFrom = 5;      // exports, for a round trip into kTo
const int kTo = 6;
// main writes terminal sections only for 0 to kTo, so nothing binds this address and a connection
// to it is refused.
const int kNobody = 9; // an address where nothing listens

QString addressOf(int n) {
    return QString::fromStdString(netns::terminalAddress(n));
}

// Builds a row whose DEV_ID "X<n>" matches the DEV_ID that main gives terminal n. devId and
// address are set through setBoth, and every other member keeps its default.
DeviceInfo terminal(int n) {
    DeviceInfo d;
    d.devId.setBoth(QStringLiteral("X%1").arg(n));
    d.address.setBoth(addressOf(n));
    return d;
}

// Asks the sentinel terminal for nothing and returns every line the simulator printed before
// its answer's line: what the terminals did since the last call.
std::vector<std::string> printedSinceLastCall() {
    // Sends an export request to the sentinel over a raw socket without reading the answer. It
    // then reads the simulator's printed lines until one starts with the sentinel's export mark.
    // The simulator prints requests in the order it handles them, so each line before the mark
    // belongs to earlier calls. If the connect fails, nothing is sent, waitForLine gives up after
    // its 10000 timeout and the lines read so far are returned. Example: after groups 0 and 4 of
    // terminal 0 are exported, the result is the single line "config <address of 0> exported
    // daemon_config,daemon_app,gpio_info".
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(8080);
    inet_pton(AF_INET, netns::terminalAddress(kSentinel).c_str(), &a.sin_addr);
    const std::string req = "POST /v1/export_info HTTP/1.1\r\nConnection: close\r\n"
                            "Content-Length: 2\r\n\r\n{}";
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
        send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    const std::string mark = "config " + netns::terminalAddress(kSentinel) + " exported";
    std::vector<std::string> lines;
    std::string line;
    // The comparison tests a prefix only, so the mark matches whatever the simulator prints after
    // "exported". The mark line itself is left out of the result.
    while (gSim->waitForLine("", 10000, &line) && line.compare(0, mark.size(), mark) != 0)
        lines.push_back(line);
    close(fd);
    return lines;
}

// A missing or unreadable file reads as empty, which is why tests check isEmpty before they parse
// what was saved.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT here returns from this helper only. The calling test goes on and fails later on
// the file's content.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Returns a chooser that ignores parent, caption, folder and filter and always answers path. An
// empty path acts as a cancelled file dialog.
FileChooser answer(const QString& path) {
    return [path](QWidget*, const QString&, const QString&, const QString&) { return path; };
}

// The reported NOTICE of that row, which the dialogs fill with each request's outcome: empty after
// a good export, an error text otherwise.
QString notice(const DeviceSelectionModel& table, int row) {
    return table.deviceAt(row)->notice.reported;
}

// Every export group ticked or not.
void tickGroups(ExportInfoDlg& dialog, std::initializer_list<int> ticked) {
    // Five groups, indices 0 to 4: a group is checked when its index is in ticked and unchecked
    // otherwise, so {0, 4} leaves 1, 2 and 3 off. The check states end up in the settings and
    // carry over to later dialogs and later tests.
    for (int i = 0; i < 5; ++i)
        dialog.groupBox(i)->setChecked(std::find(ticked.begin(), ticked.end(), i) != ticked.end());
}

class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping first keeps every test away from gSim, which stays null when the simulator
        // never started.
        if (!gSkip.empty())
            GTEST_SKIP() << gSkip;
        ASSERT_TRUE(dir.isValid());
        // Drops lines left by earlier tests, so each test's printedSinceLastCall sees only its own
        // requests.
        printedSinceLastCall(); // start clean
    }

    // Exports every group of terminal n into `path` through the dialog.
    void exportAll(int n, const QString& path) {
        // A failed ASSERT inside this helper returns from the helper only. The caller then finds a
        // missing or different file.
        ExportInfoDlg dialog(terminal(n));
        tickGroups(dialog, {0, 1, 2, 3, 4});
        dialog.setFileChooser(answer(path));
        dialog.startExport();
        // An empty NOTICE is how a successful export shows in the row. The path is streamed so a
        // failure tells which call failed.
        ASSERT_EQ(notice(*dialog.selectionModel(), 0), "") << path.toStdString();
    }

    QString file(const char* name) const { return dir.filePath(QLatin1String(name)); }

    // A new empty folder for each test, removed with the fixture, so entryList checks see only
    // what the test created.
    QTemporaryDir dir;
};

// Limits how large a file this process may write, for the write-failure cases.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending the
    // process. Only the soft limit is lowered. The destructor restores the saved limits but leaves
    // the signal ignored.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = saved_;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

} // namespace

TEST_F(ExchangeTest, AnExportIsSavedPrettyAndClosesTheDialog) {
    ExportInfoDlg dialog(terminal(0));
    dialog.show();
    // Groups 0 and 4 give three sources on the terminal, as the expected line shows: group 0
    // covers daemon_config and daemon_app.
    tickGroups(dialog, {0, 4});
    QString folderOffered;
    dialog.setFileChooser(
        [&](QWidget*, const QString& caption, const QString& folder, const QString& filter) {
            EXPECT_EQ(caption, "save");
            EXPECT_EQ(filter, "JSON file(*.json)");
            folderOffered = folder;
            return file("t0.json");
        });
    dialog.startExport();
    // "." is the stored default of exportDevicePath, as the settings test checks.
    EXPECT_EQ(folderOffered, ".");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(printedSinceLastCall(),
              std::vector<std::string>{"config " + netns::terminalAddress(0) +
                                       " exported daemon_config,daemon_app,gpio_info"});
    const QByteArray saved = readFile(file("t0.json"));
    ASSERT_FALSE(saved.isEmpty());
    // The file is indented by four spaces per level, and its first section is daemon_config, the
    // first source the simulator printed.
    EXPECT_TRUE(saved.startsWith("{\n    \"data\": [\n        {\n            \"source\": "
                                 "\"daemon_config\",\n"))
        << saved.toStdString();
    JsonFileData read;
    std::string error;
    ASSERT_TRUE(readExportFile(saved, &read, &error)) << error;
    ASSERT_EQ(read.data.size(), 3u);
    EXPECT_EQ(read.data[2].source, "gpio_info");
    ASSERT_EQ(read.data[2].value.size(), 2u);
    EXPECT_EQ(*read.data[2].value[1].num, 2);
    EXPECT_EQ(read.data[2].value[1].ssid, nullptr); // absent in the answer, absent here
    // After a success the chosen file's folder is stored, and the next dialog offers it.
    EXPECT_EQ(settings::value(settings::exportDevicePath), dir.path());
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"t0.json"});

    // The next dialog offers the folder of the last export; cancelling sends nothing.
    ExportInfoDlg again(terminal(0));
    // Returning an empty string cancels; the folder argument still records what was offered.
    again.setFileChooser([&](QWidget*, const QString&, const QString& folder, const QString&) {
        folderOffered = folder;
        return QString();
    });
    again.startExport();
    EXPECT_EQ(folderOffered, dir.path());
    EXPECT_TRUE(printedSinceLastCall().empty());
}

// Whatever goes wrong, NOTICE says it and no file (or no changed file) is left.
TEST_F(ExchangeTest, AFailedExportWritesNoFileAndSaysWhy) {
    // Three cases share one loop. The first is a refusing terminal, whose error text becomes
    // NOTICE. The second is an address where nothing listens. The third is a path whose folder
    // does not exist; there the terminal still exports all six sources before opening the file
    // fails.
    const QString refusedPath = file("refused.json");
    const QString missingFolder = dir.filePath("no/such/folder/x.json");
    const QString keptPath = file("kept.json");
    writeFile(keptPath, "earlier content");
    const struct {
        const char* name;
        int terminal;
        QString path;
        QString notice;
        std::vector<std::string> printed;
    } cases[] = {
        {"an answer with code 500",
         kRefusing,
         refusedPath,
         "export busy",
         {"config " + netns::terminalAddress(kRefusing) + " refused: export busy"}},
        {"nobody answers", kNobody, refusedPath, QStringLiteral("Connection refused"), {}},
        {"the file cannot be created",
         0,
         missingFolder,
         QStringLiteral("open %1 failed").arg(missingFolder),
         {"config " + netns::terminalAddress(0) +
          " exported daemon_config,daemon_app,pelzo,net_manage,dev_conf,gpio_info"}},
    };
    // For each case the row gets a NOTICE and a reported time. The dialog stays open with Start
    // enabled again, and no file exists at the path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExportInfoDlg dialog(terminal(c.terminal));
        dialog.show();
        tickGroups(dialog, {0, 1, 2, 3, 4});
        dialog.setFileChooser(answer(c.path));
        dialog.startExport();
        EXPECT_EQ(notice(*dialog.selectionModel(), 0), c.notice);
        EXPECT_FALSE(dialog.selectionModel()->deviceAt(0)->time.reported.isEmpty());
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.startButton()->isEnabled());
        EXPECT_FALSE(QFile::exists(c.path));
        EXPECT_EQ(printedSinceLastCall(), c.printed);
    }

    // A write that fails half way: the file that was there stays as it was, and nothing else
    // is left in the folder.
    {
        // The file may grow to 64 bytes at most while the export is larger, so writing stops part
        // way. The expectations require that kept.json keep its old bytes and that no other file
        // stay behind.
        ExportInfoDlg dialog(terminal(0));
        tickGroups(dialog, {0, 1, 2, 3, 4});
        dialog.setFileChooser(answer(keptPath));
        {
            // The limit lasts only for the export, so reading the file afterwards and later tests
            // run without it.
            const FileSizeLimit limit(64);
            dialog.startExport();
        }
        EXPECT_EQ(notice(*dialog.selectionModel(), 0),
                  QStringLiteral("write %1 failed").arg(keptPath));
        EXPECT_EQ(readFile(keptPath), "earlier content");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.json"});
        // Drains this export's line so the next test starts clean.
        printedSinceLastCall();
    }
}

TEST_F(ExchangeTest, ExportBoxesKeepTheirStateAcrossOpenings) {
    {
        ExportInfoDlg dialog(terminal(0));
        // The stored default "2" for every group equals Qt::Checked, whose value is 2.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(dialog.groupBox(i)->checkState(), Qt::Checked) << i; // stored default 2
        EXPECT_TRUE(dialog.groupBox(0)->isEnabled());
        EXPECT_EQ(dialog.windowTitle(), "Device Export");
        EXPECT_EQ(dialog.minimumSize(), QSize(1000, 400));
        dialog.groupBox(1)->setChecked(false);
        dialog.groupBox(3)->setChecked(false);
        // The request members map to groups as the unticked 1 and 3 show: 0 is daemon, 1
        // net_manage, 2 pelzo, 3 dev_conf and 4 gpio_definition.
        const ExportDeviceReq req = dialog.currentRequest();
        EXPECT_EQ(vo::toJson(req), R"({"export_daemon":true,"export_net_manage":false,)"
                                   R"("export_pelzo":true,"export_dev_conf":false,)"
                                   R"("export_gpio_definition":true})");
    }
    // Once the dialog is gone, unticked groups are stored as "0", the value of Qt::Unchecked.
    EXPECT_EQ(settings::value(settings::netManageExport), "0");
    EXPECT_EQ(settings::value(settings::devConfExport), "0");
    ExportInfoDlg reopened(terminal(0));
    const Qt::CheckState want[] = {Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Unchecked,
                                   Qt::Checked};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(reopened.groupBox(i)->checkState(), want[i]) << i;
    // Ticks every group again so the stored states are back to checked for the tests that follow.
    tickGroups(reopened, {0, 1, 2, 3, 4});
}

TEST_F(ExchangeTest, AFileEnablesExactlyTheSectionsItHolds) {
    const QString path = file("two.json");
    // The "other" section matches no box and is ignored. gpio_info comes before daemon_config
    // here, and the request keeps that order.
    writeFile(path, R"({"data":[{"source":"gpio_info","value":[{"num":1}]},
                                {"source":"other","value":[]},
                                {"source":"daemon_config","value":[{"key":"a","value":"b"}]}]})");
    // There are six section boxes, one per source; index 0 is daemon_config and 5 is gpio_info.
    // Before a file is loaded, every box is disabled and unticked and Start is off.
    ImportInfoDlg dialog({terminal(0)});
    EXPECT_EQ(dialog.windowTitle(), "Device Import");
    EXPECT_EQ(dialog.fileLabel()->text(), "请选择需要导入文件: ");
    EXPECT_FALSE(dialog.startButton()->isEnabled());
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(dialog.sectionBox(i)->isEnabled());
        EXPECT_FALSE(dialog.sectionBox(i)->isChecked());
    }
    QString offered;
    dialog.setFileChooser(
        [&](QWidget*, const QString& caption, const QString& folder, const QString& filter) {
            EXPECT_EQ(caption, "Open Json File");
            EXPECT_EQ(filter, "JSON file(*.json)");
            offered = folder;
            return path;
        });
    dialog.openJsonFile();
    EXPECT_EQ(dialog.fileLabel()->text(), "导入文件为: " + path);
    // Opening a file stores its folder in the same setting the export dialog offers.
    EXPECT_EQ(settings::value(settings::exportDevicePath), dir.path());
    for (int i = 0; i < 6; ++i) {
        const bool present = i == 0 || i == 5; // daemon_config, gpio_info
        EXPECT_EQ(dialog.sectionBox(i)->isEnabled(), present) << i;
        EXPECT_EQ(dialog.sectionBox(i)->isChecked(), present) << i;
    }
    EXPECT_TRUE(dialog.startButton()->isEnabled());
    // The request keeps the file's order of sections rather than the order of the boxes, and it
    // leaves out the unknown section.
    EXPECT_EQ(vo::toJson(dialog.currentRequest()),
              R"({"info":[{"source":"gpio_info","value":[{"num":1}]},)"
              R"({"source":"daemon_config","value":[{"key":"a","value":"b"}]}]})");
    // Unticking a section leaves it out.
    dialog.sectionBox(5)->setChecked(false);
    EXPECT_EQ(vo::toJson(dialog.currentRequest()),
              R"({"info":[{"source":"daemon_config","value":[{"key":"a","value":"b"}]}]})");
}

TEST_F(ExchangeTest, AFileOfUnknownSectionsLeavesStartImportDisabledAndSaysSo) {
    const QString path = file("unknown.json");
    // Source names must match exactly, so "daemon" and the upper-case "GPIO_INFO" enable no box.
    writeFile(path,
              R"({"data":[{"source":"daemon","value":[]},{"source":"GPIO_INFO","value":[]}]})");
    ImportInfoDlg dialog({terminal(0)});
    dialog.show();
    dialog.setFileChooser(answer(path));
    // Answers the one expected box with Ok so that openJsonFile returns; the box's text is checked
    // afterwards.
    BoxAnswerer boxes({QMessageBox::Ok});
    dialog.openJsonFile();
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].text,
              "The file " + path + " holds no configuration section that can be imported");
    EXPECT_FALSE(dialog.startButton()->isEnabled());
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(dialog.sectionBox(i)->isEnabled()) << i;
}

// A file that cannot be read or is not an export file is reported in a box, and the dialog
// keeps the file it had: its label, its content and its boxes.
TEST_F(ExchangeTest, ABadFileIsReportedAndChangesNothing) {
    // A good file is loaded first. Each bad file must then leave the label, the loaded path, Start
    // and the request exactly as the good one set them.
    const QString good = file("good.json");
    writeFile(good, R"({"data":[{"source":"pelzo","value":[{"ai_volume":3}]}]})");
    const QString notJson = file("notjson.json");
    writeFile(notJson, "{\"data\":[");
    const QString wrongKind = file("wrong.json");
    writeFile(wrongKind, R"({"data":{"source":"pelzo"}})");
    const QString missing = file("missing.json");
    ImportInfoDlg dialog({terminal(0)});
    dialog.show();
    dialog.setFileChooser(answer(good));
    dialog.openJsonFile();
    ASSERT_TRUE(dialog.startButton()->isEnabled());
    const QString label = dialog.fileLabel()->text();
    const std::string request = vo::toJson(dialog.currentRequest());

    const struct {
        QString path;
        QString box;
    } cases[] = {
        {missing, "The file " + missing + " cannot be read: No such file or directory"},
        {notJson,
         "The file " + notJson + " is not a configuration export: json obj has parse error"},
        {wrongKind,
         "The file " + wrongKind + " is not a configuration export: data is not an array"},
    };
    // The three bad files fail at different steps: reading (with the system's error text), JSON
    // parsing, and the check that data is an array.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        dialog.setFileChooser(answer(c.path));
        BoxAnswerer boxes({QMessageBox::Ok});
        dialog.openJsonFile();
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].title, "error");
        EXPECT_EQ(boxes.seen()[0].text, c.box);
        EXPECT_EQ(dialog.fileLabel()->text(), label);
        EXPECT_EQ(dialog.loadedPath(), good);
        EXPECT_TRUE(dialog.startButton()->isEnabled());
        // Section 2 is pelzo, the only section in the good file.
        EXPECT_TRUE(dialog.sectionBox(2)->isChecked());
        EXPECT_EQ(vo::toJson(dialog.currentRequest()), request);
    }
}

TEST_F(ExchangeTest, ThreeTerminalsGetTheSameBodyOnceEachAndOneResultBox) {
    const QString path = file("three.json");
    writeFile(path, R"({"data":[{"source":"dev_conf","value":[{"name":"hall","enable":true}]},
                                {"source":"net_manage","value":[{"apn":"","auto_conn":0}]}]})");
    // The kNobody row sits between working terminals. Its failure shows only in its own NOTICE,
    // and the terminals after it are still contacted.
    ImportInfoDlg dialog({terminal(0), terminal(kNobody), terminal(1), terminal(2)});
    dialog.show();
    dialog.setFileChooser(answer(path));
    dialog.openJsonFile();
    // The answerer is created after the file is opened, because a readable file raises no box.
    BoxAnswerer boxes({QMessageBox::Ok});
    dialog.startImport();
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].title, "result");
    EXPECT_EQ(boxes.seen()[0].text, "调用接口成功, 每个设备导入结果请看设备提示记录");
    // Every terminal gets the same compact body, built from the file's sections in the file's
    // order.
    const std::string body =
        R"({"info":[{"source":"dev_conf","value":[{"name":"hall","enable":true}]},)"
        R"({"source":"net_manage","value":[{"apn":"","auto_conn":0}]}]})";
    std::vector<std::string> want;
    for (int n : {0, 1, 2})
        want.push_back("config " + netns::terminalAddress(n) +
                       " imported dev_conf,net_manage body=" + body);
    // The lines arrive in table order, one per reachable terminal, which shows that each terminal
    // was called exactly once.
    EXPECT_EQ(printedSinceLastCall(), want);
    const DeviceSelectionModel& table = *dialog.selectionModel();
    EXPECT_EQ(notice(table, 0), "import success");
    EXPECT_EQ(notice(table, 1), "Connection refused");
    EXPECT_EQ(notice(table, 2), "import success");
    EXPECT_EQ(notice(table, 3), "import success");
    EXPECT_TRUE(dialog.startButton()->isEnabled());
}

// What one terminal exported, imported into another and exported from there, gives the same
// file: the same sections with the same items, absent members still absent.
TEST_F(ExchangeTest, AnExportImportedElsewhereComesBackTheSame) {
    // Exports all groups from kFrom, carrying the values main configured for it.
    exportAll(kFrom, file("from.json"));
    const QByteArray first = readFile(file("from.json"));
    ASSERT_FALSE(first.isEmpty());
    // Drains everything printed so far so that the import's line can be counted on its own.
    printedSinceLastCall();

    ImportInfoDlg dialog({terminal(kTo)});
    dialog.show();
    dialog.setFileChooser(answer(file("from.json")));
    dialog.openJsonFile();
    // An export holds all six sources, so every section box is ticked.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(dialog.sectionBox(i)->isChecked()) << i;
    BoxAnswerer boxes({QMessageBox::Ok});
    dialog.startImport();
    EXPECT_EQ(notice(*dialog.selectionModel(), 0), "import success");

    // The body is the file's sections, compact, exactly as read.
    JsonFileData read;
    std::string error;
    ASSERT_TRUE(readExportFile(first, &read, &error));
    ImportDevInfoReq all;
    // Rebuilds the expected request from the parsed file. The printed body must therefore equal
    // the file's sections serialised again in compact form.
    for (const ImportDevInfo& s : read.data)
        all.info.push_back(s);
    const std::vector<std::string> printed = printedSinceLastCall();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], "config " + netns::terminalAddress(kTo) +
                              " imported daemon_config,daemon_app,pelzo,net_manage,dev_conf,"
                              "gpio_info body=" +
                              vo::toJson(all));

    exportAll(kTo, file("to.json"));
    EXPECT_EQ(readFile(file("to.json")).toStdString(), first.toStdString());
    // The second terminal's own values (its address, its name) were replaced.
    EXPECT_NE(first.indexOf("\"" + addressOf(kFrom).toUtf8() + "\""), -1);
    EXPECT_NE(first.indexOf("\"name 5\""), -1);
}

TEST_F(ExchangeTest, ClosingDuringAnImportContactsNoFurtherTerminal) {
    const QString path = file("close.json");
    writeFile(path, R"({"data":[{"source":"pelzo","value":[]}]})");
    ImportInfoDlg dialog({terminal(0), terminal(1)});
    dialog.show();
    dialog.setFileChooser(answer(path));
    dialog.openJsonFile();
    int calls = 0;
    // Keeps the real blocking call so that the one request made still reaches terminal 0.
    const BlockingCall real = blockingHttpCall();
    // During the first request the dialog must report a running import with Start and Open
    // disabled. The nested startImport must do nothing, and clicking Close must end the run before
    // terminal 1 is contacted.
    dialog.setHttpCall([&](const std::string& url, const std::string& body, std::string& reply,
                           std::string& error) {
        ++calls;
        EXPECT_TRUE(dialog.isImporting());
        EXPECT_FALSE(dialog.startButton()->isEnabled());
        EXPECT_FALSE(dialog.openButton()->isEnabled());
        dialog.startImport(); // refused while one runs
        dialog.closeButton()->click();
        return real(url, body, reply, error);
    });
    // No answers are prepared because no box is expected; seen() confirms that none appeared.
    BoxAnswerer boxes({});
    dialog.startImport();
    // One call means terminal 1 was never contacted; the single printed line is terminal 0's
    // import.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(printedSinceLastCall().size(), 1u);
}

// The records alone: optional members stay absent both ways, and each kind keeps its value.
TEST(ExchangeRecords, ItemsKeepExactlyTheMembersTheyCarry) {
    // One item carries every member, one is empty, and one holds only an empty value string, so
    // absent and empty members can be told apart.
    const std::string text =
        R"({"code":200,"message":"m","data":[{"source":"s","value":[)"
        R"({"name":"n","key":"k","value":"v","description":"d","type":"t","log_level":"l",)"
        R"("ai_volume":1,"ao_volume":2,"boot_sound":true,"enable":false,"net_manager_wifi":3,)"
        R"("net_manage_4g":4,"net_manage_4g_rndis":5,"net_manage_bridge":6,"apn":"a","num":7,)"
        R"("default_value":8,"ssid":"s","psk":"p","auto_conn":9,"address":"x"},)"
        R"({},{"value":""}]}]})";
    ExportDevInfoResp resp;
    std::string error;
    ASSERT_TRUE(vo::fromJson(error, resp, text)) << error;
    ExportDevInfoSave save;
    save.data = resp.data;
    // The save type writes only data. Its JSON equals the response text from "data" onwards with
    // "{" in front, which needs the members written in the same order they were read.
    EXPECT_EQ(vo::toJson(save), "{" + text.substr(text.find(R"("data")")));
    // The empty item leaves name null, while the third item's value is present and empty.
    EXPECT_EQ(resp.data[0].value[1].name, nullptr);
    EXPECT_EQ(*resp.data[0].value[2].value, "");
    EXPECT_EQ(exportUrl("10.1.2.3"), "http://10.1.2.3:8080/v1/export_info");
    EXPECT_EQ(importUrl("10.1.2.3"), "http://10.1.2.3:8080/v1/import_info");
    // A default response writes code 200, an empty message and an empty data array.
    EXPECT_EQ(vo::toJson(ExportDevInfoResp()), R"({"code":200,"message":"","data":[]})");
}

int main(int argc, char** argv) {
    tesmo::test::isolateEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    // netns::enter may set gSkip itself; the generic reason is used only when it did not.
    if (::geteuid() != 0 || !netns::enter(&gSkip)) {
        if (gSkip.empty())
            gSkip = "needs root and a private network namespace (terminals use port 8080)";
    } else {
        // Builds one [terminal] section for each terminal from 0 to kTo. For n = 5 it binds
        // terminal 5's address with DEV_ID "X5" and DEV_NAME "name 5". kNobody gets no section.
        std::string text;
        for (int n = 0; n <= kTo; ++n) {
            text += "[terminal]\n@bind = " + netns::terminalAddress(n) + "\nDEV_ID = X" +
                    std::to_string(n) + "\nDEV_NAME = name " + std::to_string(n) + "\n";
            if (n == kRefusing)
                text += "@export-refusal = export busy\n";
        }
        gSim = new netns::Child;
        // startSimulator may set gSkip itself; a failure without a reason gets a generic one.
        if (!netns::startSimulator(*gSim, TERMINAL_SIM_PATH, text, {}, &gSkip) && gSkip.empty())
            gSkip = "terminal-sim did not start";
    }
    int rc;
    {
        // Widgets need a QApplication for the whole run. Its scope ends before gSim is deleted.
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    delete gSim;
    return rc;
}

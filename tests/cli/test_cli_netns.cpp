// tesmo-cli itself, every command, against simulated terminals (terminal-sim) in a private
// network namespace: what it prints on standard output (JSON read with Qt's reader, CSV with
// Python's csv module), what goes to standard error, and its exit status for all-success,
// partial failure and usage errors.
#include "cli_run.h"

#include "../audio/audio_fixtures.h"
#include "../shell/test_support.h"
#include "netns.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace {

// Non-empty when the tests cannot run; every Cli test skips with it as the reason, and main sets
// it before any test runs.
std::string gSkip;
// Created only when the namespace was entered; main deletes it after the tests.
netns::Child* gSim = nullptr;
// Directory for the files the tests write and read; main sets and creates it before the tests run.
QString gRoot;

// The fleet: six terminals of the private network.
const int kHall = 0;     // speech, app-main 1.1.0
const int kLobby = 1;    // no speech, app-main 1.1.0
const int kSpeaker = 2;  // speech
const int kBroken = 3;   // a failing file system, refuses exports, never answers volume requests
const int kDhcp = 4;     // takes its address from DHCP; its REST password is not the default
const int kRebooter = 5; // for the reboot
// Indexes 0 to 5, each turned into an address by netns::terminalAddress.
const int kCount = 6;

// The DEV_ID of terminal n: 2 gives C2. C99, used in the set test, names no terminal.
std::string id(int n) {
    return "C" + std::to_string(n);
}
QString qid(int n) {
    return QString::fromStdString(id(n));
}
// Only one digit follows the prefix, so this holds for n up to 9: 5 gives 02:00:00:00:02:05.
std::string hw(int n) {
    return "02:00:00:00:02:0" + std::to_string(n);
}
QString address(int n) {
    return QString::fromStdString(netns::terminalAddress(n));
}

// terminal-sim's fleet description: one [terminal] section per index with its bind address, table
// columns and app versions.
std::string fleet() {
    std::string text;
    for (int n = 0; n < kCount; ++n) {
        // Every terminal starts with AO_VOLUME 7 and AI_VOLUME 5, so setting 40 is a real change;
        // only kHall and kSpeaker list aoip.x, which the --type filter and the tts test rely on.
        text += "[terminal]\n@bind = " + netns::terminalAddress(n) + "\nDEV_ID = " + id(n) +
                "\nHW_ADDR = " + hw(n) + "\nDEV_NAME = name " + std::to_string(n) +
                "\nPROTO = " + (n == kDhcp ? "dhcp" : "static") +
                "\nADDRESS = " + netns::terminalAddress(n) +
                "\nNETMASK = 255.255.0.0\nGATEWAY = 10.77.0.254\nAO_VOLUME = 7\nAI_VOLUME = 5"
                "\nINPUT_DB_UPPER_BOUND = 14\nAV = 2.4.0607\n" +
                "F = " + (n == kHall || n == kSpeaker ? "aoip.p,aoip.x" : "aoip.p") + "\n" +
                "@app = app-main 1.1.0\n@app = app-web 1.0.3\n";
        // The filesystem message and the export refusal are the texts the fscheck and export tests
        // expect for kBroken.
        if (n == kBroken)
            text += "FILESYSTEM_MESSAGE = disk error\n@export-refusal = export busy\n"
                    "@ignore = 0x0A\n";
        // Only kDhcp gets a password; the update test expects it to fail on both attempts.
        if (n == kDhcp)
            text += "@password = 111111\n";
    }
    return text;
}

std::string cliPath() {
    return TESMO_CLI_PATH;
}

// tesmo-cli in English with the given arguments.
clitest::Result cli(std::vector<std::string> args, const std::string& input = {}) {
    // --lang en goes first so every expected text below is the English one.
    args.insert(args.begin(), {cliPath(), "--lang", "en"});
    return clitest::run(args, input);
}

// Failure context for assertions: the status and both streams.
std::string dump(const clitest::Result& r) {
    return "status " + std::to_string(r.status) + "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
}

QString file(const QString& name) {
    return gRoot + QLatin1Char('/') + name;
}

// ASSERT_TRUE inside a void helper returns only from this helper; the calling test carries on
// after a failed open.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// An unreadable file gives an empty array, which clitest::json turns into a null object.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The simulator's lines up to the one starting with `prefix` (bounded wait).
bool simSays(const std::string& prefix, std::string* line = nullptr) {
    // gSim is null when the namespace was not entered, but only Cli tests call this and they skip
    // first.
    return gSim->waitForLine(prefix, 20000, line);
}

// A fresh scan, so a test checks what the terminal now holds rather than what the command
// reported.
QJsonObject scanOne(int n) {
    const clitest::Result r = cli({"scan", "--json", "--wait", "1500"});
    return clitest::terminalById(clitest::json(r.out), qid(n));
}

class Cli : public ::testing::Test {
protected:
    // Skipping here keeps each Cli test body from running without the simulator; CliHelp is a
    // plain TEST and runs regardless.
    void SetUp() override {
        if (!gSkip.empty())
            GTEST_SKIP() << gSkip;
    }
};

} // namespace

TEST(CliHelp, EveryCommandHasItsHelpOnStandardOutput) {
    for (const char* command : {"scan", "probe", "set", "reboot", "fscheck", "play-sound", "tts",
                                "play", "export", "import", "update"}) {
        SCOPED_TRACE(command);
        const clitest::Result r = cli({command, "--help"});
        EXPECT_EQ(r.status, 0) << dump(r);
        // rfind with position 0 checks that the output starts with the usage line.
        EXPECT_EQ(r.out.rfind(std::string("Usage: tesmo-cli ") + command, 0), 0u) << r.out;
        EXPECT_NE(r.out.find("Exit status"), std::string::npos);
        EXPECT_EQ(r.err, "");
        // help COMMAND must print exactly what COMMAND --help prints.
        EXPECT_EQ(cli({"help", command}).out, r.out);
    }
    const clitest::Result all = cli({"--help"});
    EXPECT_EQ(all.status, 0);
    // Each name must appear indented by two spaces and followed by a space.
    for (const char* command : {"scan", "probe", "update", "play-sound"})
        EXPECT_NE(all.out.find(std::string("  ") + command + " "), std::string::npos) << command;
    const clitest::Result version = cli({"--version"});
    // The same string as the AV column the simulated terminals report.
    EXPECT_EQ(version.out, "2.4.0607\n");
    // The texts come from the program's translations.
    const clitest::Result zh = clitest::run({cliPath(), "--lang", "zh", "scan", "--help"});
    EXPECT_EQ(zh.status, 0);
    // Checks only that the Chinese help differs from the English one, not what it says.
    EXPECT_NE(zh.out, cli({"scan", "--help"}).out);
}

TEST_F(Cli, UsageErrorsExitWithTwoAndNameTheProblem) {
    // An unfinished JSON array, for the import and update cases that must reject it.
    writeFile(file("bad.json"), "{\"data\": [");
    // A plan whose VOLUME column cannot be set.
    writeFile(file("bad.csv"), "DEV_ID,VOLUME\nC0,4\n");
    // Each case pairs arguments with a text standard error must contain; every case must exit 2
    // with nothing on standard output.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{}, "no command given"},
        {{"frobnicate"}, "frobnicate is no command"},
        {{"scan", "--bogus"}, "unknown option --bogus"},
        {{"scan", "--wait"}, "option --wait needs a value"},
        {{"scan", "--wait", "soon"}, "--wait takes milliseconds"},
        {{"scan", "--type", "aoip.q"}, "--type takes 0 to 12 or one of: any, aoip.p"},
        {{"scan", "--json", "--csv"}, "choose --json or --csv"},
        {{"scan", "--keyword", "HW_ADDR=02"}, "--keyword searches DEV_ID, DEV_NAME or ADDRESS"},
        {{"set", "C0"}, "set needs a TARGET and at least one KEY=VALUE"},
        {{"set", "C0", "VOLUME=3"}, "VOLUME is not a column that can be set"},
        {{"set", "C0", "DEV_ID=3"}, "DEV_ID is not a column that can be set"},
        {{"set", "C0", "=3"}, "=3 is not KEY=VALUE"},
        {{"set", "C0", "AO_VOLUME=3", "AO_VOLUME=4"}, "AO_VOLUME is given twice"},
        {{"set", "C0,,C1", "AO_VOLUME=3"}, "has an empty part"},
        {{"set", "NOSUCH=x", "AO_VOLUME=3"}, "names no column of the table: NOSUCH"},
        {{"set", "--plan", file("bad.csv").toStdString()}, "VOLUME is not a column"},
        {{"set", "--plan", file("none.csv").toStdString()}, "cannot be read"},
        {{"reboot", "C5"}, "add --yes"},
        {{"tts", "C0"}, "tts needs --text"},
        {{"tts", "C0", "--text", "x", "--volume", "101"}, "--volume takes a number from 0 to 100"},
        {{"export", "C0,C1", file("one.json").toStdString()}, "put {DEV_ID} in the file name"},
        {{"export", "C0", "x.json", "--sections", "audio"}, "audio is no export section"},
        {{"import", "C0", file("bad.json").toStdString()}, "is not a configuration export"},
        {{"play", "C0", file("nothing.wav").toStdString()}, "is not a file"},
        {{"probe", "10.77.0.0/16"}, "too large"},
        {{"probe", "10.77.0.300/24"}, "is not an IPv4 address range"},
        {{"update", "C0"}, "update needs --bundle"},
        {{"update", "C0", "--bundle", "b.tar", "--parallel", "0"}, "--parallel takes a number"},
        {{"update", "C0", "--bundle", file("bad.json").toStdString()}, "cannot be used"},
        {{"--lang", "fr", "scan"}, "--lang takes zh, en or kr"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // A case that starts with --lang runs without the helper's own --lang en in front of it;
        // args[2] is the command.
        const clitest::Result r = args.size() >= 2 && args[0] == "--lang"
                                      ? clitest::run({cliPath(), args[0], args[1], args[2]})
                                      : cli(args);
        SCOPED_TRACE(dump(r));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.says;
    }
}

TEST_F(Cli, ScanPrintsTheTableAsJsonCsvOrText) {
    const clitest::Result r = cli({"scan", "--json", "--wait", "1500"});
    ASSERT_EQ(r.status, 0) << dump(r);
    const QJsonObject doc = clitest::json(r.out);
    EXPECT_EQ(doc.value("command").toString(), "scan");
    const QJsonArray terminals = doc.value("terminals").toArray();
    // The count fails when a terminal has not answered within the 1500 ms wait.
    ASSERT_EQ(terminals.size(), kCount) << r.out;
    // Ordered by ADDRESS, as the window's table starts.
    for (int n = 0; n < kCount; ++n)
        EXPECT_EQ(terminals[n].toObject().value("ADDRESS").toString(), address(n));
    const QJsonObject hall = clitest::terminalById(doc, qid(kHall));
    EXPECT_EQ(hall.value("HW_ADDR").toString(), QString::fromStdString(hw(kHall)));
    EXPECT_EQ(hall.value("PROTO").toString(), "static");
    EXPECT_EQ(hall.value("AV").toString(), "2.4.0607");
    // 24 columns per terminal, the same count the CSV header must have.
    EXPECT_EQ(hall.keys().size(), 24);

    const clitest::Result csv = cli({"scan", "--csv", "--wait", "1500"});
    ASSERT_EQ(csv.status, 0) << dump(csv);
    const auto rows = clitest::csv(csv.out);
    // One header row plus one row per terminal.
    ASSERT_EQ(rows.size(), size_t(kCount + 1)) << csv.out;
    EXPECT_EQ(rows[0].first(), "DEV_ID");
    EXPECT_EQ(rows[0].size(), 24);
    const int name = rows[0].indexOf("DEV_NAME");
    // The rows follow the same address order as the JSON, so row 1 + index is that terminal.
    EXPECT_EQ(rows[1 + kHall][name], "name 0");

    const clitest::Result speech = cli({"scan", "--json", "--type", "aoip.x", "--wait", "1000"});
    std::set<QString> ids;
    for (const QJsonValue& t : clitest::json(speech.out).value("terminals").toArray())
        ids.insert(t.toObject().value("DEV_ID").toString());
    // Only the two terminals whose F lists aoip.x.
    EXPECT_EQ(ids, (std::set<QString>{qid(kHall), qid(kSpeaker)}));

    const clitest::Result keyword = cli(
        {"scan", "--keyword", "ADDRESS=*.1.3", "--wait", "1000", "--columns", "DEV_ID,ADDRESS"});
    // The text table pads each column to its header: "DEV_ID" is six characters plus two spaces of
    // separation, so the two-character C2 is followed by six spaces.
    EXPECT_EQ(keyword.out, "DEV_ID  ADDRESS\n" + id(kSpeaker) + "      " +
                               address(kSpeaker).toStdString() + "\n")
        << dump(keyword);
}

// The JSON lookups below show that probe rows carry PROTO "-" and an empty DEV_NAME.
TEST_F(Cli, ProbeFindsTheTerminalsOfARange) {
    const clitest::Result r = cli({"probe", "10.77.1.0/24", "--json"});
    ASSERT_EQ(r.status, 0) << dump(r);
    const QJsonObject doc = clitest::json(r.out);
    EXPECT_EQ(doc.value("terminals").toArray().size(), kCount) << r.out;
    const QJsonObject lobby = clitest::terminalById(doc, qid(kLobby));
    EXPECT_EQ(lobby.value("ADDRESS").toString(), address(kLobby));
    EXPECT_EQ(lobby.value("PROTO").toString(), "-");
    EXPECT_EQ(lobby.value("DEV_NAME").toString(), "");
}

TEST_F(Cli, SetSendsTheWindowsRequestsAndReportsEachAnswer) {
    clitest::Result r = cli({"set", id(kHall) + "," + id(kLobby), "AO_VOLUME=40", "--json"});
    ASSERT_EQ(r.status, 0) << dump(r);
    QJsonObject doc = clitest::json(r.out);
    EXPECT_EQ(doc.value("succeeded").toInt(), 2);
    EXPECT_EQ(doc.value("failed").toInt(), 0);
    for (int n : {kHall, kLobby}) {
        const QJsonObject t = clitest::terminalById(doc, qid(n));
        EXPECT_EQ(t.value("AO_VOLUME").toString(), "40");
        EXPECT_EQ(t.value("RESULT").toString(), "ok");
        EXPECT_EQ(t.value("NOTICE").toString(), "volume applied");
    }
    // The new volume must show in a fresh scan, not only in the command's report.
    EXPECT_EQ(scanOne(kLobby).value("AO_VOLUME").toString(), "40");

    // The level bound is clamped as the table's editor clamps it; the same value again
    // sends nothing.
    r = cli({"set", address(kLobby).toStdString(), "INPUT_DB_UPPER_BOUND=50", "--json"});
    // The 50 given comes back as 21.
    EXPECT_EQ(clitest::terminalById(clitest::json(r.out), qid(kLobby))
                  .value("INPUT_DB_UPPER_BOUND")
                  .toString(),
              "21")
        << dump(r);
    // Setting the value the terminal already holds exits 0 with a "nothing to send" notice.
    r = cli({"set", id(kLobby), "AO_VOLUME=40", "--json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(clitest::terminalById(clitest::json(r.out), qid(kLobby))
                    .value("NOTICE")
                    .toString()
                    .startsWith("nothing to send"))
        << r.out;

    // Partial failures: a terminal that never answers, one that is not there, a value the
    // datagram cannot carry, an address cell locked by DHCP. Each says why.
    r = cli({"set", id(kHall) + "," + id(kBroken) + ",C99", "AO_VOLUME=41", "--json", "--wait",
             "1000"});
    // Status 1 marks partial failure: kHall succeeds while kBroken and C99 fail, so failed is 2.
    EXPECT_EQ(r.status, 1) << dump(r);
    doc = clitest::json(r.out);
    EXPECT_EQ(doc.value("failed").toInt(), 2);
    EXPECT_EQ(clitest::terminalById(doc, qid(kHall)).value("RESULT").toString(), "ok");
    EXPECT_TRUE(clitest::terminalById(doc, qid(kBroken))
                    .value("NOTICE")
                    .toString()
                    .startsWith("no answer within 1000 ms"));
    // C99 still gets a row, keyed by the id as given.
    EXPECT_EQ(clitest::terminalById(doc, "C99").value("NOTICE").toString(),
              "did not answer the scan");
    // The ';' is refused before sending, so the scan further down still shows "name 1".
    r = cli({"set", id(kLobby), "DEV_NAME=a;b", "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(clitest::terminalById(clitest::json(r.out), qid(kLobby)).value("NOTICE").toString(),
              "Not sent: a value contains ';'");
    r = cli({"set", id(kDhcp), "ADDRESS=10.77.1.99", "--json"});
    // A refused address change on a DHCP terminal also counts as a failure.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(clitest::terminalById(clitest::json(r.out), qid(kDhcp)).value("NOTICE").toString(),
              "ADDRESS cannot be set while PROTO is dhcp; set PROTO=static with it");
    // The refused DEV_NAME change never reached the terminal.
    EXPECT_EQ(scanOne(kLobby).value("DEV_NAME").toString(), "name 1");

    // The window prints a Wi-Fi reply's message on standard output; here that never
    // reaches the results.
    r = cli({"set", id(kHall), "WIFI_NAME=site", "WIFI_PWD=pass=word", "--json"});
    // Only the first '=' splits key from value, so WIFI_PWD keeps its own '='.
    EXPECT_EQ(r.status, 0) << dump(r);
    EXPECT_EQ(clitest::terminalById(clitest::json(r.out), qid(kHall)).value("WIFI_PWD").toString(),
              "pass=word")
        << dump(r);
}

// A site planned in a spreadsheet: a header of keys, one row per terminal, quoted fields
// with commas, quotes and a line break, a byte-order mark and CRLF as Excel saves "CSV
// UTF-8", and the same without them.
TEST_F(Cli, SetPlanFromASpreadsheet) {
    // kHall is found by DEV_ID and has a quoted comma and doubled quotes; kLobby has an empty
    // DEV_ID, is found by HW_ADDR and has a CRLF inside quotes; kSpeaker has a ';' in its name and
    // an empty AO_VOLUME.
    writeFile(file("site.csv"),
              "\xEF\xBB\xBF"
              "DEV_ID,HW_ADDR,DEV_NAME,AO_VOLUME\r\n" +
                  QByteArray::fromStdString(id(kHall)) + ",,\"Hall, \"\"east\"\"\",30\r\n" + ",\"" +
                  QByteArray::fromStdString(hw(kLobby)) + "\",\"lobby\r\nwest\",31\r\n" +
                  QByteArray::fromStdString(id(kSpeaker)) + ",,\"a;b\",\r\n");
    clitest::Result r = cli({"set", "--plan", file("site.csv").toStdString(), "--csv"});
    // Exit 1 because the kSpeaker row fails.
    EXPECT_EQ(r.status, 1) << dump(r);
    const auto rows = clitest::csv(r.out);
    ASSERT_EQ(rows.size(), 4u) << r.out;
    const QStringList header = rows[0];
    // The output header adds ADDRESS, RESULT and NOTICE to the plan's own columns.
    EXPECT_EQ(header, QStringList({"DEV_ID", "HW_ADDR", "ADDRESS", "DEV_NAME", "AO_VOLUME",
                                   "RESULT", "NOTICE"}));
    EXPECT_EQ(rows[1], QStringList({qid(kHall), QString::fromStdString(hw(kHall)), address(kHall),
                                    "Hall, \"east\"", "30", "ok", "volume applied"}));
    EXPECT_EQ(rows[2][0], qid(kLobby)); // found by its HW_ADDR
    EXPECT_EQ(rows[2][3], "lobby\r\nwest");
    EXPECT_EQ(rows[2][5], "ok");
    EXPECT_EQ(rows[3][0], qid(kSpeaker));
    EXPECT_EQ(rows[3][5], "failed");
    EXPECT_EQ(rows[3][6], "Not sent: a value contains ';'");

    // Plain LF with no byte-order mark; kSpeaker gets a valid name this time and the run exits 0.
    writeFile(file("fix.csv"),
              "DEV_ID,DEV_NAME\n" + QByteArray::fromStdString(id(kSpeaker)) + ",\"plain, name\"\n");
    r = cli({"set", "--plan", file("fix.csv").toStdString()});
    EXPECT_EQ(r.status, 0) << dump(r);
    // The fresh scan shows both runs' names, the lobby's one with its line break intact, and the
    // lobby's volume from the first plan.
    const QJsonObject doc = clitest::json(cli({"scan", "--json", "--wait", "1500"}).out);
    EXPECT_EQ(clitest::terminalById(doc, qid(kHall)).value("DEV_NAME").toString(),
              "Hall, \"east\"");
    EXPECT_EQ(clitest::terminalById(doc, qid(kLobby)).value("DEV_NAME").toString(),
              "lobby\r\nwest");
    EXPECT_EQ(clitest::terminalById(doc, qid(kLobby)).value("AO_VOLUME").toString(), "31");
    EXPECT_EQ(clitest::terminalById(doc, qid(kSpeaker)).value("DEV_NAME").toString(),
              "plain, name");
}

TEST_F(Cli, FscheckPlaySoundAndReboot) {
    clitest::Result r = cli({"fscheck", id(kHall) + "," + id(kBroken), "--json"});
    // One failing terminal among the targets is enough for status 1.
    EXPECT_EQ(r.status, 1) << dump(r);
    QJsonObject doc = clitest::json(r.out);
    EXPECT_EQ(clitest::terminalById(doc, qid(kHall)).value("RESULT").toString(), "ok");
    EXPECT_EQ(clitest::terminalById(doc, qid(kBroken)).value("RESULT").toString(), "failed");
    EXPECT_EQ(clitest::terminalById(doc, qid(kBroken)).value("NOTICE").toString(), "disk error");
    // A healthy terminal alone gives status 0.
    EXPECT_EQ(cli({"fscheck", id(kHall)}).status, 0);

    r = cli({"play-sound", id(kHall) + "," + id(kLobby), "--json"});
    EXPECT_EQ(r.status, 0) << dump(r);
    EXPECT_EQ(clitest::terminalById(clitest::json(r.out), qid(kLobby)).value("NOTICE").toString(),
              "sound played");

    // --yes is required, as the usage cases show.
    r = cli({"reboot", id(kRebooter), "--yes", "--json"});
    EXPECT_EQ(r.status, 0) << dump(r);
    // Rebooting, it answers nothing for a while.
    r = cli({"play-sound", id(kRebooter), "--wait", "300", "--json"});
    // Asked straight after the reboot with a 300 ms wait, the terminal does not answer the scan.
    EXPECT_EQ(r.status, 1) << dump(r);
    EXPECT_EQ(
        clitest::terminalById(clitest::json(r.out), qid(kRebooter)).value("NOTICE").toString(),
        "did not answer the scan");
}

TEST_F(Cli, TtsSpeaksOnTheTerminalsWithTheFeature) {
    clitest::Result r = cli({"tts", id(kHall) + "," + id(kLobby) + "," + id(kSpeaker), "--text",
                             "大厅, hello", "--speed", "60", "--json"});
    // kLobby lacks aoip.x and fails while the other two succeed, hence status 1.
    EXPECT_EQ(r.status, 1) << dump(r);
    const QJsonObject doc = clitest::json(r.out);
    EXPECT_EQ(doc.value("succeeded").toInt(), 2);
    EXPECT_EQ(clitest::terminalById(doc, qid(kLobby)).value("RESULT").toString(), "failed");
    std::string line;
    ASSERT_TRUE(simSays("speech " + address(kHall).toStdString() + " heard", &line));
    // The simulator's line must show the text unchanged, the speed given and the other values it
    // heard.
    EXPECT_NE(line.find("text=\"大厅, hello\" vcn=\"xiaoyan\" speed=60 volume=70"),
              std::string::npos)
        << line;
    ASSERT_TRUE(simSays("speech " + address(kSpeaker).toStdString() + " heard"));
    EXPECT_EQ(cli({"tts", "DEV_NAME=name [02]", "--text", "x"}).status, 1); // no such name
    // With only terminals that have the feature, the run exits 0.
    EXPECT_EQ(cli({"tts", id(kHall) + "," + id(kSpeaker), "--text", "x"}).status, 0);
}

TEST_F(Cli, ExportAndImportConfigurationFiles) {
    const QString one = file("hall.json");
    clitest::Result r = cli({"export", id(kHall), one.toStdString(), "--json"});
    ASSERT_EQ(r.status, 0) << dump(r);
    const QJsonObject exported = clitest::json(readFile(one).toStdString());
    // An export with an empty data array fails here.
    ASSERT_FALSE(exported.value("data").toArray().isEmpty()) << readFile(one).toStdString();

    // Several targets need {DEV_ID} in the file name, so each terminal gets its own file.
    r = cli({"export", id(kLobby) + "," + id(kBroken), file("{DEV_ID}.json").toStdString(),
             "--sections", "pelzo,gpio", "--json"});
    EXPECT_EQ(r.status, 1) << dump(r);
    EXPECT_EQ(clitest::terminalById(clitest::json(r.out), qid(kBroken)).value("NOTICE").toString(),
              "export busy");
    // A refused export leaves no file behind.
    EXPECT_FALSE(QFile::exists(file(qid(kBroken) + ".json")));
    std::set<QString> sources;
    for (const QJsonValue& s :
         clitest::json(readFile(file(qid(kLobby) + ".json")).toStdString()).value("data").toArray())
        sources.insert(s.toObject().value("source").toString());
    // The gpio section is stored under the source gpio_info.
    EXPECT_EQ(sources, (std::set<QString>{"pelzo", "gpio_info"}));

    r = cli({"import", id(kLobby) + "," + id(kSpeaker), one.toStdString(), "--json"});
    EXPECT_EQ(r.status, 0) << dump(r);
    EXPECT_EQ(clitest::json(r.out).value("succeeded").toInt(), 2);
    ASSERT_EQ(cli({"export", id(kSpeaker), file("speaker.json").toStdString()}).status, 0);
    // After the import, kSpeaker's full export matches hall.json byte for byte.
    EXPECT_EQ(readFile(file("speaker.json")), readFile(one));

    r = cli({"import", id(kLobby), one.toStdString(), "--sections", "net_manage,nope"});
    // An unknown section is a usage error, exit 2, checked against the file's contents.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("holds no section nope"), std::string::npos) << r.err;
    // Only read: the window's settings store is not created by any command.
    EXPECT_FALSE(
        QFile::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + "/Vostrel/tesmo-man.conf"));
}

TEST_F(Cli, PlayStreamsAFileThroughTheSdk) {
    audio_fixtures::TempDir dir;
    const std::string tone = dir.file("tone.wav");
    // ffmpeg's lavfi source writes a one-second 440 Hz sine, so the test ships no audio file.
    ASSERT_TRUE(audio_fixtures::ffmpeg("-f lavfi -i sine=frequency=440:duration=1 " + tone));
    clitest::Result r = cli({"play", id(kHall) + "," + id(kLobby), tone, "--json"});
    EXPECT_EQ(r.status, 0) << dump(r);
    EXPECT_EQ(clitest::json(r.out).value("succeeded").toInt(), 2) << r.out;
    // Either simulator line counts.
    EXPECT_TRUE(simSays("pelzo " + address(kHall).toStdString() + " hearing audio from") ||
                simSays("pelzo " + address(kHall).toStdString() + " heard"));

    // With --loop it plays until interrupted, then reports as usual.
    r = clitest::run({"/usr/bin/timeout", "--preserve-status", "-s", "INT", "3", cliPath(),
                      "--lang", "en", "play", id(kSpeaker), tone, "--loop", "--json"});
    // timeout sends SIGINT after 3 seconds and --preserve-status passes on the CLI's own status,
    // which must be 0.
    EXPECT_EQ(r.status, 0) << dump(r);
    EXPECT_EQ(clitest::terminalById(clitest::json(r.out), qid(kSpeaker)).value("NOTICE").toString(),
              "played");
}

TEST_F(Cli, UpdateWithCanaryRetriesAndAReport) {
    const QString bundle = file("bundle.tar");
    // Builds the demo bundle with the project's script; a non-zero exit stops the test.
    ASSERT_EQ(std::system(("bash " + qEnvironmentVariable("TESMO_SOURCE_DIR").toStdString() +
                           "/tools/make-bundle/make-bundle.sh demo '" + bundle.toStdString() +
                           "' >/dev/null")
                              .c_str()),
              0);
    const QString report = file("report.json");
    clitest::Result r = cli({"update", id(kHall) + "," + id(kLobby) + "," + id(kDhcp), "--bundle",
                             bundle.toStdString(), "--parallel", "2", "--canary", "--retries", "1",
                             "--report", report.toStdString(), "--json"});
    // Status 1: kHall and kLobby verify app-main 1.2.0 while kDhcp fails.
    EXPECT_EQ(r.status, 1) << dump(r);
    const QJsonObject doc = clitest::json(r.out);
    for (int n : {kHall, kLobby}) {
        const QJsonObject t = clitest::terminalById(doc, qid(n));
        EXPECT_EQ(t.value("RESULT").toString(), "ok") << r.out;
        EXPECT_EQ(t.value("NOTICE").toString(), "verified");
        EXPECT_TRUE(t.value("VERSIONS_AFTER").toString().contains("app-main 1.2.0"));
    }
    EXPECT_EQ(clitest::terminalById(doc, qid(kDhcp)).value("RESULT").toString(), "failed");
    // --retries 1 allows two attempts in all.
    EXPECT_EQ(clitest::terminalById(doc, qid(kDhcp)).value("ATTEMPTS").toString(), "2");

    const QJsonObject saved = clitest::json(readFile(report).toStdString());
    const QJsonArray rows = saved.value("terminals").toArray();
    ASSERT_EQ(rows.size(), 3) << readFile(report).toStdString();
    // The saved report uses lowercase keys, and its result holds "verified" where standard output
    // has RESULT ok with NOTICE verified.
    EXPECT_EQ(rows[0].toObject().value("dev_id").toString(), qid(kHall));
    EXPECT_EQ(rows[0].toObject().value("result").toString(), "verified");
    // The report keeps the target order: kDhcp, third in the list, is the last row.
    EXPECT_EQ(rows[2].toObject().value("result").toString(), "failed");

    // Nothing left to update: up to date, and the report as CSV.
    r = cli({"update", id(kHall), "--bundle", bundle.toStdString(), "--report",
             file("again.csv").toStdString()});
    // kHall already runs what the bundle brings, so the run exits 0 with RESULT up-to-date; the
    // report is written as CSV and read back with Python.
    EXPECT_EQ(r.status, 0) << dump(r);
    const auto csv = clitest::csv(readFile(file("again.csv")).toStdString());
    ASSERT_EQ(csv.size(), 2u);
    EXPECT_EQ(csv[1][0], qid(kHall));
    EXPECT_EQ(csv[1][csv[0].indexOf("RESULT")], "up-to-date");

    // The ports are someone else's: nothing is sent to any terminal.
    QTcpServer holder;
    // Holding TCP port 9208 on every address must make the update exit 1, name the port on
    // standard error and print nothing on standard output.
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 9208));
    r = cli({"update", id(kHall), "--bundle", bundle.toStdString()});
    EXPECT_EQ(r.status, 1) << dump(r);
    EXPECT_NE(r.err.find("9208"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// Standard output carries the result only: with "-c" the log lines go to standard error.
TEST_F(Cli, LogLinesNeverReachStandardOutput) {
    // With -c the log lines go to standard error while the JSON on standard output still lists six
    // terminals.
    const clitest::Result r = cli({"-c", "scan", "--json", "--wait", "800"});
    ASSERT_EQ(r.status, 0) << dump(r);
    EXPECT_EQ(clitest::json(r.out).value("terminals").toArray().size(), kCount) << r.out;
    EXPECT_NE(r.err.find("] [devicediscovery.cpp:"), std::string::npos) << r.err;
    // Without -c standard error stays empty.
    const clitest::Result quiet = cli({"scan", "--json", "--wait", "800"});
    EXPECT_EQ(quiet.err, "");
}

int main(int argc, char** argv) {
    // Set and created before any test calls file().
    gRoot = tesmo::test::isolateEnvironment() + "/files";
    QDir().mkpath(gRoot);
    ::testing::InitGoogleTest(&argc, argv);
    // Root and entering the namespace are both needed; a reason netns::enter gives itself is kept.
    if (::geteuid() != 0 || !netns::enter(&gSkip)) {
        if (gSkip.empty())
            gSkip = "needs root and a private network namespace (terminals use their ports)";
    } else {
        gSim = new netns::Child;
        // The simulator listens on the namespace's broadcast address with speech and pelzo support
        // and the reboot timings the reboot test depends on; a failure without its own reason gets
        // a generic one.
        if (!netns::startSimulator(*gSim, TERMINAL_SIM_PATH, fleet(),
                                   {"--listen", netns::broadcastAddress, "--speech", "--pelzo",
                                    "--reboot-delay", "200", "--reboot-silence", "1500"},
                                   &gSkip) &&
            gSkip.empty())
            gSkip = "terminal-sim did not start";
    }
    int rc;
    {
        // The application lives in its own scope, so it is destroyed before gSim is deleted.
        QCoreApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    delete gSim;
    return rc;
}

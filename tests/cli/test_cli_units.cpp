// The command line's pure parts: the CSV reader, the settings plan, target selection, the
// option grammar and the three output forms (read back with Qt's JSON reader and Python's
// csv module).
#include "cli_run.h"

#include "cli/args.h"
#include "cli/csv.h"
#include "cli/output.h"
#include "cli/plan.h"
#include "cli/target.h"

#include "devicetable/devicesmodel.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace cli;

namespace {

// Copies only the cell text of each record, so the table cases compare cells and ignore the line
// numbers kept per record.
std::vector<std::vector<std::string>> fieldsOf(const CsvResult& r) {
    std::vector<std::vector<std::string>> out;
    for (const CsvRecord& rec : r.records)
        out.push_back(rec.fields);
    return out;
}

// The only columns the plan reader may set. DEV_ID and HW_ADDR are not listed, yet the plan test
// accepts them as the columns that pick the terminal; VOLUME is absent, so a header naming it is
// refused.
const QStringList kSettable = {"DEV_NAME", "AO_VOLUME", "PROTO", "ADDRESS"};

// Hands the string's bytes and length to the reader with the fixed settable list, so a case string
// reaches the reader byte for byte.
bool plan(const std::string& text, Plan* p, QString* error) {
    return readPlan(text.data(), text.size(), kSettable, p, error);
}

// A row with just the three fields the target selectors look at. setBoth makes current and
// reported equal.
DeviceInfo device(const char* id, const char* address, const char* name) {
    DeviceInfo d;
    d.devId.setBoth(id);
    d.address.setBoth(address);
    d.devName.setBoth(QString::fromUtf8(name));
    return d;
}

} // namespace

// Each case feeds raw bytes and expects the parsed cells. CRLF, bare LF and bare CR all end a
// record, and a leading byte order mark is dropped. Quoted fields keep commas, doubled quotes and
// line breaks. Blank lines ("\n" and "\r\n") give no record, while a line of only commas keeps its
// empty cells. A quote inside an unquoted field stays a literal character. Both empty input and a
// lone byte order mark give zero records.
TEST(Csv, ReadsWhatSpreadsheetsWrite) {
    using Rows = std::vector<std::vector<std::string>>;
    const struct {
        std::string text;
        Rows rows;
    } cases[] = {
        {"a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
        {"a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
        {"a,b\r1,2\r", {{"a", "b"}, {"1", "2"}}},
        {"\xEF\xBB\xBF"
         "DEV_ID,DEV_NAME\n",
         {{"DEV_ID", "DEV_NAME"}}},
        {"\"x, y\",\"say \"\"hi\"\"\",\"\"\n", {{"x, y", "say \"hi\"", ""}}},
        {"\"two\r\nlines\",z\r\n", {{"two\r\nlines", "z"}}},
        {"a,,\n\n\r\n,\n", {{"a", "", ""}, {"", ""}}},
        {"x\"y,2\n", {{"x\"y", "2"}}},
        {"", {}},
        {"\xEF\xBB\xBF", {}},
        {"大厅,音柱\n", {{"大厅", "音柱"}}},
    };
    for (const auto& c : cases) {
        const CsvResult r = parseCsv(c.text.data(), c.text.size());
        EXPECT_TRUE(r.ok()) << c.text << ": " << r.error;
        EXPECT_EQ(fieldsOf(r), c.rows) << c.text;
    }
    const CsvResult lines = parseCsv("h\n\"a\nb\"\nc\n", 10);
    ASSERT_EQ(lines.records.size(), 3u);
    EXPECT_EQ(lines.records[1].line, 2);
    EXPECT_EQ(lines.records[2].line, 4);
}

TEST(Csv, ErrorsNameTheLine) {
    const struct {
        std::string text;
        int line;
    } cases[] = {
        {"a,b\n\"open,c\nd\n", 2},
        {"a\n\"x\"y,z\n", 2},
        {"\"multi\nline\" x\n", 2},
    };
    for (const auto& c : cases) {
        const CsvResult r = parseCsv(c.text.data(), c.text.size());
        EXPECT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.errorLine, c.line) << c.text;
    }
}

// Each bad string breaks a different UTF-8 rule: two overlong encodings, an encoded surrogate, a
// code point past the Unicode range, a continuation byte with no lead byte, a sequence cut short,
// and a byte that never occurs in UTF-8.
TEST(Csv, Utf8Check) {
    EXPECT_TRUE(validUtf8("plain"));
    EXPECT_TRUE(validUtf8("大厅 한국 \xF0\x9F\x8E\xB5"));
    for (const char* bad : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "\xB4\xF3", "\xE5\xA4", "\xFF"})
        EXPECT_FALSE(validUtf8(bad)) << bad;
}

TEST(Plan, RowsNameTheirTerminalAndTheirValues) {
    Plan p;
    QString error;
    // Spaces around header names and the byte order mark are stripped. DEV_ID and HW_ADDR pick the
    // terminal and never join the keys. An empty cell sets nothing, so the second row carries only
    // AO_VOLUME. The all-empty row ",,," is skipped without an error.
    ASSERT_TRUE(plan("\xEF\xBB\xBF DEV_ID , HW_ADDR,DEV_NAME,AO_VOLUME\r\n"
                     "T1,,\"Hall, east\",40\r\n"
                     ",02:00:00:00:00:02,,35\r\n"
                     ",,,\r\n"
                     "T3,02:00:00:00:00:03,大厅,\r\n",
                     &p, &error))
        << error.toStdString();
    EXPECT_EQ(p.keys, QStringList({"DEV_NAME", "AO_VOLUME"}));
    ASSERT_EQ(p.rows.size(), 3);
    EXPECT_EQ(p.rows[0].devId, "T1");
    EXPECT_EQ(p.rows[0].values,
              (QList<QPair<QString, QString>>{{"DEV_NAME", "Hall, east"}, {"AO_VOLUME", "40"}}));
    EXPECT_EQ(p.rows[1].devId, "");
    EXPECT_EQ(p.rows[1].hwAddr, "02:00:00:00:00:02");
    EXPECT_EQ(p.rows[1].values, (QList<QPair<QString, QString>>{{"AO_VOLUME", "35"}}));
    // The skipped row still counts as a line, so the third planned row keeps its file line, 5, for
    // messages.
    EXPECT_EQ(p.rows[2].line, 5);
    EXPECT_EQ(p.rows[2].values, (QList<QPair<QString, QString>>{{"DEV_NAME", "大厅"}}));
    // A value with ";" is read; the configurator refuses it per terminal, as in the window.
    ASSERT_TRUE(plan("DEV_ID,DEV_NAME\nT1,a;b\n", &p, &error));
    EXPECT_EQ(p.rows[0].values.first().second, "a;b");
}

// Each message is matched by contains(), so only the part naming the fault and its "line N:"
// prefix is pinned down. A header written with ";" is read as a single cell and gets its own hint
// about the separator.
TEST(Plan, BadPlansSayWhatAndWhere) {
    const struct {
        std::string text;
        const char* says;
    } cases[] = {
        {"", "empty"},
        {"DEV_NAME\nx\n", "line 1: the header names neither DEV_ID nor HW_ADDR"},
        {"DEV_ID,VOLUME\n", "line 1: VOLUME is not a column that can be set"},
        {"DEV_ID;DEV_NAME\n", "separated by \";\""},
        {"DEV_ID,DEV_NAME,DEV_NAME\n", "line 1: column DEV_NAME is named twice"},
        {"DEV_ID,,DEV_NAME\n", "line 1: column 2 has no name"},
        {"DEV_ID,DEV_NAME\nT1,a,b\n", "line 2: more cells"},
        {"DEV_ID,HW_ADDR,DEV_NAME\n,,x\n", "line 2: the row names no terminal"},
        {"DEV_ID,DEV_NAME\nT1,a\nT1,b\n", "line 3: T1 was already planned on line 2"},
        {"DEV_ID,DEV_NAME\n\"T1,a\n", "line 2: a quoted field is not closed"},
        {"DEV_ID,DEV_NAME\nT1,\xC4\xE3\xBA\xC3\n", "line 2: the text is not UTF-8"},
        {"DEV_ID,DEV_NAME\n,\n", "names no terminal"},
    };
    for (const auto& c : cases) {
        Plan p;
        QString error;
        EXPECT_FALSE(plan(c.text, &p, &error)) << c.text;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says)))
            << c.text << " -> " << error.toStdString();
    }
}

// Row indices come back in table order, not selector order ("DEV_NAME=lobby,T1" gives 0 then 2).
// Ids and addresses that match nothing are listed as missing, in the order given and without
// repeats, and a repeated, space-padded T1 is counted once. exact() holds only when every item is
// a plain id or address. "all", a "*" pattern or any COLUMN=value item makes the target inexact.
// "DEV_NAME=hall" must match the whole value, so it selects nothing.
TEST(Targets, SelectorsOfEveryKind) {
    const QVector<DeviceInfo> rows = {device("T1", "10.0.0.1", "hall east"),
                                      device("T2", "10.0.0.2", "hall west"),
                                      device("X9", "10.0.0.3", "lobby")};
    const struct {
        const char* target;
        QVector<int> rows;
        QStringList missing;
        bool exact;
    } cases[] = {
        {"all", {0, 1, 2}, {}, false},
        {"T2", {1}, {}, true},
        {"T1,10.0.0.3", {0, 2}, {}, true},
        {"T1, T1 ,NOPE,10.0.0.9", {0}, {"NOPE", "10.0.0.9"}, true},
        {"T*", {0, 1}, {}, false},
        {"DEV_NAME=hall*", {0, 1}, {}, false},
        {"DEV_NAME=hall", {}, {}, false},
        {"ADDRESS=10.0.0.?", {}, {}, false},
        {"DEV_NAME=lobby,T1", {0, 2}, {}, false},
    };
    for (const auto& c : cases) {
        Target t;
        QString error;
        ASSERT_TRUE(parseTarget(c.target, &t, &error)) << c.target << error.toStdString();
        EXPECT_EQ(selectRows(t, rows), c.rows) << c.target;
        EXPECT_EQ(missingTerminals(t, rows), c.missing) << c.target;
        EXPECT_EQ(t.exact(), c.exact) << c.target;
    }
    // Refused: an empty target, an empty item between commas, an unknown column, and ROW_NUM,
    // which cannot be used as a selector column.
    for (const char* bad : {"", "T1,,T2", "NOSUCH=x", "ROW_NUM=1"}) {
        Target t;
        QString error;
        EXPECT_FALSE(parseTarget(bad, &t, &error)) << bad;
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(Arguments, OptionsValuesAndPositionals) {
    // Each definition is a name and whether the option takes a value.
    const std::vector<OptionDef> defs = {{"json", false}, {"wait", true}, {"c", false}};
    Arguments a;
    QString error;
    // "--wait 50" takes the next word as its value, and the later "--wait=70" replaces it. "-c"
    // takes no value, so "AO_VOLUME=-5" stays a positional even with its leading minus. Everything
    // after "--" is positional, including "--json".
    ASSERT_TRUE(parseArguments(
        {"all", "--wait", "50", "-c", "AO_VOLUME=-5", "--json", "--wait=70", "--", "--json"}, defs,
        false, &a, nullptr, &error));
    EXPECT_EQ(a.positionals, QStringList({"all", "AO_VOLUME=-5", "--json"}));
    EXPECT_EQ(a.value("wait"), "70");
    EXPECT_TRUE(a.has("json") && a.has("c"));
    int consumed = 0;
    Arguments g;
    // With the fourth argument true, parsing stops at the first positional. consumed reports that
    // only "--json" was taken, leaving "scan" and what follows for the command's own parse.
    ASSERT_TRUE(
        parseArguments({"--json", "scan", "--wait", "1"}, defs, true, &g, &consumed, &error));
    EXPECT_EQ(consumed, 1);
    // Failures: an unknown option, a value option with nothing after it, a value given to a flag,
    // and bundled short options.
    for (const QStringList& bad : {QStringList{"--nope"}, QStringList{"--wait"},
                                   QStringList{"--json=1"}, QStringList{"-xy"}}) {
        Arguments b;
        EXPECT_FALSE(parseArguments(bad, defs, false, &b, nullptr, &error))
            << bad.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    // Both bounds are inclusive, so 64 passes and 65 fails. Trailing text such as "4x" fails
    // instead of being cut down to 4.
    int n = 0;
    EXPECT_TRUE(parseNumber("64", 1, 64, &n));
    EXPECT_EQ(n, 64);
    EXPECT_FALSE(parseNumber("65", 1, 64, &n));
    EXPECT_FALSE(parseNumber("4x", 1, 64, &n));
}

TEST(Output, JsonCsvAndTextCarryTheSameRows) {
    // One ok row and one failed row: failedCount is 1, so the exit status is 1.
    Report r;
    r.command = "set";
    r.columns = QStringList{"DEV_ID", "DEV_NAME", kResultColumn, "NOTICE"};
    r.rows = {{"T1", "Hall, \"east\"", kOk, "two\nlines"},
              {"T2", "大厅", kFailed, "Not sent: a value contains ';'"}};
    EXPECT_EQ(r.failedCount(), 1);
    EXPECT_EQ(r.exitStatus(), 1);

    // The JSON form carries the command name, the succeeded and failed counts, and one object per
    // terminal keyed by column, with quotes and Chinese text intact.
    const QJsonObject doc = clitest::json(render(r, Format::Json).toStdString());
    EXPECT_EQ(doc.value("command").toString(), "set");
    EXPECT_EQ(doc.value("succeeded").toInt(), 1);
    EXPECT_EQ(doc.value("failed").toInt(), 1);
    EXPECT_EQ(clitest::terminalById(doc, "T1").value("DEV_NAME").toString(), "Hall, \"east\"");
    EXPECT_EQ(clitest::terminalById(doc, "T2").value("DEV_NAME").toString(), "大厅");

    // Read back with Python's csv module, the output is the header plus the two rows unchanged, so
    // the quoted comma, the doubled quotes and the line break inside a cell all survive.
    const auto rows = clitest::csv(render(r, Format::Csv).toStdString());
    ASSERT_EQ(rows.size(), 3u) << rows[0].join('|').toStdString();
    EXPECT_EQ(rows[0], r.columns);
    EXPECT_EQ(rows[1], r.rows[0]);
    EXPECT_EQ(rows[2], r.rows[1]);

    // The final newline leaves an empty fourth piece after the header and the two rows.
    const QStringList text = QString::fromUtf8(render(r, Format::Text)).split('\n');
    ASSERT_EQ(text.size(), 4); // three lines and the end
    // Columns line up on the screen: "大厅" takes the width of four characters.
    EXPECT_EQ(text[1].indexOf("ok"), text[0].indexOf(kResultColumn));
    // Alignment is measured in display width, not in characters, because the wide Chinese name
    // would otherwise push "failed" to the right.
    EXPECT_EQ(displayWidth(text[2].left(text[2].indexOf("failed"))),
              displayWidth(text[0].left(text[0].indexOf(kResultColumn))));
    // In the text form the line break inside the NOTICE cell becomes a space, so each row stays on
    // one line.
    EXPECT_TRUE(text[1].contains("two lines"));

    // A report without a result column exits 0, and its JSON leaves out the failed count.
    Report scan;
    scan.command = "scan";
    scan.columns = QStringList{"DEV_ID"};
    EXPECT_EQ(scan.exitStatus(), 0);
    EXPECT_FALSE(clitest::json(render(scan, Format::Json).toStdString()).contains("failed"));
    // The same report with no rows still exits 1, even though no row failed.
    Report none = r;
    none.rows.clear();
    EXPECT_EQ(none.exitStatus(), 1);
}

// The application object is built before gtest starts and lives until RUN_ALL_TESTS returns, so
// every Qt class the tests use has an instance to run under.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

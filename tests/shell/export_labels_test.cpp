// What the main window takes out of the program: the CSV device list (read back with
// Python's csv module), device labels (painted by the same code into images and, through
// the window's printing, into PDF files read back with poppler's tools) and the printer
// settings dialog.
#include "boxanswerer.h"
#include "command.h"
#include "devicetable/devicesmodel.h"
#include "shell/app_settings.h"
#include "shell/devicelistcsv.h"
#include "shell/labelprint.h"
#include "shell/mainwindow.h"
#include "shell/printersettingdlg.h"
#include "test_support.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QIntValidator>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace settings = tesmo::settings;

namespace {

// The last two characters of id form the end of the hardware address and the last one the end of
// the IP: "D02" gives 00:11:22:33:44:02 and 10.1.1.2. name becomes the reported devName.
DeviceInfo device(const QString& id, const QString& name, const QString& serial = "S-1") {
    DeviceInfo d;
    d.devId.setBoth(id);
    d.devName.setBoth(name);
    d.hwAddr.setBoth("00:11:22:33:44:" + id.right(2));
    d.devSerial.setBoth(serial);
    d.address.setBoth("10.1.1." + id.right(1));
    d.netmask.setBoth("255.255.255.0");
    d.gateway.setBoth("10.1.1.254");
    d.server.setBoth("10.1.1.200");
    d.port.setBoth("9000");
    // What a row holds besides its reported values does not reach the file.
    d.devName.current = "edited, not sent";
    return d;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ExportLabelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Dialogs the window opens go through this runner instead of being shown, so a test can
        // count them and act on them in onOpen.
        window.setDialogRunner([this](QDialog& dialog) {
            ++opened;
            if (onOpen)
                onOpen(dialog);
        });
    }

    void addRows(const QVector<DeviceInfo>& rows) {
        for (const DeviceInfo& d : rows)
            window.model()->addOrUpdate(d);
    }
    // Selects whole rows by reported DEV_ID, in the order given, with the last matching row
    // winning; an unknown id leaves row at -1. The selection order is the order rows reach the
    // CSV, as the first test shows with D02 written before D01.
    void select(std::initializer_list<const char*> ids) {
        QItemSelectionModel* sel = window.tableView()->selectionModel();
        sel->clearSelection();
        for (const char* id : ids) {
            int row = -1;
            for (int r = 0; r < window.model()->rowCount(); ++r)
                if (window.model()->deviceAt(r)->devId.reported == QLatin1String(id))
                    row = r;
            sel->select(window.model()->index(row, 1),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    void saveTo(const QString& path) {
        // The chooser counts its calls and records the offered folder. Tests can then see whether
        // the file dialog was reached and which folder it started in.
        window.setSaveFileChooser([this, path](QWidget*, const QString& caption,
                                               const QString& folder, const QString& filter) {
            ++chooserCalls;
            EXPECT_EQ(caption, "save");
            EXPECT_EQ(filter, "Excel File(*.csv)");
            offeredFolder = folder;
            return path;
        });
    }
    // Prints into numbered PDF files of this test's folder.
    void printToPdf() {
        // The first factory names a default printer. The second makes a PDF printer writing
        // job-N.pdf, with N counting up from 0 for each printer made.
        window.setLabelPrinters({[] { return QStringLiteral("label printer"); },
                                 [this] {
                                     auto p =
                                         std::make_unique<QPrinter>(QPrinter::ScreenResolution);
                                     p->setOutputFormat(QPrinter::PdfFormat);
                                     p->setOutputFileName(jobFile(jobs++));
                                     return p;
                                 }});
    }
    QString jobFile(int n) const { return dir.filePath(QStringLiteral("job-%1.pdf").arg(n)); }

    QTemporaryDir dir;
    MainWindow window;
    int opened = 0;
    std::function<void(QDialog&)> onOpen;
    int chooserCalls = 0;
    QString offeredFolder;
    int jobs = 0;
};

// The rows of a CSV file as Python's csv module reads them.
QJsonArray csvRows(const QString& path) {
    // Runs python3 on the file and parses the JSON it prints. A failing command is flagged by the
    // EXPECT and yields an empty array.
    std::string out;
    const int rc = command::run("python3 -c 'import csv, json, sys; "
                                "print(json.dumps(list(csv.reader(open(sys.argv[1], newline=\"\", "
                                "encoding=\"utf-8\")))))' " +
                                    command::quote(path.toStdString()),
                                &out);
    EXPECT_EQ(rc, 0) << out;
    return QJsonDocument::fromJson(QByteArray::fromStdString(out)).array();
}

QJsonArray row(std::initializer_list<const char*> fields) {
    QJsonArray out;
    for (const char* f : fields)
        out.append(QString::fromUtf8(f));
    return out;
}

} // namespace

TEST_F(ExportLabelsTest, TwoRowsGiveAHeaderAndTwoLinesWithTheTabBeforeTheSerial) {
    // Rows follow the selection, so D02 comes first. Each serial is written after a tab, so "0012"
    // becomes "\t0012".
    addRows({device("D01", "hall"), device("D02", "大厅 音柱", "0012")});
    select({"D02", "D01"});
    const QString path = dir.filePath("list.csv");
    saveTo(path);
    window.action(MainWindow::ExportAction)->trigger();
    EXPECT_EQ(offeredFolder, ".");
    EXPECT_EQ(readFile(path).toStdString(),
              "DEV_ID,HW_ADDR,DEV_SERIAL,DEV_NAME,ADDRESS,NETMASK,GATEWAY,BROADCAST_SERVER,"
              "BROADCAST_PORT\n"
              "D02,00:11:22:33:44:02,\t0012,大厅 音柱,10.1.1.2,255.255.255.0,10.1.1.254,"
              "10.1.1.200,9000\n"
              "D01,00:11:22:33:44:01,\tS-1,hall,10.1.1.1,255.255.255.0,10.1.1.254,10.1.1.200,"
              "9000\n");
    // The folder is offered next time and kept in the settings.
    EXPECT_EQ(window.exportPath(), dir.path());
    EXPECT_EQ(settings::value(settings::exportPath), dir.path());
    // A second export offers the stored folder. The chooser returns the same path, so list.csv is
    // overwritten and stays the only file.
    window.exportDeviceInfo();
    EXPECT_EQ(offeredFolder, dir.path());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"list.csv"});
}

// A comma, a quote or a line break inside a value no longer shifts the columns after it.
TEST_F(ExportLabelsTest, ValuesWithCommasQuotesAndLineBreaksKeepTheirColumns) {
    // A field holding a comma, a double quote, CR or LF is wrapped in double quotes, with inner
    // quotes doubled. The serial's tab goes inside those quotes, so "7,8" becomes a quoted
    // "\t7,8". Python's reader must still see nine fields per row.
    addRows({device("D01", "Hall, east"), device("D02", "say \"hi\""),
             device("D03", "two\nlines", "7,8")});
    select({"D01", "D02", "D03"});
    const QString path = dir.filePath("quoted.csv");
    saveTo(path);
    window.exportDeviceInfo();
    const QByteArray text = readFile(path);
    EXPECT_NE(text.indexOf(",\"Hall, east\","), -1) << text.toStdString();
    EXPECT_NE(text.indexOf(",\"say \"\"hi\"\"\","), -1) << text.toStdString();
    EXPECT_NE(text.indexOf(",\"\t7,8\",\"two\nlines\","), -1) << text.toStdString();
    const QJsonArray rows = csvRows(path);
    // A header and three rows: the line break inside D03's name does not start a new row.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1].toArray(), row({"D01", "00:11:22:33:44:01", "\tS-1", "Hall, east", "10.1.1.1",
                                      "255.255.255.0", "10.1.1.254", "10.1.1.200", "9000"}));
    EXPECT_EQ(rows[2].toArray()[3].toString(), "say \"hi\"");
    EXPECT_EQ(rows[3].toArray(), row({"D03", "00:11:22:33:44:03", "\t7,8", "two\nlines", "10.1.1.3",
                                      "255.255.255.0", "10.1.1.254", "10.1.1.200", "9000"}));
    // Plain and empty fields stay unquoted, while a lone CR forces quotes.
    EXPECT_EQ(csvField("plain"), "plain");
    EXPECT_EQ(csvField(""), "");
    EXPECT_EQ(csvField("a\rb"), "\"a\rb\"");
}

TEST_F(ExportLabelsTest, AFailedExportIsReportedAndLeavesNoHalfFile) {
    addRows({device("D01", "hall")});
    // Nothing selected: no file dialog at all, and the status bar says why.
    saveTo(dir.filePath("never.csv"));
    // With no selection, the chooser is never called.
    window.exportDeviceInfo();
    EXPECT_EQ(chooserCalls, 0);
    EXPECT_EQ(window.messageLabel()->text(), "Select the terminals in the table first");
    select({"D01"});
    // Cancelled: nothing written.
    saveTo(QString());
    // An empty path cancels: the chooser has now been called once and nothing was written.
    window.exportDeviceInfo();
    EXPECT_EQ(chooserCalls, 1);

    const QString missing = dir.filePath("no/such/list.csv");
    saveTo(missing);
    {
        // The box text ends with the system's reason after the path, so only its start is
        // compared.
        BoxAnswerer boxes({QMessageBox::Ok});
        window.exportDeviceInfo();
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].title, "error");
        EXPECT_TRUE(boxes.seen()[0].text.startsWith("The device list could not be written to " +
                                                    missing + ": "))
            << boxes.seen()[0].text.toStdString();
    }
    EXPECT_FALSE(QFile::exists(missing));

    // A write cut short by a file size limit keeps the earlier file as it was.
    const QString kept = dir.filePath("kept.csv");
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier");
    }
    QVector<DeviceInfo> many;
    // Devices M10 to M98 make 89 more rows of about 80 bytes each, far beyond the 512-byte limit
    // set below.
    for (int i = 10; i < 99; ++i)
        many.append(device(QStringLiteral("M%1").arg(i), "name"));
    addRows(many);
    window.tableView()->selectAll();
    saveTo(kept);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // With SIGXFSZ ignored, the oversized write fails instead of ending the process. The limit is
    // restored right after the export.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 512;
    BoxAnswerer boxes({QMessageBox::Ok});
    setrlimit(RLIMIT_FSIZE, &small);
    window.exportDeviceInfo();
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(boxes.seen().size(), 1u);
    // kept.csv keeps its earlier bytes, and no temporary file remains beside it.
    EXPECT_EQ(readFile(kept), "earlier");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.csv"});
}

TEST_F(ExportLabelsTest, NameSizesFollowTheReductionTable) {
    // The reduction depends on the name's UTF-8 length: 0 up to 14 bytes, 2 at 15, 4 at 16 and 17,
    // 6 at 18 and 19, and 8 from 20 bytes on.
    const int want[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 4, 4, 6, 6, 8, 8, 8};
    for (int bytes = 0; bytes < int(std::size(want)); ++bytes)
        EXPECT_EQ(labelNameReduction(bytes), want[bytes]) << bytes;
    EXPECT_EQ(labelNameReduction(200), 8);
    const struct {
        QString name;
        int size;
    } cases[] = {
        {QString(14, 'A'), 16},
        {QString(15, 'A'), 14},
        {QString(17, 'A'), 12},
        {QString(19, 'A'), 10},
        {QString(20, 'A'), 8},
        {QString(40, 'A'), 8},
        {"大厅音柱AB", 16} /* 14 bytes */,
        {"大厅音柱ABC", 14},
        {"大厅东音柱", 14} /* 15 bytes */,
    };
    // The name's point size is nameSize minus the reduction, so 15 letters give 16 - 2 = 14. Each
    // Han character takes three bytes: four of them plus two letters make 14 bytes and size 16,
    // and one more letter makes 15 bytes and size 14.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const auto lines = labelLines(c.name, "CODE", 16, 11);
        EXPECT_EQ(lines[0].text, c.name);
        EXPECT_EQ(lines[0].font.pointSize(), c.size);
        EXPECT_EQ(lines[0].font.family(), "黑体");
        EXPECT_EQ(lines[0].font.weight(), 87);
        // The name's baseline is at y 30 and the code's at y 60, both at x 0. The code keeps its
        // own size, 11 here.
        EXPECT_EQ(lines[0].baseline, QPoint(0, 30));
        EXPECT_EQ(lines[1].text, "CODE");
        EXPECT_EQ(lines[1].font.pointSize(), 11);
        EXPECT_EQ(lines[1].font.weight(), 87);
        EXPECT_EQ(lines[1].baseline, QPoint(0, 60));
    }
}

namespace {

// A label painted into an image of 30 x 20 mm at 96 dots per inch.
QImage render(const QString& name, const QString& code, int nameSize, int codeSize) {
    // 30 mm at 96 dots per inch is 30 / 25.4 × 96 ≈ 113 pixels, and 20 mm is ≈ 76. 3780 dots per
    // metre is 96 dots per inch.
    QImage image(113, 76, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintLabel(painter, labelLines(name, code, nameSize, codeSize));
    painter.end();
    return image;
}

// First and last row holding ink between rows `from` and `to`.
std::pair<int, int> inkRows(const QImage& image, int from, int to) {
    // Scans rows from `from` up to, but not including, `to`. A row counts once one pixel is darker
    // than gray 128, and both results stay -1 when no row has ink.
    int first = -1;
    int last = -1;
    for (int y = from; y < to; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return {first, last};
}

} // namespace

// Capitals and digits sit on their baselines (y 30 and y 60), and the name's ink shrinks with
// its length.
TEST_F(ExportLabelsTest, TheLinesSitOnTheirBaselinesAtTheirSizes) {
    const QImage full = render("HHHHHHHHHHHHHH", "8888", 16, 12); // 14 bytes: 16 pt
    // Rows 0 to 30 hold the name and rows 31 to 75 the code. The bounds allow the last inked row
    // to be up to two rows above its baseline.
    const auto [nameTop, nameBottom] = inkRows(full, 0, 31);
    const auto [codeTop, codeBottom] = inkRows(full, 31, 76);
    EXPECT_GE(nameBottom, 28);
    EXPECT_LE(nameBottom, 30);
    EXPECT_GE(codeBottom, 58);
    EXPECT_LE(codeBottom, 60);
    EXPECT_GT(codeTop, 31);
    const int capital16 = nameBottom - nameTop + 1;

    const QImage reduced = render("HHHHHHHHHHHHHHHHHHHH", "8888", 16, 12); // 20 bytes: 8 pt
    const auto [smallTop, smallBottom] = inkRows(reduced, 0, 31);
    EXPECT_GE(smallBottom, 28);
    EXPECT_LE(smallBottom, 30);
    const int capital8 = smallBottom - smallTop + 1;
    // At 8 pt the capitals should be half as tall as at 16 pt, and the tolerance covers
    // whole-pixel rounding.
    EXPECT_NEAR(double(capital8) / capital16, 0.5, 0.15) << capital8 << " / " << capital16;
}

// Three selected devices: three one-page jobs of 30 x 20 mm, each with the name over the code,
// the name's height following the reduction table.
TEST_F(ExportLabelsTest, EachSelectedDeviceIsOneJobOfOneLabel) {
    // pdfinfo and pdftotext come from poppler-utils; without them the test stops here.
    ASSERT_EQ(command::run("command -v pdftotext && command -v pdfinfo"), 0)
        << "poppler-utils is missing: run scripts/setup.sh";
    addRows({device("D01", QString(14, 'l')), device("D02", QString(15, 'l')),
             device("D03", QString(20, 'l'))});
    select({"D01", "D02", "D03"});
    printToPdf();
    BoxAnswerer boxes({});
    QAction* print = nullptr;
    // The print action is found in the context menu by its text.
    for (QAction* a : window.contextMenu()->actions())
        if (a->text() == "打印设备编码,别名")
            print = a;
    ASSERT_NE(print, nullptr);
    print->trigger();
    EXPECT_TRUE(boxes.seen().empty());
    ASSERT_EQ(jobs, 3);

    double firstHeight = 0;
    // Fourteen 'l' keep 16 pt, fifteen give 14 pt and twenty give 8 pt. Heights are therefore
    // compared with the first label's as 1, 14/16 and 8/16.
    const double ratios[] = {1.0, 14.0 / 16, 8.0 / 16};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        std::string info;
        ASSERT_EQ(command::run("pdfinfo " + command::quote(jobFile(n).toStdString()), &info), 0);
        // 30 x 20 mm is 85.04 x 56.69 points; PDF page boxes are whole points.
        EXPECT_TRUE(
            QRegularExpression("\nPages: +1\n").match(QString::fromStdString(info)).hasMatch())
            << info;
        EXPECT_TRUE(QRegularExpression("\nPage size: +85 x 57 pts\n")
                        .match(QString::fromStdString(info))
                        .hasMatch())
            << info;
        std::string words;
        ASSERT_EQ(command::run("pdftotext -bbox " + command::quote(jobFile(n).toStdString()) + " -",
                               &words),
                  0);
        // <word xMin="..." yMin="..." xMax="..." yMax="...">TEXT</word>
        const QRegularExpression word(
            R"re(<word xMin="[0-9.]+" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="([0-9.]+)">([^<]*)</word>)re");
        // Names made of one repeated letter contain no spaces, so each page must hold exactly two
        // words, the name first.
        std::vector<std::tuple<double, double, QString>> found;
        auto it = word.globalMatch(QString::fromStdString(words));
        while (it.hasNext()) {
            const auto m = it.next();
            found.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3));
        }
        ASSERT_EQ(found.size(), 2u) << words;
        const DeviceInfo* d = window.model()->find(QStringLiteral("D0%1").arg(n + 1));
        EXPECT_EQ(std::get<2>(found[0]), d->devName.reported);
        EXPECT_EQ(std::get<2>(found[1]), d->devId.reported);
        // pdftotext's boxes measure y downwards from the top, so a smaller yMax means higher on
        // the page.
        EXPECT_LT(std::get<1>(found[0]), std::get<1>(found[1])); // the name above the code
        const double height = std::get<1>(found[0]) - std::get<0>(found[0]);
        if (n == 0)
            firstHeight = height;
        EXPECT_NEAR(height / firstHeight, ratios[n], 0.03) << height;
    }
}

TEST_F(ExportLabelsTest, WithoutADefaultPrinterABoxSaysSoAndNothingIsPrinted) {
    addRows({device("D01", "hall")});
    int made = 0;
    // The first factory returns an empty name. The window must then show the box without calling
    // the second factory, which made staying 0 confirms.
    window.setLabelPrinters({[] { return QString(); },
                             [&made] {
                                 ++made;
                                 return std::make_unique<QPrinter>();
                             }});
    // Nothing selected: not even the box, but the status bar says why.
    {
        BoxAnswerer boxes({});
        window.printerDevicesInfo();
        EXPECT_TRUE(boxes.seen().empty());
        EXPECT_EQ(window.messageLabel()->text(), "Select the terminals in the table first");
    }
    select({"D01"});
    BoxAnswerer boxes({QMessageBox::Ok});
    window.printerDevicesInfo();
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].title, "error");
    EXPECT_EQ(boxes.seen()[0].text, "未发现可以打印机,请检查是否安装驱动");
    EXPECT_EQ(made, 0);
}

// A printer that cannot be painted on (here: a PDF file in a folder that does not exist) is
// not left to the log: one box names the devices whose labels were not printed, and the
// other devices still get theirs.
TEST_F(ExportLabelsTest, LabelsThatCannotBePrintedAreNamedInOneBox) {
    addRows({device("D01", "hall"), device("D02", "yard"), device("D03", "gate")});
    select({"D01", "D02", "D03"});
    window.setLabelPrinters({[] { return QStringLiteral("label printer"); },
                             [this] {
                                 // The second printer made (jobs is 1) points into a missing
                                 // folder, so painting on it fails while jobs 0 and 2 write their
                                 // files.
                                 auto p = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
                                 p->setOutputFormat(QPrinter::PdfFormat);
                                 // The second job goes nowhere.
                                 p->setOutputFileName(jobs == 1 ? dir.filePath("no/such/x.pdf")
                                                                : jobFile(jobs));
                                 ++jobs;
                                 return p;
                             }});
    // All three devices are tried, and one box lists only D02 together with the printer's name.
    BoxAnswerer boxes({QMessageBox::Ok});
    window.printerDevicesInfo();
    EXPECT_EQ(jobs, 3);
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].title, "error");
    EXPECT_EQ(boxes.seen()[0].text, "The labels of D02 could not be printed on the printer label "
                                    "printer");
    EXPECT_TRUE(QFile::exists(jobFile(0)));
    EXPECT_TRUE(QFile::exists(jobFile(2)));
}

TEST_F(ExportLabelsTest, PrinterSettingsAreStoredAsTheyAreTyped) {
    settings::setValue(settings::devNameFontSize, "18");
    // Runs while the window holds the dialog open. Each field edit is stored at once, and the
    // window's sizes follow it, as the checks after each edit show.
    onOpen = [&](QDialog& dialog) {
        auto* printer = qobject_cast<PrinterSettingDlg*>(&dialog);
        ASSERT_NE(printer, nullptr);
        EXPECT_EQ(printer->windowTitle(), "Printer Setting");
        EXPECT_EQ(printer->devNameField()->text(), "18");
        EXPECT_EQ(printer->codeField()->text(), "16");
        const QValidator* v = printer->codeField()->validator();
        ASSERT_NE(v, nullptr);
        QString text = "abc";
        int pos = 0;
        // The code field's validator refuses letters but accepts a negative number.
        EXPECT_EQ(v->validate(text, pos), QValidator::Invalid);
        text = "-3";
        EXPECT_EQ(v->validate(text, pos), QValidator::Acceptable);
        printer->devNameField()->setText("20");
        EXPECT_EQ(window.devNameFontSize(), 20);
        EXPECT_EQ(settings::value(settings::devNameFontSize), "20");
        // Clearing the field stores "0".
        printer->codeField()->clear();
        EXPECT_EQ(window.codeFontSize(), 0);
        EXPECT_EQ(settings::value(settings::codeFontSize), "0");
        printer->codeField()->setText("-3");
        EXPECT_EQ(settings::value(settings::codeFontSize), "-3");
        bool labelsWide = true;
        for (QLabel* l : printer->findChildren<QLabel*>())
            if (l->text() == "dev name font size: " || l->text() == "code font size: ")
                labelsWide = labelsWide && l->minimumWidth() == 300;
        EXPECT_TRUE(labelsWide);
    };
    ASSERT_TRUE(window.action(MainWindow::PrinterSettingAction)->isEnabled());
    window.action(MainWindow::PrinterSettingAction)->trigger();
    EXPECT_EQ(opened, 1);
    // The next label uses the stored sizes.
    PrinterSettingDlg reopened;
    EXPECT_EQ(reopened.devNameField()->text(), "20");
    EXPECT_EQ(reopened.codeField()->text(), "-3");
    // Settings persist across the tests in this process, so the code size is set back to its
    // default "16".
    settings::setValue(settings::codeFontSize, "16");
}

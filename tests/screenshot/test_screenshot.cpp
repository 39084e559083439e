// tesmo-screenshot renders the main window and every dialog in each language with the demo
// site's terminals and bundle: one readable, non-blank picture for each, and a clear
// refusal of a fleet file it cannot read.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Together with kLanguages this gives the expected file names: each picture joined with each
// language as "picture-lang.png", so 10 pictures by 3 languages makes 30 files.
const char* const kPictures[] = {"mainwindow", "update", "batch",   "tts",         "playback",
                                 "export",     "import", "printer", "contextmenu", "search2"};
const char* const kLanguages[] = {"zh", "en", "kr"};

// If TESMO_SOURCE_DIR is unset, this is empty and every script and fleet path built from it starts
// at the filesystem root.
QString source() {
    return QString::fromLocal8Bit(qgetenv("TESMO_SOURCE_DIR"));
}

struct ToolRun {
    int status = -1;
    QByteArray out, err;
};

// The status stays -1 when the tool runs past 100 s or crashes, so such a run fails every status
// check. Standard output and standard error are kept apart, so tests can look for "wrote" lines in
// one and refusals in the other.
ToolRun screenshot(const QStringList& args, const QString& home) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Settings and the single-instance socket of the test's own.
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("TMPDIR", home);
    p.setProcessEnvironment(env);
    p.start(SCREENSHOT_PATH, args);
    ToolRun r;
    if (p.waitForFinished(100000) && p.exitStatus() == QProcess::NormalExit)
        r.status = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Colours of a sample of pixels: a blank or one-colour picture has one.
int colours(const QImage& image) {
    // Sampling every 7th pixel each way, a 100×30 picture gives 15×5 = 75 samples.
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            seen.insert(image.pixel(x, y));
    return seen.size();
}

} // namespace

TEST(Screenshot, OnePicturePerDialogAndLanguage) {
    QTemporaryDir home, out;
    const QString bundle = home.filePath("demo-bundle.tar");
    // The bundle is built into the temporary home first. The tool is then asked for all three
    // languages in a single run.
    ASSERT_EQ(
        QProcess::execute("bash", {source() + "/tools/make-bundle/make-bundle.sh", "demo", bundle}),
        0);
    const ToolRun r = screenshot({"--fleet", source() + "/scripts/demo-site.fleet", "--bundle",
                                  bundle, out.path(), "zh", "en", "kr"},
                                 home.path());
    ASSERT_EQ(r.status, 0) << r.out.constData() << r.err.constData();

    QStringList expected;
    for (const char* lang : kLanguages)
        for (const char* picture : kPictures)
            expected << QStringLiteral("%1-%2.png").arg(picture, lang);
    // Both lists are sorted by name, so the comparison fails on any missing or extra picture.
    QStringList written = QDir(out.path()).entryList({"*.png"}, QDir::Files, QDir::Name);
    expected.sort();
    EXPECT_EQ(written, expected);
    for (const QString& name : expected) {
        const QImage image(out.filePath(name));
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        EXPECT_GE(image.width(), 100) << name.toStdString();
        EXPECT_GE(image.height(), 30) << name.toStdString();
        EXPECT_GE(colours(image), 3) << name.toStdString();
        // Each picture must also be announced on standard output with its full path.
        EXPECT_TRUE(r.out.contains(("wrote " + out.filePath(name)).toUtf8())) << name.toStdString();
    }
}

TEST(Screenshot, RefusesWhatItCannotRender) {
    QTemporaryDir home, out;
    struct Case {
        QStringList args;
        int status;
        const char* says;
    } cases[] = {
        {{"--fleet", home.filePath("missing.fleet"), out.path()}, 1, "cannot read"},
        {{"--fleet", source() + "/scripts/demo-site.fleet", "--bundle",
          home.filePath("missing.tar"), out.path()},
         1,
         "missing.tar"},
        {{out.path()}, 2, "usage"},
        {{"--fleet", source() + "/scripts/demo-site.fleet", out.path(), "fr"}, 2, "usage"},
    };
    // The cases share one output directory, so a picture left by any case also fails the later
    // cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolRun r = screenshot(c.args, home.path());
        EXPECT_EQ(r.status, c.status) << r.err.constData();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.constData();
        EXPECT_TRUE(QDir(out.path()).entryList({"*.png"}).isEmpty());
    }
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Set before QGuiApplication so the test itself needs no display to load the pictures.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

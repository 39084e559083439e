// The demo's update bundle (make-bundle.sh demo, built with GNU tar as scripts/run.sh does)
// against the demo site's terminals: it loads, offers every terminal packages for its
// architecture and type (what the file-transfer server lists), covers each app a terminal
// runs, and leaves some terminals out of date and some current, so the update dialog has
// work and "already up to date" answers to show.
#include "bundle_fixture.h"
#include "demo_site.h"
#include "qtapp.h"
#include "update/kubbundle.h"
#include "update/versioncompare.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(DemoBundle, LoadsAndServesEveryTerminalOfTheDemoSite) {
    ensureQtApp();
    std::string why;
    const sim::Fleet site = demo_site::terminals(&why);
    ASSERT_FALSE(site.empty()) << why;

    QTemporaryDir dir;
    const QString path = dir.filePath("demo-bundle.tar");
    ASSERT_TRUE(fixture::run({"demo", path}));
    KubBundle bundle;
    bundle.setAutoPump(false);
    bundle.setAddressSource([] { return QStringList{"10.77.0.1"}; });
    bundle.setPublisher([](const QString&, const QString&, const QByteArray&) {});
    QString error;
    ASSERT_TRUE(bundle.load(path, &error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const QList<BundleEntry> entries = bundle.entries();

    int outdated = 0, current = 0;
    for (const sim::Terminal& t : site) {
        const std::string id = demo_site::key(t, "DEV_ID");
        const QByteArray arch = QByteArray::fromStdString(demo_site::setting(t, "@arch", "armv7"));
        const QByteArray type =
            QByteArray::fromStdString(demo_site::setting(t, "@type", "speaker"));
        QList<BundleEntry> offered;
        for (const BundleEntry& e : entries)
            if (e.arch == arch && e.type == type)
                offered << e;
        EXPECT_FALSE(offered.isEmpty()) << id << " " << arch.constData() << "/" << type.constData();
        for (const BundleEntry& e : offered) {
            EXPECT_TRUE(bundle.contentFor(e.id, "10.77.0.1").has_value()) << id << " " << e.id;
            EXPECT_GT(e.size("10.77.0.1"), 0) << id << " " << e.name.constData();
        }
        for (const auto& [name, version] : demo_site::apps(t)) {
            const BundleEntry* package = nullptr;
            for (const BundleEntry& e : offered)
                if (e.name.toStdString() == name)
                    package = &e;
            ASSERT_NE(package, nullptr) << id << " runs " << name << " that the bundle lacks";
            const int order = update::compareVersions(version, package->version.toStdString());
            EXPECT_LE(order, 0) << id << " " << name << " is newer than the bundle's";
            (order < 0 ? outdated : current)++;
        }
        // The version in the table (AV) is the terminal's first app.
        ASSERT_FALSE(demo_site::apps(t).empty()) << id;
        EXPECT_EQ(demo_site::key(t, "AV"), demo_site::apps(t).front().second) << id;
    }
    EXPECT_GE(outdated, 5);
    EXPECT_GE(current, 5);
}

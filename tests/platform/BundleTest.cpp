#include "platform/Bundle.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orvel;

namespace {

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(resources()));
        ASSERT_TRUE(writePropertyListToFile(
            QVariantMap{{QStringLiteral("NSUIElement"), QStringLiteral("0")}, {QStringLiteral("CFBundleName"), QStringLiteral("Glimmerdeck")}},
            resources() + QStringLiteral("/Info.plist")));
        QFile ui(resources() + QStringLiteral("/MainMenu.ui"));
        ASSERT_TRUE(ui.open(QIODevice::WriteOnly));
    }
    QString resources() const { return dir.filePath(QStringLiteral("resources")); }
    QString userCopy() const { return dir.filePath(QStringLiteral("config/Glimmerdeck/Info.plist")); }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(BundleTest, ReadsTheInstalledInformationFile) {
    Bundle bundle(resources(), userCopy());
    EXPECT_EQ(bundle.objectForInfoDictionaryKey(QStringLiteral("NSUIElement")).toString(), QStringLiteral("0"));
    EXPECT_EQ(bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString(), QStringLiteral("Glimmerdeck"));
    EXPECT_FALSE(bundle.objectForInfoDictionaryKey(QStringLiteral("Absent")).isValid());
}

TEST_F(BundleTest, TheUserCopyTakesThePlaceOfTheInstalledFileAtTheNextStart) {
    const QByteArray installed = [&] {
        QFile f(resources() + QStringLiteral("/Info.plist"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    {
        Bundle running(resources(), userCopy());
        EXPECT_EQ(running.infoDictionary().value(QStringLiteral("NSUIElement")).toString(), QStringLiteral("0"));
        ASSERT_TRUE(running.writeInfoDictionaryValue(QStringLiteral("NSUIElement"), QStringLiteral("1")));
        // The running application keeps the mode it started in.
        EXPECT_EQ(running.infoDictionary().value(QStringLiteral("NSUIElement")).toString(), QStringLiteral("0"));
    }
    Bundle next(resources(), userCopy());
    EXPECT_EQ(next.objectForInfoDictionaryKey(QStringLiteral("NSUIElement")).toString(), QStringLiteral("1"));
    EXPECT_EQ(next.objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString(), QStringLiteral("Glimmerdeck"));

    QFile f(resources() + QStringLiteral("/Info.plist"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), installed);  // the installed file is never written
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(userCopy()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A copy an earlier version wrote whole keeps the user's values, and every other key is
// read from the installed file: its version, and a key it has gained since. What is set
// now goes into the copy alone, and keys the user may not set are refused.
TEST_F(BundleTest, AUserCopyFromAnEarlierVersionGivesOnlyTheKeysAUserMaySet) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(userCopy()).absolutePath()));
    ASSERT_TRUE(writePropertyListToFile(QVariantMap{{QStringLiteral("NSUIElement"), QStringLiteral("1")},
                                                    {QStringLiteral("CFBundleName"), QStringLiteral("Glimmerdeck")},
                                                    {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("0.9")},
                                                    {QStringLiteral("CFBundleVersion"), QStringLiteral("0.9")}},
                                        userCopy()));
    ASSERT_TRUE(writePropertyListToFile(QVariantMap{{QStringLiteral("NSUIElement"), QStringLiteral("0")},
                                                    {QStringLiteral("CFBundleName"), QStringLiteral("Glimmerdeck")},
                                                    {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.2")},
                                                    {QStringLiteral("CFBundleVersion"), QStringLiteral("1.2")},
                                                    {QStringLiteral("CFBundleHelpBookName"), QStringLiteral("Help")}},
                                        resources() + QStringLiteral("/Info.plist")));
    Bundle bundle(resources(), userCopy());
    EXPECT_EQ(bundle.objectForInfoDictionaryKey(QStringLiteral("NSUIElement")).toString(), QStringLiteral("1"));
    EXPECT_EQ(bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString(), QStringLiteral("1.2"));
    EXPECT_EQ(bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).toString(), QStringLiteral("1.2"));
    EXPECT_EQ(bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleHelpBookName")).toString(), QStringLiteral("Help"));

    // Writing keeps the user's keys and drops the rest of the old copy.
    ASSERT_TRUE(bundle.writeInfoDictionaryValue(QStringLiteral("GlimmerdeckUpdateListURL"),
                                                QStringLiteral("https://example.org/Updates.plist")));
    EXPECT_EQ(propertyListFromFile(userCopy()).toMap(),
              (QVariantMap{{QStringLiteral("NSUIElement"), QStringLiteral("1")},
                           {QStringLiteral("GlimmerdeckUpdateListURL"), QStringLiteral("https://example.org/Updates.plist")}}));
    EXPECT_FALSE(bundle.writeInfoDictionaryValue(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("0.9")));
    EXPECT_FALSE(bundle.writeInfoDictionaryValue(QString(), QStringLiteral("1")));
    EXPECT_EQ(bundle.readInfoDictionary().value(QStringLiteral("CFBundleShortVersionString")).toString(), QStringLiteral("1.2"));

    QFile::remove(userCopy());
    ASSERT_TRUE(bundle.writeInfoDictionaryValue(QStringLiteral("NSUIElement"), QStringLiteral("1")));
    EXPECT_EQ(propertyListFromFile(userCopy()).toMap(), (QVariantMap{{QStringLiteral("NSUIElement"), QStringLiteral("1")}}));
    EXPECT_EQ(bundle.readInfoDictionary().value(QStringLiteral("CFBundleName")).toString(), QStringLiteral("Glimmerdeck"));
}

TEST_F(BundleTest, AnUnreadableUserCopyFallsBackToTheInstalledFile) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(userCopy()).absolutePath()));
    QFile broken(userCopy());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<plist><dict><key>NSUIElement");
    broken.close();
    Bundle bundle(resources(), userCopy());
    EXPECT_EQ(bundle.objectForInfoDictionaryKey(QStringLiteral("NSUIElement")).toString(), QStringLiteral("0"));
}

TEST_F(BundleTest, ResourcesStayInsideTheResourcesFolder) {
    Bundle bundle(resources(), userCopy());
    struct Case {
        const char* name;
        const char* type;
        bool found;
    };
    const Case cases[] = {{"MainMenu", "ui", true},  {"MainMenu", "tiff", false}, {"Info.plist", "", true},
                          {"../resources/MainMenu", "ui", false}, {"", "ui", false}, {"MainMenu", "/ui", false}};
    for (const Case& c : cases) {
        const QString path = bundle.pathForResource(QLatin1String(c.name), QLatin1String(c.type));
        EXPECT_EQ(!path.isNull(), c.found) << c.name << "." << c.type;
    }
}

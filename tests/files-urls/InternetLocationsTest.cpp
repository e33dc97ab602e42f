/*
 * Writes internet location and shortcut files and reads the URLs back. A location file carries its
 * URL twice, in the resources of its fork and in a property list that forms its contents, and
 * reading tries the fork before the list; a shortcut file is plain text with one URL. The tests
 * look at each copy separately, then remove, damage or contradict one to see which the reader
 * uses. Those that depend on a fork or a type code first skip themselves where the file system
 * keeps no user extended attributes.
 */
#include "FileTestSupport.h"

#include "files-urls/ExtendedAttributes.h"
#include "files-urls/FileAttributes.h"
#include "files-urls/InternetLocations.h"
#include "files-urls/ResourceFork.h"
#include "platform/PropertyList.h"

#include <cstring>
#include <variant>

using namespace orvel;

namespace {

// Adds a maker of files whose fork and property list can disagree, so that the URL coming back
// tells which of them was read.
class InternetLocationsTest : public testsupport::FileTest {
protected:
    // A file with a fork holding the given resources (and, when given, a property list).
    QString forkFile(const QString& name, const QList<std::pair<OSType, QByteArray>>& resources,
                     const QString& listedURL = QString()) {
        const QString file = path(name);
        // The contents come first, because the fork is attached to a file that already exists. A
        // null URL leaves the file empty, so the fork is the only source.
        if (listedURL.isNull()) write(name);
        else writePropertyListToFile(QVariantMap{{QStringLiteral("URL"), listedURL}}, file);
        // The fork is released when the function returns, so no test reads the file while this
        // writer is still open.
        std::unique_ptr<ResourceFork> fork = ResourceFork::resourceForkForWritingAtPath(file);
        EXPECT_NE(fork, nullptr);
        // Resources go in under 256, the number that createInternetLocation also uses for its text
        // and URL.
        for (const auto& [type, data] : resources) EXPECT_TRUE(fork->addData(data, type, 256));
        return file;
    }
};

}  // namespace

TEST_F(InternetLocationsTest, CreateThenResolveEachKind) {
    REQUIRE_USER_ATTRIBUTES();
    struct Case {
        // Both argument types are covered; std::visit picks the overload that belongs to the one
        // held.
        std::variant<QString, Url> url;
        // Four characters without quotes; the apostrophes that the type parser expects are added
        // at the comparison.
        const char* type;
        const char* extension;
    };
    // The scheme decides both answers, and they can differ in detail: vnc has an extension of its
    // own but shares the general code "ilge" with gopher, which has neither. A plain absolute path
    // counts as a file, https goes with http, and nntp with news.
    const Case cases[] = {
        {QStringLiteral("http://example.com/cam.jpg?x=1"), "ilht", "webloc"},
        {QStringLiteral("mailto:someone@example.com"), "ilma", "mailloc"},
        {QStringLiteral("/home/someone/picture.jpg"), "ilfi", "fileloc"},
        {QStringLiteral("ftp://ftp.example.com/pub"), "ilft", "ftploc"},
        {QStringLiteral("news://news.example.com/group"), "ilnw", "newsloc"},
        {QStringLiteral("vnc://host:5900"), "ilge", "vncloc"},
        {QStringLiteral("gopher://example.com/"), "ilge", "inetloc"},
        {Url::fromString(QStringLiteral("HTTPS://example.com/")), "ilht", "webloc"},
        {Url::fromString(QStringLiteral("file:///tmp/picture.jpg")), "ilfi", "fileloc"},
        {Url::fromString(QStringLiteral("mailto:someone@example.com")), "ilma", "mailloc"},
        {Url::fromString(QStringLiteral("vnc://host:5900")), "ilge", "vncloc"},
        {Url::fromString(QStringLiteral("nntp://news.example.com/group")), "ilnw", "newsloc"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // This is the text that must come back. A plain path returns as the same path and is not
        // turned into a file URL.
        const QString text = std::holds_alternative<Url>(c.url) ? std::get<Url>(c.url).absoluteString()
                                                                 : std::get<QString>(c.url);
        const QString extension = std::visit([](const auto& u) { return pathExtensionForInternetLocation(u); }, c.url);
        EXPECT_EQ(extension, QString::fromUtf8(c.extension)) << text.toStdString();
        // The extension is the one just computed, so each file is named as its kind requires.
        const QString file = path(QStringLiteral("location%1.").arg(n++) + extension);
        EXPECT_TRUE(std::visit([&](const auto& u) { return createInternetLocation(u, file); }, c.url));
        EXPECT_EQ(fileHFSTypeCode(file), HFSTypeCodeFromFileType(u'\'' + QString::fromUtf8(c.type) + u'\''))
            << text.toStdString();
        EXPECT_EQ(fileHFSCreatorCode(file), 0u);
        EXPECT_TRUE(isInternetLocationFile(file));
        EXPECT_EQ(resolveInternetLocation(file), text);
        // Reads the property list directly, since the resolver above would be content with the
        // fork alone.
        EXPECT_EQ(propertyListFromFile(file).toMap().value(QStringLiteral("URL")).toString(), text);
    }
}

TEST_F(InternetLocationsTest, TheForkHoldsTheTextTheURLAndTheirIndex) {
    REQUIRE_USER_ATTRIBUTES();
    const QString file = path("cam.webloc");
    ASSERT_TRUE(createInternetLocation(QStringLiteral("http://h/é"), file));
    std::unique_ptr<ResourceFork> fork = ResourceFork::resourceForkForReadingAtPath(file);
    ASSERT_NE(fork, nullptr);
    EXPECT_EQ(fork->dataForType(fourCharCode("TEXT"), 256), QByteArray("http://h/\xC3\xA9"));
    EXPECT_EQ(fork->dataForType(fourCharCode("url "), 256), QByteArray("http://h/\xC3\xA9"));
    const QByteArray drag = fork->dataForType(fourCharCode("drag"), 128);
    // A header of 32 bytes and one entry of 24 for each of the two resources, 80 bytes in all.
    ASSERT_EQ(drag.size(), 32 + 2 * 24);
    // Copies the bytes in the machine's own order, and works at an offset that is not aligned for
    // the number.
    auto number32 = [&](qsizetype at) {
        quint32 v;
        std::memcpy(&v, drag.constData() + at, 4);
        return v;
    };
    auto number16 = [&](qsizetype at) {
        quint16 v;
        std::memcpy(&v, drag.constData() + at, 2);
        return v;
    };
    EXPECT_EQ(number32(0), 1u);
    // The number of entries that follow. They begin at 32 and 56, each with its type first and the
    // resource number 6 bytes further on.
    EXPECT_EQ(number16(26), 2u);
    EXPECT_EQ(number32(32), fourCharCode("TEXT"));
    EXPECT_EQ(number16(32 + 6), 256u);
    EXPECT_EQ(number32(56), fourCharCode("url "));
    EXPECT_EQ(number16(56 + 6), 256u);
    QByteArray zeros = drag;
    // Clears the fields already checked and expects zeros everywhere else. The offsets 0, 32 and
    // 56 divide by 8 and hold four bytes; 26, 38 and 62 do not and hold two.
    for (qsizetype at : {0, 26, 32, 38, 56, 62}) std::memset(zeros.data() + at, 0, at % 8 == 0 ? 4 : 2);
    EXPECT_EQ(zeros, QByteArray(drag.size(), '\0'));
}

TEST_F(InternetLocationsTest, ShortcutTextForms) {
    // The key is found in either case and the spaces around its value are dropped. Without a key,
    // the contents must be a single line to count as a URL, so c.url gives none.
    struct Case {
        const char* name;
        const char* content;
        const char* url;  // nullptr: none
    } cases[] = {
        {"a.url", "[InternetShortcut]\r\nurl= http://a.example/b \r\nIconIndex=0\r\n", "http://a.example/b"},
        {"b.url", "http://one.example/line\n", "http://one.example/line"},
        {"c.url", "http://one.example/\nsecond line\n", nullptr},
        {"d.url", "URL=", ""},
        {"e.URL", "[InternetShortcut]\nURL=http://upper.example/\n", "http://upper.example/"},
        {"f.url", "   \n", nullptr},
        {"g.url", "\xFF\xFE", nullptr},  // not UTF-8
    };
    for (const Case& c : cases) {
        const QString file = write(QString::fromUtf8(c.name), c.content);
        const QString url = resolveInternetLocation(file);
        // Null means that no URL was found; d.url has the key with nothing after it and expects
        // empty text.
        if (c.url) EXPECT_EQ(url, QString::fromUtf8(c.url)) << c.name;
        else EXPECT_TRUE(url.isNull()) << c.name;
    }
    EXPECT_TRUE(resolveInternetLocation(path("missing.url")).isNull());
    // The contents would do for a shortcut, but neither the name nor a type code marks the file as
    // one.
    EXPECT_TRUE(resolveInternetLocation(write("plain.txt", "URL=http://x/")).isNull());

    const QString written = path("written.url");
    EXPECT_TRUE(createURL(QStringLiteral("http://w.example/ü"), written));
    // The bytes are compared exactly, including the heading's capital C, which differs from the
    // heading in the cases above.
    EXPECT_EQ(read(written), QByteArray("[InternetShortCut]\nURL=http://w.example/\xC3\xBC\n"));
    EXPECT_EQ(resolveInternetLocation(written), QStringLiteral("http://w.example/ü"));
    EXPECT_TRUE(createURL(Url::fromString(QStringLiteral("http://u.example/")), path("u.url")));
    EXPECT_EQ(resolveInternetLocation(path("u.url")), QStringLiteral("http://u.example/"));
    EXPECT_FALSE(createURL(QString(), path("n.url")));
    EXPECT_FALSE(createURL(QStringLiteral("http://x/"), QString()));
    EXPECT_FALSE(createURL(Url(), path("n.url")));
}

TEST_F(InternetLocationsTest, ForkBeforePropertyListAndPropertyListAlone) {
    REQUIRE_USER_ATTRIBUTES();
    const QString both = forkFile(QStringLiteral("both.webloc"),
                                  {{fourCharCode("TEXT"), "http://text/"}, {fourCharCode("url "), "http://url/"}},
                                  QStringLiteral("http://list/"));
    // Three different URLs are on offer, and the "url " resource wins over "TEXT" and the list.
    EXPECT_EQ(resolveInternetLocation(both), QStringLiteral("http://url/"));
    const QString textOnly = forkFile(QStringLiteral("text.webloc"), {{fourCharCode("TEXT"), "http://text/"}});
    EXPECT_EQ(resolveInternetLocation(textOnly), QStringLiteral("http://text/"));
    const QString notText = forkFile(QStringLiteral("bytes.inetloc"), {{fourCharCode("url "), "\xFF\xFE"}},
                                     QStringLiteral("http://list/"));
    // A resource that is not UTF-8 is passed over, and the search goes on to the property list.
    EXPECT_EQ(resolveInternetLocation(notText), QStringLiteral("http://list/"));

    const QVariantMap list{{QStringLiteral("URL"), QStringLiteral("http://list/")}};
    const QString listOnly = path("list.webloc");
    ASSERT_TRUE(writePropertyListToFile(list, listOnly));
    EXPECT_EQ(resolveInternetLocation(listOnly), QStringLiteral("http://list/"));
    const QString damaged = path("damaged.webloc");
    ASSERT_TRUE(writePropertyListToFile(list, damaged));
    // Bytes that cannot be read as a fork count as no fork at all, so the list still answers.
    ASSERT_TRUE(setExtendedAttributeData(damaged, ResourceForkAttribute, QByteArray(300, '\xFF')));
    EXPECT_EQ(resolveInternetLocation(damaged), QStringLiteral("http://list/"));
    EXPECT_TRUE(resolveInternetLocation(write("nothing.webloc", "not a list")).isNull());
    // Files from outside are read only up to a size no location file comes near.
    const QByteArray xml = xmlDataFromPropertyList(list);
    // White space after the root element is allowed in XML, so this file and the next differ in
    // size alone. The second is over the limit by the length of the XML.
    const QString padded = write("padded.webloc", xml + QByteArray(1000, ' '));
    EXPECT_EQ(resolveInternetLocation(padded), QStringLiteral("http://list/"));
    const QString big = write("big.webloc", xml + QByteArray(MaxInternetLocationFileSize, ' '));
    EXPECT_TRUE(resolveInternetLocation(big).isNull());

    // A type code alone marks the file; without an extension it is read as a location.
    const QString typed = write("vnc-server");
    // Asked before the code is set, to show that the name alone does not make it a location.
    EXPECT_FALSE(isInternetLocationFile(typed));
    ASSERT_TRUE(setFileHFSTypeCode(fourCharCode("ilvn"), typed));
    EXPECT_TRUE(isInternetLocationFile(typed));
    const QString link = write("shortcut", "URL=http://link/\n");
    ASSERT_TRUE(setFileHFSTypeCode(fourCharCode("LINK"), link));
    // With this code the contents are read as shortcut text, though the name has no extension.
    EXPECT_EQ(resolveInternetLocation(link), QStringLiteral("http://link/"));
}

TEST_F(InternetLocationsTest, ALongURLResolvesThroughThePropertyList) {
    REQUIRE_USER_ATTRIBUTES();
    const QString url = QStringLiteral("http://example.com/") + QString(2981, u'a');
    // The prefix has 19 units and the filler 2981.
    ASSERT_EQ(url.size(), 3000);
    const QString file = path("long.webloc");
    EXPECT_TRUE(createInternetLocation(url, file));
    EXPECT_EQ(resolveInternetLocation(file), url);
    // Passing no value removes the fork, so the second answer can come only from the property
    // list.
    ASSERT_TRUE(setExtendedAttributeData(file, ResourceForkAttribute, std::nullopt));
    EXPECT_EQ(resolveInternetLocation(file), url);
}

TEST_F(InternetLocationsTest, RefusedArguments) {
    EXPECT_FALSE(createInternetLocation(QString(), path("a.webloc")));
    EXPECT_FALSE(createInternetLocation(QStringLiteral(""), path("a.webloc")));
    EXPECT_FALSE(createInternetLocation(Url(), path("a.webloc")));
    EXPECT_FALSE(createInternetLocation(QStringLiteral("http://x/"), QString()));
    EXPECT_FALSE(createInternetLocation(QStringLiteral("http://x/"), path("no/folder/a.webloc")));
    // Refused calls must not leave an empty or half-made file behind.
    EXPECT_FALSE(QFileInfo::exists(path("a.webloc")));
    EXPECT_TRUE(pathExtensionForInternetLocation(QString()).isNull());
    EXPECT_TRUE(pathExtensionForInternetLocation(QStringLiteral("")).isNull());
    EXPECT_TRUE(pathExtensionForInternetLocation(Url()).isNull());
    EXPECT_TRUE(resolveInternetLocation(QString()).isNull());
}

TEST_F(InternetLocationsTest, RecognisedExtensionsAndTypes) {
    struct Case {
        const char* extension;  // nullptr: none
        const char* type;
        bool expected;
    } cases[] = {
        {"webloc", nullptr, true}, {"WEBLOC", nullptr, true}, {"vncloc", nullptr, true},
        {"Url", nullptr, true},    {"fileloc", nullptr, true}, {"txt", nullptr, false},
        {nullptr, "'ilvn'", true}, {nullptr, "'LINK'", true},  {nullptr, "'link'", false},
        {nullptr, "'ILHT'", false}, {"txt", "'ilge'", true},   {nullptr, nullptr, false},
        {"", "''", false},
    };
    // Extensions match in any case, type codes only exactly and in their quotes. Either one is
    // enough: "txt" with 'ilge' is accepted.
    for (const Case& c : cases)
        EXPECT_EQ(isInternetLocationExtension(c.extension ? QString::fromUtf8(c.extension) : QString(),
                                              c.type ? QString::fromUtf8(c.type) : QString()),
                  c.expected)
            << (c.extension ? c.extension : "-") << " " << (c.type ? c.type : "-");

    const QStringList types = InternetLocationTypes();
    ASSERT_EQ(types.size(), 20);
    EXPECT_EQ(types.first(), QStringLiteral("'ilht'"));
    // The order matters as well as the contents: 'ilvn' is tenth, directly before the first
    // extensions, and the shortcut forms close the list.
    EXPECT_EQ(types.mid(9, 3),
              (QStringList{QStringLiteral("'ilvn'"), QStringLiteral("webloc"), QStringLiteral("mailloc")}));
    EXPECT_EQ(types.mid(17), (QStringList{QStringLiteral("url"), QStringLiteral("URL"), QStringLiteral("'LINK'")}));
}

/*
 * Checks how pasteboard types map to MIME formats and how URLs, titles, file names, images and
 * lazily supplied data survive being written and read. Several types share the format
 * text/uri-list, so much of the work is telling a URL from a list of file names by the content.
 * The write helpers declare their own types; the tests that call setData or setPropertyList
 * directly declare the type first. Drags and drops pass through QMimeData, which is taken out of
 * one pasteboard or copied into another.
 */
#include "interface/Pasteboard.h"

#include "files-urls/InternetLocations.h"
#include "images/Image.h"
#include "platform/PropertyList.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvel;

namespace pasteboard_test {

Url url(const char* text) { return Url::fromString(QString::fromUtf8(text)); }

// The web-URL list as its two columns of text.
QList<QStringList> webList(const Pasteboard& pasteboard) {
    // The first column holds the URLs and the second the titles, matched by position.
    QList<QStringList> columns;
    for (const QVariant& column : pasteboard.propertyListForType(WebURLsWithTitlesPboardType).toList())
        columns.append(column.toStringList());
    return columns;
}

// Makes a real file for code that looks at the disk, and closes it on return so that the bytes are
// written by then.
QString touch(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes = "x") {
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

TEST(Pasteboard, TypeNamesTravelAsFormatsAndFileNamesAsFileURLs) {
    // The mapping is not reversible: URLPboardType, "public.url" and FilenamesPboardType all
    // become text/uri-list, so reading has to look at the content. A type with no MIME equivalent
    // travels under its own name.
    const struct {
        QString type, format;
    } formats[] = {
        {StringPboardType, "text/plain"},         {URLPboardType, "text/uri-list"},
        {"public.url", "text/uri-list"},          {FilenamesPboardType, "text/uri-list"},
        {TIFFPboardType, "image/tiff"},           {"public.tiff", "image/tiff"},
        {ApplePNGPasteboardType, "image/png"},    {"public.jpeg-2000", "image/jp2"},
        {PDFPboardType, "application/pdf"},       {TabularTextPboardType, "text/tab-separated-values"},
        {VCardPboardType, "text/vcard"},          {CorePasteboardFlavorTypeURL, CorePasteboardFlavorTypeURL},
    };
    for (const auto& f : formats) EXPECT_EQ(formatForPboardType(f.type), f.format) << qPrintable(f.type);

    Pasteboard pasteboard;
    // The returned value is the change count, which starts at 0.
    EXPECT_EQ(pasteboard.declareTypes({FilenamesPboardType}), 1);
    const QStringList paths = {QStringLiteral("/tmp/a b.png"), QStringLiteral("/tmp/ü.txt")};
    ASSERT_TRUE(pasteboard.setPropertyList(QVariant(paths), FilenamesPboardType));
    // Paths become percent-encoded file URLs with CRLF after each, so the space turns into %20 and
    // "ü" into the UTF-8 bytes %C3%BC. Reading gives back the plain paths.
    EXPECT_EQ(pasteboard.mimeData()->data("text/uri-list"), "file:///tmp/a%20b.png\r\nfile:///tmp/%C3%BC.txt\r\n");
    EXPECT_EQ(pasteboard.propertyListForType(FilenamesPboardType).toStringList(), paths);
    // File names are not a URL to open.
    EXPECT_TRUE(pasteboard.availableTypeFromArray({StringPboardType, URLPboardType}).isNull());
    EXPECT_TRUE(URLFromPasteboard(pasteboard).isNull());
    EXPECT_EQ(pasteboard.types(), QStringList{FilenamesPboardType});

    // The URL of a file written as a URL is the URL, and its file name as well.
    Pasteboard fileURL;
    // Shares its format with the file names above, but here the data was written as a URL, so both
    // readings are offered.
    copyToPasteboard(Url::fileURLWithPath(QStringLiteral("/tmp/a b.png")), fileURL);
    EXPECT_EQ(fileURL.availableTypeFromArray({FilenamesPboardType}), FilenamesPboardType);
    EXPECT_EQ(URLFromPasteboard(fileURL).absoluteString(), u"file:///tmp/a%20b.png");
    EXPECT_EQ(fileURL.types(), (QStringList{StringPboardType, URLPboardType, QStringLiteral("public.url"),
                                            FilenamesPboardType}));
    // File names written over it are file names only.
    fileURL.setPropertyList(QStringList{QStringLiteral("/tmp/c.png")}, FilenamesPboardType);
    EXPECT_FALSE(containsURL(fileURL));

    // A list with a web URL in it holds no file names, but its first URL.
    Pasteboard web;
    web.declareTypes({URLPboardType});
    // Lines that start with "#" are comments in this format and are skipped. The first URL after
    // them is the web one; the file further down does not make this a list of file names.
    web.setData("# comment\r\nhttp://example.com/cam.jpg\r\nfile:///tmp/x\r\n", URLPboardType);
    EXPECT_TRUE(web.availableTypeFromArray({FilenamesPboardType}).isNull());
    EXPECT_EQ(web.stringForType(URLPboardType), u"http://example.com/cam.jpg");
    EXPECT_EQ(web.types(), (QStringList{URLPboardType, QStringLiteral("public.url")}));

    // Property lists travel as XML; other names under their own name.
    Pasteboard plist;
    plist.declareTypes({BookmarksPboardType});
    ASSERT_TRUE(plist.setPropertyList(QVariantMap{{QStringLiteral("Title"), QStringLiteral("Cam")}}, BookmarksPboardType));
    // The data is XML text, while propertyListForType turns it back into a map.
    EXPECT_TRUE(plist.dataForType(BookmarksPboardType).startsWith("<?xml"));
    EXPECT_EQ(plist.propertyListForType(BookmarksPboardType).toMap().value(QStringLiteral("Title")).toString(), u"Cam");
    EXPECT_EQ(plist.types(), QStringList{BookmarksPboardType});
    // A type that was not written gives null data.
    EXPECT_TRUE(plist.dataForType(StringPboardType).isNull());
}

TEST(Pasteboard, AURLWithATitleIsWrittenInEveryForm) {
    struct Case {
        const char* url;
        QString title;
        QString urlName, listTitle;
    } cases[] = {
        {"http://example.com/cam.", QString(), "example.com/cam", "example.com/cam."},
        {"http://example.com/cam.", "", "example.com/cam", "example.com/cam."},
        {"http://example.com/x", "..My cam:", "My cam", "..My cam:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Pasteboard pasteboard;
        copyToPasteboard(url(c.url), pasteboard, c.title);
        // The order is part of the check.
        EXPECT_EQ(pasteboard.types(),
                  (QStringList{StringPboardType, URLPboardType, QStringLiteral("public.url"),
                               CorePasteboardFlavorTypeURL, CorePasteboardFlavorTypeURLName,
                               WebURLsWithTitlesPboardType}));
        EXPECT_EQ(URL(pasteboard), QString::fromUtf8(c.url));
        EXPECT_EQ(pasteboard.stringForType(StringPboardType), QString::fromUtf8(c.url));
        EXPECT_EQ(pasteboard.stringForType(CorePasteboardFlavorTypeURL), QString::fromUtf8(c.url));
        EXPECT_EQ(URLName(pasteboard), c.urlName);
        EXPECT_EQ(webList(pasteboard), (QList<QStringList>{{QString::fromUtf8(c.url)}, {c.listTitle}}));
        // The bookmark form is written only when a dictionary is passed, as in the next block.
        EXPECT_TRUE(pasteboard.dataForType(BookmarksPboardType).isNull());
    }
    Pasteboard marked;
    copyToPasteboard(url("http://example.com/"), marked, QStringLiteral("Home"), QVariantMap{{"Name", "Home"}});
    EXPECT_EQ(marked.propertyListForType(BookmarksPboardType).toMap().value("Name").toString(), u"Home");

    // The plain URL form: its path for a file URL.
    Pasteboard file;
    copyToPasteboard(Url::fileURLWithPath(QStringLiteral("/tmp/a b.png")), file);
    // The text is the readable path with its space, not the encoded URL, which stays available
    // under the URL type.
    EXPECT_EQ(file.stringForType(StringPboardType), u"/tmp/a b.png");
    EXPECT_EQ(URLFromPasteboard(file).path(), u"/tmp/a b.png");
    Pasteboard text;
    copyToPasteboard(QStringLiteral("plain words"), text);
    EXPECT_EQ(stringFromPasteboard(&text), u"plain words");
    EXPECT_TRUE(stringFromPasteboard(nullptr).isNull());
}

TEST(Pasteboard, ListsOfURLs) {
    const QList<Url> three = {url("http://a.example/one.jpg"), url("file:///tmp/two.png"), url("http://c.example/")};
    struct Case {
        const char* name;
        QList<Url> urls;
        QStringList titles;
        QStringList listTitles;
        QString text;
    } cases[] = {
        {"three without titles", three, {}, {"a.example/one.jpg", "two.png", "c.example"},
         "http://a.example/one.jpg\n/tmp/two.png\nhttp://c.example/\n"},
        {"three with two titles", three, {"A", "B"}, {"A", "B"},
         "http://a.example/one.jpg\n/tmp/two.png\nhttp://c.example/\n"},
        {"two", {three[0], three[2]}, {}, {"a.example/one.jpg", "c.example"}, "http://a.example/one.jpg\nhttp://c.example/\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pasteboard pasteboard;
        copyURLsToPasteboard(c.urls, pasteboard, c.titles);
        EXPECT_EQ(pasteboard.types(), (QStringList{StringPboardType, WebURLsWithTitlesPboardType}));
        QStringList strings;
        for (const Url& u : c.urls) strings.append(u.absoluteString());
        EXPECT_EQ(webList(pasteboard), (QList<QStringList>{strings, c.listTitles}));
        EXPECT_EQ(pasteboard.stringForType(StringPboardType), c.text);
        EXPECT_TRUE(containsURLs(pasteboard));
    }
    // One URL is written as a single URL; none writes nothing.
    Pasteboard one;
    // A single URL takes the path of copyToPasteboard with its title, and so gets a URL name.
    copyURLsToPasteboard({three[0]}, one, {QStringLiteral("First")});
    EXPECT_TRUE(containsURL(one));
    EXPECT_EQ(URLName(one), u"First");
    Pasteboard none;
    copyURLsToPasteboard({}, none);
    // An empty list must not declare types either, as that would raise the count and wipe what was
    // there.
    EXPECT_EQ(none.changeCount(), 0);
    EXPECT_TRUE(none.types().isEmpty());
}

TEST(Pasteboard, FindingURLs) {
    QTemporaryDir dir;
    const QString plainA = touch(dir, QStringLiteral("a.txt")), plainB = touch(dir, QStringLiteral("b.txt"));
    const QString location = dir.filePath(QStringLiteral("cam.webloc"));
    ASSERT_TRUE(createInternetLocation(QStringLiteral("http://cam.example/live.jpg"), location));

    Pasteboard emptyList;
    // The type is present but both columns are empty. containsURLs goes by the type and says yes,
    // while reading gives no list, so a caller still has to check the result.
    emptyList.declareTypes({WebURLsWithTitlesPboardType});
    emptyList.setPropertyList(QVariantList{QVariantList{}, QVariantList{}}, WebURLsWithTitlesPboardType);

    Pasteboard plainFiles;
    plainFiles.declareTypes({FilenamesPboardType});
    plainFiles.setPropertyList(QStringList{plainA, plainB}, FilenamesPboardType);

    Pasteboard withLocation;
    withLocation.declareTypes({FilenamesPboardType});
    withLocation.setPropertyList(QStringList{plainA, location}, FilenamesPboardType);

    Pasteboard typed, words;
    copyToPasteboard(QStringLiteral("  www.example.com/cam  "), typed);
    copyToPasteboard(QStringLiteral("two words"), words);

    struct Case {
        const char* name;
        // A reference, so the pasteboards above must stay alive while the table is used.
        const Pasteboard& pasteboard;
        bool containsURLs;
        QString type;
        // No value and an empty list differ: two plain files are a readable list in which no URL
        // was found, while words give no list at all.
        std::optional<QStringList> urls;
    } cases[] = {
        {"empty web-URL list", emptyList, true, WebURLsWithTitlesPboardType, std::nullopt},
        {"two plain files", plainFiles, false, FilenamesPboardType, QStringList{}},
        {"a location file", withLocation, true, FilenamesPboardType, QStringList{"http://cam.example/live.jpg"}},
        {"a typed address", typed, true, StringPboardType, QStringList{"http://www.example.com/cam"}},
        {"words", words, false, StringPboardType, std::nullopt},
        {"words as URL type", words, false, URLPboardType, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(containsURLs(c.pasteboard), c.containsURLs);
        const std::optional<QList<Url>> urls = URLsFromPasteboard(c.pasteboard, c.type);
        ASSERT_EQ(urls.has_value(), c.urls.has_value());
        // The assertion above has matched the two sides, so the expected list may be read without
        // a check from here on.
        if (!urls) continue;
        QStringList texts;
        for (const Url& u : *urls) texts.append(u.absoluteString());
        EXPECT_EQ(texts, *c.urls);
    }
    EXPECT_FALSE(URLsFromPasteboard(plainFiles, QStringLiteral("filenames")));  // exact names only
}

// A list made up of files only is read as file names and not as a URL. As soon as it starts with a
// web link it is a URL, and the file after it is no longer offered as a name. Extra formats and
// plain text next to the list do not change this.
TEST(Pasteboard, OtherProgramsURIListsAreURLsOrFileNames) {
    // What other programs put on the clipboard, read as a drop's copy.
    struct Case {
        const char* name;
        QList<std::pair<QString, QByteArray>> formats;
        QString url;  // null: no URL
        bool containsURLs;
        QStringList fileNames;
    } cases[] = {
        {"a file manager's copied files",
         {{"text/uri-list", "file:///tmp/a.png\r\nfile:///tmp/b%20c.txt\r\n"},
          {"x-special/gnome-copied-files", "copy\nfile:///tmp/a.png\nfile:///tmp/b%20c.txt"},
          {"text/plain", "/tmp/a.png\n/tmp/b c.txt"}},
         QString(), false, {"/tmp/a.png", "/tmp/b c.txt"}},
        {"a dragged file", {{"text/uri-list", "file:///tmp/a.png\r\n"}}, QString(), false, {"/tmp/a.png"}},
        {"a browser's copied link",
         {{"text/uri-list", "http://cam.example/live.jpg\r\n"}, {"text/plain", "http://cam.example/live.jpg"}},
         "http://cam.example/live.jpg", true, {}},
        {"links and a file", {{"text/uri-list", "http://a.example/\r\nfile:///tmp/a.png\r\n"}}, "http://a.example/",
         true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        for (const auto& [format, bytes] : c.formats) data.setData(format, bytes);
        // Copies the data, so the QMimeData may change or go away afterwards.
        const Pasteboard pasteboard(data);
        EXPECT_EQ(containsURL(pasteboard), !c.url.isNull());
        EXPECT_EQ(URL(pasteboard), c.url);
        // Needed besides the comparison, because an empty string would equal a null one there and
        // callers test for null.
        EXPECT_EQ(URL(pasteboard).isNull(), c.url.isNull());
        EXPECT_EQ(containsURLs(pasteboard), c.containsURLs);
        // With no file names the value is null, and toStringList turns it into an empty list.
        EXPECT_EQ(pasteboard.propertyListForType(FilenamesPboardType).toStringList(), c.fileNames);
    }
}

// "public.tiff" gives "tiff" but "PUBLIC.TIFF" gives nothing, so names must be passed in their
// exact case. Old and new names for one type lead to the same extension.
TEST(Pasteboard, FileTypesOfTypeNamesCompareExactly) {
    const struct {
        QString type, extension;
    } cases[] = {
        {TIFFPboardType, "tiff"}, {"public.tiff", "tiff"},   {"PUBLIC.TIFF", {}},      {"public.png", "png"},
        {"public.jpeg-2000", "jp2"}, {StringPboardType, "txt"}, {TabularTextPboardType, "csv"},
        {CorePasteboardFlavorTypeURL, "url"}, {"Apple URL pasteboard type", "url"},
        {AppleWebArchivePasteboardType, "webarchive"}, {QuorvixPboardType, {}}, {QString(), {}},
    };
    for (const auto& c : cases) {
        const QString extension = fileTypeForPboardType(c.type);
        EXPECT_EQ(extension, c.extension) << qPrintable(c.type);
        // Tells null from empty, which the comparison before it cannot do; an unknown type has to
        // give null.
        EXPECT_EQ(extension.isNull(), c.extension.isNull()) << qPrintable(c.type);
    }
}

TEST(Pasteboard, ImagesAndOwnersAndDrags) {
    QImage raster(6, 4, QImage::Format_RGB888);
    raster.fill(qRgb(10, 200, 30));
    Image picture(QSizeF(6, 4));
    picture.addRepresentation(ImageRep::makeBitmap(raster));
    Pasteboard pasteboard;
    copyToPasteboard(picture, pasteboard);
    EXPECT_EQ(pasteboard.types(), (QStringList{TIFFPboardType, QStringLiteral("public.tiff")}));
    // "II*" is the start of a little-endian TIFF file.
    EXPECT_TRUE(pasteboard.dataForType(QStringLiteral("public.tiff")).startsWith("II*"));
    // The last pixel in both directions, so a wrong size or a cut-off row would show.
    EXPECT_EQ(pasteboard.image().pixel(5, 3), qRgb(10, 200, 30));

    // Nothing to write leaves the pasteboard as it was.
    copyToPasteboard(Image(QSizeF(3, 3)), pasteboard);
    EXPECT_EQ(pasteboard.changeCount(), 1);

    // A declared type without data is asked of its owner when read.
    int asked = 0;
    Pasteboard lazy;
    // The owner is called with the pasteboard and the type wanted, and answers by setting the
    // data. It holds the counter by reference, so the counter must outlive the pasteboard.
    lazy.declareTypes({StringPboardType, QStringLiteral("x-glimmerdeck-lazy")}, [&](Pasteboard& p, const QString& type) {
        ++asked;
        p.setString(QStringLiteral("made for ") + type, type);
    });
    // Data set directly takes precedence, so the owner is not asked for this type.
    lazy.setString(QStringLiteral("set"), StringPboardType);
    EXPECT_EQ(lazy.stringForType(StringPboardType), u"set");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(lazy.stringForType(QStringLiteral("x-glimmerdeck-lazy")), u"made for x-glimmerdeck-lazy");
    // The first answer is kept: the second read gives the same text and the count stays at 1.
    EXPECT_EQ(lazy.stringForType(QStringLiteral("x-glimmerdeck-lazy")), u"made for x-glimmerdeck-lazy");
    EXPECT_EQ(asked, 1);

    // A drag takes the data; a drop is read through a copy.
    std::unique_ptr<QMimeData> dragged = pasteboard.takeMimeData();
    ASSERT_TRUE(dragged);
    EXPECT_TRUE(pasteboard.types().isEmpty());
    const Pasteboard dropped(*dragged);
    EXPECT_EQ(dropped.types(), (QStringList{TIFFPboardType, QStringLiteral("public.tiff")}));
    EXPECT_FALSE(dropped.image().isNull());

    // The general pasteboard belongs to a GUI thread; without one it holds nothing.
    Pasteboard& general = Pasteboard::generalPasteboard();
    EXPECT_TRUE(general.isGeneral());
    // The write reports failure by returning false, and the empty type list shows that nothing was
    // kept.
    EXPECT_FALSE(general.setString(QStringLiteral("lost"), StringPboardType));
    EXPECT_TRUE(general.types().isEmpty());
}

}  // namespace pasteboard_test

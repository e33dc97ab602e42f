/*
 * Checks how image and PDF files are recognised by extension, quoted type code, MIME type, leading
 * bytes or content on disk. Most tests walk a table of inputs and expected answers, and the
 * failure message carries the row's input or name. The file tests build real files in a temporary
 * directory that lives as long as the test. The last test calls the type list from several threads
 * at once and compares the addresses they receive.
 */
#include "images/ImageFileTypes.h"

#include "files-urls/FileAttributes.h"

#include "ImageFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace orvel;

namespace image_file_types_test {

// QString compares a null string equal to an empty one, so a plain comparison would accept ""
// where null is expected. Turning both sides into text keeps them apart: null prints as nil, empty
// as a pair of quotes.
std::string show(const QString& s) { return s.isNull() ? "nil" : '"' + s.toStdString() + '"'; }

TEST(ImageFileTypes, ExtensionForType) {
    struct Case {
        QString type;
        QString extension;  // null for none
    } cases[] = {
        {QString(), QString()},
        {"", QString()},
        {"'JPEG'", "jpeg"},
        {"'jpeg'", QString()},  // type codes compare exactly
        {"'ABCD'", QString()},
        {"'.SGI'", "sgi"},
        {"'PDF '", "pdf"},
        {"'jp2 '", "jp2"},
        {"'BMP '", "bmp"},
        {"image/x-portable-pixmap", "ppm"},
        {"application/postscript", "ps"},
        {"image/vnd.adobe.photoshop", "psd"},
        {"image/PNG", "PNG"},
        {"image/jpeg", "jpeg"},
        {"image/svg-xml", "svg"},
        {"image/x-freehand", "fh"},
        {"image/x-", QString()},
        {"image/x-a", QString()},
        {"image/", QString()},
        {"image/a", QString()},
        {"jpg", "jpg"},
        {"a/b/c", "a/b/c"},
        {"'JPEG", "'JPEG"},  // five characters: an extension, as it is
    };
    for (const Case& c : cases) {
        EXPECT_EQ(show(pathExtensionForType(c.type)), show(c.extension)) << show(c.type);
    }
}

TEST(ImageFileTypes, ExtensionForData) {
    // Both signatures lie within the window, PNG at offset 0 and PDF at 60, and the expected
    // answer is pdf. The earlier position does not win, so reordering the signature checks can
    // break this row.
    QByteArray pngThenPdf(100, 'x');
    pngThenPdf.replace(0, 4, "\x89PNG");
    pngThenPdf.replace(60, 4, "%PDF");
    QByteArray late(2000, 'x');
    late.replace(1500, 4, "GIF8");
    QByteArray edge(1024, 'x');
    edge.replace(1021, 3, "%PD");  // fits wholly inside the window
    // The signature starts at 1022 and the append brings the data to 1026 bytes, so GIF8 covers
    // offsets 1022 to 1025. Only its first two bytes fall within the first 1024, and the expected
    // answer is null.
    QByteArray over(1024, 'x');
    over.replace(1022, 2, "GI");
    over.append("F8");
    // The jp2 row passes its length, 12, because the data begins with zero bytes that would
    // otherwise end the string. Its literal is split after \x0C since a hex escape takes as many
    // hex digits as follow, and the f of ftyp is one.
    struct Case {
        const char* name;
        QByteArray data;
        QString extension;
    } cases[] = {
        {"null", QByteArray(), QString()},
        {"three bytes", "GIF", QString()},
        {"GIF8 exactly", "GIF8", "gif"},
        {"gif file", fixtures::file("animated.gif"), "gif"},
        {"jpeg file", fixtures::encode(fixtures::noisyPicture(8, 8), "jpeg"), "jpeg"},
        {"png then pdf", pngThenPdf, "pdf"},
        {"signature after 1024", late, QString()},
        {"signature at the window's end", edge, "pdf"},
        {"signature across the window's end", over, QString()},
        {"photoshop cut", "xxPhotoshoX", QString()},
        {"photoshop", "8BPS....Photoshop 3.0", "psd"},
        {"jp2", QByteArray("\0\0\0\x0C" "ftypjp2 ", 12), "jp2"},
        {"tiff text", "xxTIFyy", "tiff"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(show(pathExtensionForData(c.data)), show(c.extension)) << c.name;
    }
}

TEST(ImageFileTypes, ExtensionAndTypeTests) {
    const QStringList& types = ImageFileTypes();
    for (const char* readable : {"png", "jpeg", "jpg", "gif", "bmp", "tiff", "webp", "'JPEG'", "'PNGf'"})
        EXPECT_TRUE(types.contains(QString::fromLatin1(readable))) << readable;
    // Stops the test before a shorter list could give mid() a negative start. Only the last eight
    // entries are compared in order; the ones before are tested by membership, so their number may
    // vary.
    ASSERT_GE(types.size(), 8);
    EXPECT_EQ(types.mid(types.size() - 8),
              (QStringList{"jpe", "JPE", "ps", "PS", "eps", "EPS", "ai", "AI"}));

    // Extensions match whatever their case, type codes only exactly: "'PDF '" with its padding
    // space counts, "'PDF'" does not. Either argument can be enough on its own. The extension ai
    // alone is an image and a PDF but not a real PDF; adding the type "'PDF '" makes it real too.
    struct Case {
        QString extension, type;
        bool image, pdf, realPDF;
    } cases[] = {
        {"JPG", QString(), true, false, false},
        {"jpe", QString(), true, false, false},
        {"txt", QString(), false, false, false},
        {QString(), "'JPEG'", true, false, false},
        {QString(), "'jpeg'", false, false, false},
        {"txt", "", false, false, false},
        {"ai", QString(), true, true, false},
        {"ai", "'PDF '", true, true, true},
        {"Pdf", QString(), false, true, true},
        {"EPS", QString(), true, true, false},
        {"pdfx", QString(), false, false, false},
        {QString(), "'PDF '", false, true, true},
        {QString(), "'PDF'", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.extension) + " " + show(c.type));
        EXPECT_EQ(isImageExtension(c.extension, c.type), c.image);
        EXPECT_EQ(isPDFExtension(c.extension, c.type), c.pdf);
        EXPECT_EQ(isRealPDFExtension(c.extension, c.type), c.realPDF);
    }
    EXPECT_EQ(PDFFileTypes(), (QStringList{"'PDF '", "pdf", "PDF", "ps", "PS", "eps", "EPS", "ai", "AI"}));
    EXPECT_EQ(PDFBundleTypes(), (QStringList{"pdfd", "PDFD"}));
    EXPECT_TRUE(isPDFBundleExtension("PdfD"));
    EXPECT_FALSE(isPDFBundleExtension(QString()));
    // The bundle test has to cope with a trailing slash and upper case.
    EXPECT_TRUE(isPDFBundle("/Docs/Report.PDFD/"));
    EXPECT_FALSE(isPDFBundle("/Docs/Report.pdf"));
    EXPECT_FALSE(isPDFBundle(QString()));
    for (const char* web : {"jpg", "JPE", "jp2", "Gif", "png", "jpeg"}) EXPECT_TRUE(isWebImageExtension(web)) << web;
    for (const char* other : {"tiff", "bmp", "webp", ""}) EXPECT_FALSE(isWebImageExtension(other)) << other;
    EXPECT_FALSE(isWebImageExtension(QString()));

    const char* bitmapTypes[] = {"tiff", "bmp", "gif", "jpg", "png", "jp2"};
    // The valid values run from 0 to 5 and index the array above; 6 is the first value past them
    // and gives null.
    for (quint64 t = 0; t < 6; ++t) EXPECT_EQ(pathExtensionForBitmapImageFileType(t), bitmapTypes[t]);
    EXPECT_TRUE(pathExtensionForBitmapImageFileType(6).isNull());
}

TEST(ImageFileTypes, MIMETypes) {
    // The fixed rules alone, as where the system has no MIME database.
    struct Fallback {
        // Where the extension becomes part of the MIME type its case is kept, so Png gives
        // image/Png. The JPEG spellings instead share image/jpeg.
        QString extension, mime;
    } fallbacks[] = {
        {"PDF", "application/pdf"}, {"eps", "application/postscript"}, {"ai", "application/postscript"},
        {"JPE", "image/jpeg"},      {"jpg", "image/jpeg"},             {"JPEG", "image/jpeg"},
        {"png", "image/png"},       {"Png", "image/Png"},              {"txt", QString()},
        {"mp3", "audio/mp3"},       {"MOV", "video/MOV"},              {"swf", "application/swf"},
        {QString(), QString()},
    };
    for (const Fallback& c : fallbacks) {
        EXPECT_EQ(show(detail::fallbackMIMETypeForExtension(c.extension)), show(c.mime)) << show(c.extension);
    }
    // The system's MIME database comes first.
    EXPECT_EQ(MIMETypeForExtension("png"), "image/png");
    // Unlike the fallback rules, which would give image/Png, the database lookup yields the
    // lower-case type.
    EXPECT_EQ(MIMETypeForExtension("Png"), "image/png");
    EXPECT_EQ(MIMETypeForExtension("pdf"), "application/pdf");
    EXPECT_EQ(MIMETypeForExtension("html"), "text/html");
    EXPECT_TRUE(MIMETypeForExtension("no-such-extension").isNull());
    EXPECT_TRUE(MIMETypeForExtension(QString()).isNull());
    EXPECT_EQ(extensionForMIMEType("image/png"), "png");
    // The two directions are not inverse: jpeg maps to image/jpeg, which maps back to jpg.
    EXPECT_EQ(extensionForMIMEType("image/jpeg"), "jpg");
    EXPECT_TRUE(extensionForMIMEType("image/no-such-type").isNull());
    EXPECT_TRUE(extensionForMIMEType(QString()).isNull());
}

TEST(ImageFileTypes, ContentTypeOfFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is closed, and so flushed, when f goes out of scope, before the caller uses the
    // returned path. EXPECT is needed here because ASSERT returns void and would not compile in a
    // lambda that returns a string.
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QByteArray png = fixtures::encode(fixtures::noisyPicture(8, 8), "png");
    EXPECT_TRUE(isUTIImageFile(write("picture.png", png)));
    // The content has to be enough when the name has no extension.
    EXPECT_TRUE(isUTIImageFile(write("no-extension", png)));
    EXPECT_TRUE(isUTIImageFile(write("anim.gif", fixtures::file("animated.gif"))));
    EXPECT_FALSE(isUTIImageFile(write("notes.txt", "plain words")));
    EXPECT_FALSE(isUTIImageFile(write("page.html", "<html><body>x</body></html>")));
    // An image extension does not help when there is no file to read.
    EXPECT_FALSE(isUTIImageFile(dir.filePath("missing.png")));
    EXPECT_FALSE(isUTIImageFile(dir.path()));
    EXPECT_FALSE(isUTIImageFile(QString()));
}

TEST(ImageFileTypes, FilesAndPDFBundles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // These files are empty, so the answers below must come from the name or the type code, not
    // from content.
    auto touch = [&](const QString& name) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return f.fileName();
    };
    EXPECT_TRUE(isImageFile(touch("photo.JPG")));
    EXPECT_FALSE(isImageFile(touch("notes.txt")));
    const QString ai = touch("drawing.ai");
    EXPECT_TRUE(isImageFile(ai));
    EXPECT_TRUE(isPDFFile(ai));
    EXPECT_FALSE(isRealPDFFile(ai));
    // A type code makes a file of any name a PDF file.
    const QString typed = touch("typed");
    // The type code checks run only where setting the code succeeds; otherwise they are skipped.
    if (orvel::setFileHFSTypeCode(orvel::fourCharCode("PDF "), typed)) {
        EXPECT_TRUE(isRealPDFFile(typed));
        EXPECT_TRUE(isPDFFile(typed));
        EXPECT_FALSE(isImageFile(typed));
    }

    ASSERT_TRUE(QDir(dir.path()).mkpath("Report.pdfd"));
    const QString bundle = dir.filePath("Report.pdfd");
    EXPECT_EQ(pathToPDF(bundle), bundle);  // empty bundle
    // The order of these steps matters, as each adds to the same bundle. Other.PDF is chosen while
    // it is the only PDF, then gives way once Report.pdf, which shares the bundle's base name,
    // appears.
    touch("Report.pdfd/Other.PDF");
    EXPECT_EQ(pathToPDF(bundle), bundle + "/Other.PDF");
    touch("Report.pdfd/Report.pdf");
    EXPECT_EQ(pathToPDF(bundle), bundle + "/Report.pdf");
    EXPECT_EQ(pathToPDF(ai), ai);
    EXPECT_TRUE(pathToPDF(QString()).isNull());
}

TEST(ImageFileTypesThreads, FirstUseFromManyThreads) {
    std::vector<std::thread> threads;
    // Sized before the threads start and never resized, so each thread can write its own element
    // without a lock.
    std::vector<const QStringList*> seen(8, nullptr);
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            seen[t] = &ImageFileTypes();
            isImageExtension("jpg", QString());
        });
    }
    // Joining comes before reading seen, so the writes are complete and visible; destroying a
    // thread that is still joinable would end the program.
    for (std::thread& t : threads) t.join();
    // Compares addresses, not contents: every thread must have been given the same list object.
    for (const QStringList* list : seen) EXPECT_EQ(list, seen[0]);
}

}  // namespace image_file_types_test

/*
 * Imports small HTML pages with initWithHTML and checks the text, the attributes and the
 * attachments that come back. Pages are built as bytes in memory and passed with a base Url, which
 * decides what their references resolve to. One test lets a loopback server count requests,
 * another puts real picture and style files on disk around a page folder, and the last looks at
 * character decoding. Both success and refusal arrive through the returned optional, so tests
 * assert on it before they look inside.
 */
#include "RichTextSupport.h"

#include "richtext/AttributedStringLoaders.h"
#include "support/LoopbackHttpServer.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using namespace orvel;
using namespace richtext;
using testsupport::HttpAnswer;
using testsupport::HttpRequestRecord;
using testsupport::LoopbackHttpServer;

namespace html_import_test {

// The base SetUp runs first, then the offscreen application is ensured, so both are in place when
// a test body builds fonts and images.
class HTMLImport : public testsupport::FileTest {
protected:
    void SetUp() override {
        testsupport::FileTest::SetUp();
        fixtures::ensureOffscreenApplication();
    }
};

// Looks at the attributes of one position after another. Where valueOf yields no attachment the
// optional is empty, so the test of a must come before fileName is called.
bool hasAttachmentNamed(const AttributedString& text, const QString& name) {
    for (qsizetype i = 0; i < text.length(); ++i) {
        const std::optional<TextAttachment> a = valueOf<TextAttachment>(text.attributesAt(i).value(AttachmentAttributeName));
        if (a && a->fileName() == name) return true;
    }
    return false;
}

TEST_F(HTMLImport, RemoteResourcesAreNeverRequested) {
    LoopbackHttpServer server;
    // A fetched reference would get a successful answer, so a loader that did go to the server
    // would show up in requestCount rather than fail quietly.
    server.setHandler([](const HttpRequestRecord&) { return HttpAnswer::ok("p { color: red }", "text/css"); });
    const QString host = QString::fromStdString(server.url("/"));
    // One page carries several ways to pull in a resource: a stylesheet link, an @import, images,
    // a frame and an inline background. The base passed below is on the same server, so
    // relative.png would also lead there.
    const QByteArray page = QStringLiteral(
        "<html><head><meta charset=\"utf-8\"><link rel=\"stylesheet\" href=\"%1style.css\">"
        "<style>@import url(\"%1imported.css\");</style></head>"
        "<body><p>Caf\u00E9 <b>bold</b> <a href=\"next.html\">next</a></p>"
        "<img src=\"%1cam.jpg\"><img src=\"relative.png\"><iframe src=\"%1frame.html\"></iframe>"
        "<p style=\"background-image: url(%1back.png)\">end</p></body></html>")
                                .arg(host)
                                .toUtf8();
    // The map starts with a stale entry to show that the import empties the caller's map instead
    // of adding to it.
    QVariantMap document{{QStringLiteral("stale"), 1}};
    const std::optional<AttributedString> text =
        initWithHTML(page, Url::fromString(host + QStringLiteral("dir/page.html")), &document);
    ASSERT_TRUE(text);
    // The images and the frame leave no character behind, and the two paragraphs are parted by a
    // single newline with none at the end. Counting from 0, "bold" starts at 5 and "next" at 10,
    // which are the positions looked up below.
    EXPECT_EQ(text->string(), u"Caf\u00E9 bold next\nend");
    EXPECT_TRUE(document.isEmpty());
    EXPECT_EQ(server.requestCount(), 0u);
    // Links resolve against the base.
    EXPECT_EQ(text->attributesAt(10).value(LinkAttributeName).value<Url>().absoluteString(), host + QStringLiteral("dir/next.html"));
    const std::optional<QFont> bold = valueOf<QFont>(text->attributesAt(5).value(FontAttributeName));
    ASSERT_TRUE(bold);
    EXPECT_GE(bold->weight(), QFont::Bold);
}

TEST_F(HTMLImport, LocalFilesAreReadOnlyFromTheBaseFolder) {
    // A real PNG is needed here: with undecodable bytes a picture could be missing for a reason
    // other than where it lies.
    const QByteArray picture = [] {
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }();
    write(QStringLiteral("page/inside.png"), picture);
    write(QStringLiteral("page/sub/deeper.png"), picture);
    const QString outside = write(QStringLiteral("outside.png"), picture);
    write(QStringLiteral("outside.css"), "p { color: #00ff00 }");
    // The link's own path is in the page folder while its target is not, so a check of the path
    // alone would let it through.
    link(outside, QStringLiteral("page/link.png"));
    // The index file is empty because the markup goes in as bytes. The file serves to give the
    // page a base Url.
    const QString index = write(QStringLiteral("page/index.html"), "");
    const QByteArray page = QStringLiteral(
        "<html><head><link rel=\"stylesheet\" href=\"../outside.css\"></head><body><p>pictures "
        "<img src=\"inside.png\"><img src=\"sub/deeper.png\"><img src=\"../outside.png\">"
        "<img src=\"file://%1\"><img src=\"link.png\"></p></body></html>")
                                .arg(outside)
                                .toUtf8();
    const std::optional<AttributedString> text = initWithHTML(page, Url::fileURLWithPath(index), nullptr);
    ASSERT_TRUE(text);
    EXPECT_TRUE(hasAttachmentNamed(*text, QStringLiteral("inside.png")));
    EXPECT_TRUE(hasAttachmentNamed(*text, QStringLiteral("deeper.png")));
    EXPECT_FALSE(hasAttachmentNamed(*text, QStringLiteral("outside.png")));
    // Five images are named but two attachment characters are expected, for inside.png and
    // deeper.png. The exact string also covers link.png, which the name checks above don't ask
    // about.
    EXPECT_EQ(text->string(), QStringLiteral("pictures \uFFFC\uFFFC"));
    // The rule in outside.css would colour the paragraph, so a missing foreground colour shows
    // that the stylesheet was not applied.
    EXPECT_FALSE(text->attributesAt(0).contains(ForegroundColorAttributeName));

    // Without a file base nothing local is read at all.
    const std::optional<AttributedString> unbased = initWithHTML(
        QStringLiteral("<img src=\"file://%1\">x").arg(outside).toUtf8(), Url(), nullptr);
    ASSERT_TRUE(unbased);
    // The picture exists and is a valid PNG, yet it leaves not even an attachment character.
    EXPECT_EQ(unbased->string(), u"x");
}

TEST_F(HTMLImport, DeclaredCharacterSetsDecode) {
    const std::optional<AttributedString> latin = initWithHTML(
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"></head>"
        "<body>\x80 caf\xE9</body></html>",
        Url(), nullptr);
    ASSERT_TRUE(latin);
    // Byte 0x80 is the euro sign in windows-1252 but a control character in ISO 8859-1, so this
    // tells the two apart. 0xE9 alone would not.
    EXPECT_EQ(latin->string(), u"\u20AC caf\u00E9");
    // With no declared character set the bytes C3 A9 must read as one é, that is, as UTF-8.
    EXPECT_EQ(initWithHTML("<p>\xC3\xA9t\xC3\xA9</p>", Url(), nullptr)->string(), u"\u00E9t\u00E9");
    // Empty input gives no value at all, which differs from a page whose text is empty.
    EXPECT_FALSE(initWithHTML(QByteArray(), Url(), nullptr));
}

}  // namespace html_import_test

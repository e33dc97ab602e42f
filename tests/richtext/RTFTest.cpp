/*
 * Writes attributed text as RTF and RTFD, reads it back, and feeds the readers documents made by
 * hand. Round trips compare the result with the text they started from, so the writer and the
 * reader are checked against each other, while the literal documents check the reader alone. For
 * RTFD the text travels as text.rtf in an archive with the attachments beside it, and zip builds
 * such archives with contents that the writer wouldn't choose. Input that can't be read gives an
 * empty optional.
 */
#include "RichTextSupport.h"

#include "richtext/RTF.h"
#include "richtext/RTFD.h"

#include <QBuffer>
#include <QImage>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

using namespace orvel;
using namespace richtext;

namespace rtf_test {

// Takes the set by value and returns the changed copy, so shared sets such as serif stay as they
// are and calls can be nested to add several attributes.
Attributes with(Attributes attributes, const QString& name, const QVariant& value) {
    attributes.insert(name, value);
    return attributes;
}

// Takes components from 0 to 255, as an RTF colour table holds them, and scales them to 0 to 1.
// Dividing by 255.0 matters: with integers, everything below 255 would become 0.
QVariant color(int r, int g, int b) { return QVariant::fromValue(Color::deviceRGB(r / 255.0, g / 255.0, b / 255.0)); }

QByteArray png() {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    QByteArray bytes;
    // The buffer writes into bytes, which is declared first and so outlives it. It must be open
    // for writing before the image is saved.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QVariant attachment(const QString& name, const QByteArray& bytes) {
    return QVariant::fromValue(TextAttachment(name, bytes));
}

// A zip made here, member by member.
QByteArray zip(const QList<std::pair<QByteArray, QByteArray>>& members) {
    QByteArray out;
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // Without this libarchive pads the last block, and the result would carry trailing zeros after
    // the zip.
    archive_write_set_bytes_in_last_block(a, 1);
    archive_write_open2(
        a, &out, nullptr,
        [](struct archive*, void* buffer, const void* data, size_t length) -> la_ssize_t {
            static_cast<QByteArray*>(buffer)->append(static_cast<const char*>(data), qsizetype(length));
            // libarchive expects the number of bytes consumed. Returning less, or a negative
            // value, would be taken as a short or failed write.
            return la_ssize_t(length);
        },
        nullptr, nullptr);
    for (const auto& [name, bytes] : members) {
        // Name, type and size must be set before the header is written, since the header records
        // them, and the data has to follow its own header. Names go in unchanged, so a member such
        // as "../x" can be made.
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, bytes.size());
        archive_write_header(a, entry);
        archive_write_data(a, bytes.constData(), size_t(bytes.size()));
        archive_entry_free(entry);
    }
    // Closing writes the zip's central directory through the callback, so out is complete only
    // after this and must not be returned earlier.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

const QByteArray SimpleRTF = "{\\rtf1\\ansi hello}";

TEST(RTF, EveryAttributeSurvivesTheWriterAndTheReader) {
    ParagraphStyle centered;
    centered.alignment = ParagraphStyle::Alignment::Center;
    centered.paragraphSpacing = 6;
    centered.paragraphSpacingBefore = 2;
    centered.minimumLineHeight = 14;
    centered.maximumLineHeight = 14;
    const Attributes serif = fontAttributes(QStringLiteral("DejaVu Serif"), 12);
    // The semicolon in the font name is deliberate test material, because a semicolon ends a name
    // in an RTF font table. RTF gives sizes in half points, so 15.5 can be kept exactly, as 31.
    const Attributes sans = with(fontAttributes(QStringLiteral("Sans; Narrow"), 15.5), ParagraphStyleAttributeName,
                                 QVariant::fromValue(centered));
    const Attributes link =
        with(with(serif, LinkAttributeName, QVariant::fromValue(Url::fromString(QStringLiteral("http://example.com/a?b=c")))),
             UnderlineStyleAttributeName, 1);
    const AttributedString text = rich({
        {"Plain {braces} \\ and tabs\t", serif},
        {"bold", {{FontAttributeName, QVariant::fromValue(font(QStringLiteral("DejaVu Serif"), 12, true))}}},
        {" italic", {{FontAttributeName, QVariant::fromValue(font(QStringLiteral("DejaVu Serif"), 12, false, true))}}},
        {" under", with(with(serif, UnderlineStyleAttributeName, 1), UnderlineColorAttributeName, color(0, 0, 255))},
        {" struck", with(serif, StrikethroughStyleAttributeName, 1)},
        {" red on yellow", with(with(serif, ForegroundColorAttributeName, color(255, 0, 0)), BackgroundColorAttributeName,
                                color(255, 255, 0))},
        {" link", link},
        {" no font \u20AC \u00E9 \U0001F600\u2028x\n", {}},
        {"centred\n", sans},
        {"second paragraph\n", sans},
        {"\u2029end\r", {}},
    });
    const QByteArray rtf = RTFFromRange(text, {0, text.length()});
    EXPECT_TRUE(rtf.startsWith("{\\rtf1")) << rtf.constData();
    // Where char is signed, a byte such as 0xE9 is negative and would pass the comparison, hence
    // the cast.
    for (char c : rtf) ASSERT_LT(uchar(c), 0x80) << "RTF is written in ASCII";
    QVariantMap document;
    const std::optional<AttributedString> back = initWithRTF(rtf, &document);
    ASSERT_TRUE(back) << rtf.constData();
    EXPECT_EQ(*back, text) << rtf.constData();
    // The whole map is compared, so the reader reports the document type and adds nothing else for
    // this text.
    EXPECT_EQ(document, (QVariantMap{{DocumentTypeDocumentAttribute, RTFTextDocumentType}}));

    // A part of the text.
    const std::optional<AttributedString> part = initWithRTF(RTFFromRange(text, {2, 4}));
    ASSERT_TRUE(part);
    // Positions 2 to 5 are "ain " from "Plain". The part must equal the same slice of the
    // original, attributes included.
    EXPECT_EQ(*part, text.attributedSubstring({2, 4}));
}

TEST(RTF, WhatWordProcessorsWriteReadsWithTheRightText) {
    const struct {
        const char* what;
        QByteArray rtf;
        QString text;
    } cases[] = {
        {"code page bytes, \\u with fallback, ignorable destinations",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}}\r\n"
         "{\\colortbl ;\\red255\\green0\\blue0;}\r\n{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
         "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang9 Caf\\'e9 \\'80 \\u8364?uro\\par\r\n"
         "{\\*\\userprops {\\propname x}{\\staticval y}}{\\i nested {\\b deeper}} done\\par\r\n}\r\n",
         "Caf\u00E9 \u20AC \u20ACuro\nnested deeper done\n"},
        {"stylesheet, info and pictures are no text",
         "{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}"
         "{\\pict\\pngblip\\picw1 89504e47}a{\\*\\bkmkstart b}b\\tab c\\line d}",
         "ab\tc\u2028d"},
        {"another code page", "{\\rtf1\\ansi\\ansicpg1251 \\'ef\\'f0\\'e8}", "\u043F\u0440\u0438"},
        {"a font's character set", "{\\rtf1\\ansi{\\fonttbl{\\f1\\fcharset128 MS Gothic;}}{\\f1 \\'82\\'a0}}",
         "\u3042"},
        {"two fallback bytes", "{\\rtf1\\ansi\\uc2 \\u1071\\'cf\\'dfx}", "\u042Fx"},
        {"negative \\u and surrogates", "{\\rtf1 \\u-10179?\\u-8704?\\u-4?}", "\U0001F600\uFFFC"},
        {"escapes and symbols", "{\\rtf1 \\{\\}\\\\\\~\\emdash\\ldblquote x\\rdblquote}", "{}\\\u00A0\u2014\u201Cx\u201D"},
        {"binary data is skipped", "{\\rtf1 a\\bin3 {}}b}", "ab"},
        {"an unclosed document reads as far as it goes", "{\\rtf1 abc", "abc"},
        {"text after the end is ignored", "{\\rtf1 abc}def", "abc"},
    };
    for (const auto& c : cases) {
        const std::optional<AttributedString> text = initWithRTF(c.rtf);
        ASSERT_TRUE(text) << c.what;
        EXPECT_EQ(text->string(), c.text) << c.what;
    }

    // The colour table starts with an empty entry, so red is number 1 and \cf0 returns to the
    // default. Of the two spaces after \cf0 the first ends the control word and the second is
    // text.
    const std::optional<AttributedString> styled = initWithRTF(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Calibri;}{\\f1 Courier;}}{\\colortbl;\\red255\\green0\\blue0;}"
        "\\fs22 plain {\\b bold} \\cf1 red\\cf0  {\\f1\\fs40 big} "
        "{\\field{\\*\\fldinst{HYPERLINK \"http://example.com/\"}}{\\fldrslt{\\ul link}}} "
        "{\\field{\\*\\fldinst HYPERLINK \\\\l \"top\"}{\\fldrslt anchor}}}");
    ASSERT_TRUE(styled);
    EXPECT_EQ(styled->string(), u"plain bold red big link anchor");
    // Dereferences the optional without a check, so it may be called just for positions that carry
    // a font.
    const auto fontAt = [&](qsizetype i) { return *valueOf<QFont>(styled->attributesAt(i).value(FontAttributeName)); };
    EXPECT_EQ(fontAt(0).family(), u"Calibri");
    // \fs counts half points: 22 is 11 points, and the 40 of "big" is 20.
    EXPECT_EQ(fontAt(0).pointSizeF(), 11);
    EXPECT_GE(fontAt(6).weight(), QFont::Bold);
    EXPECT_EQ(styled->attributesAt(11).value(ForegroundColorAttributeName), color(255, 0, 0));
    EXPECT_EQ(fontAt(15).family(), u"Courier");
    EXPECT_EQ(fontAt(15).pointSizeF(), 20);
    EXPECT_EQ(styled->attributesAt(19).value(LinkAttributeName).value<Url>().absoluteString(), u"http://example.com/");
    EXPECT_EQ(styled->attributesAt(19).value(UnderlineStyleAttributeName), QVariant(1));
    // Position 18 is the space before the field, so the link must begin exactly with the field's
    // result.
    EXPECT_FALSE(styled->attributesAt(18).contains(LinkAttributeName));
    // The \l switch names a place within the document. Such a link is kept as the string "#top",
    // unlike the web link above, which is a Url.
    EXPECT_EQ(styled->attributesAt(24).value(LinkAttributeName), QVariant(QStringLiteral("#top")));
}

TEST(RTF, FontNamesReadInTheirOwnCharacterSet) {
    // The same byte means different letters by character set: \'c0 is À in code page 1252 and the
    // Cyrillic А in 1251. A font's own \fcharset or \cpg wins over the document's \ansicpg, which
    // applies when the font names none. In the last case \'e9 must be é from charset 0, though the
    // default font is Cyrillic and would make it й.
    const struct {
        const char* what;
        QByteArray rtf;
        QString family;
    } cases[] = {
        {"Cyrillic", "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset204 \\'c0\\'f0;}}\\f0 \\'c0}", "\u0410\u0440"},
        {"Shift-JIS", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fcharset128 \\'82\\'6c\\'82\\'72 Gothic;}}x}",
         "\uFF2D\uFF33 Gothic"},
        {"a code page of its own", "{\\rtf1\\ansi{\\fonttbl{\\f0\\cpg1253 \\'c1;}}\\f0 x}", "\u0391"},
        {"the document's code page", "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 \\'c0\\'f0;}}\\f0 x}", "\u0410\u0440"},
        // The font in use where the table begins does not decide.
        {"after another font", "{\\rtf1\\ansi\\deff1{\\fonttbl{\\f1\\fcharset204 G;}{\\f0\\fcharset0 Caf\\'e9;}}\\f0 x}",
         "Caf\u00E9"},
    };
    for (const auto& c : cases) {
        const std::optional<AttributedString> text = initWithRTF(c.rtf);
        ASSERT_TRUE(text) << c.what;
        // Takes the last character because the body follows the font table and is set in the font
        // under test.
        const std::optional<QFont> font = valueOf<QFont>(text->attributesAt(text->length() - 1).value(FontAttributeName));
        ASSERT_TRUE(font) << c.what;
        EXPECT_EQ(font->family(), c.family) << c.what;
    }
    // The body text in the Cyrillic font is in its character set too.
    EXPECT_EQ(initWithRTF(cases[0].rtf)->string(), u"\u0410");
}

TEST(RTF, MalformedInputReadsAsNothing) {
    // One group more than the limit, on top of the outer one. The other malformed inputs are
    // empty, lack the RTF signature, or announce 99 binary bytes where far fewer remain.
    const QByteArray deep = "{\\rtf1 " + QByteArray(MaxRTFGroupDepth + 1, '{') + "x";
    const QByteArray malformed[] = {"", "plain text", "{\\rtx1 a}", "{\\rtf1 a\\bin99 b}", deep};
    for (const QByteArray& bytes : malformed) EXPECT_FALSE(initWithRTF(bytes)) << bytes.left(40).constData();
    // These groups are left open just like the deep ones above, yet the text reads, so it is the
    // depth that gets the other refused. The outer group and the inner ones together make
    // MaxRTFGroupDepth - 1.
    EXPECT_TRUE(initWithRTF("{\\rtf1 " + QByteArray(MaxRTFGroupDepth - 2, '{') + "x}"));
}

TEST(RTFD, AttachmentsTravelAsFilesBesideTheRTF) {
    const QByteArray picture = png();
    // U+FFFC is the character that carries an attachment. The names are picked to clash: two
    // become pic.png once the folder is dropped, and text.rtf is the name of the archive's own
    // text.
    const AttributedString text = rich({
        {"see ", fontAttributes(QStringLiteral("Serif"), 12)},
        {"\uFFFC", {{AttachmentAttributeName, attachment(QStringLiteral("folder/pic.png"), picture)}}},
        {" and ", {}},
        {"\uFFFC", {{AttachmentAttributeName, attachment(QStringLiteral("pic.png"), "other")}}},
        {"\uFFFC", {{AttachmentAttributeName, attachment(QStringLiteral("text.rtf"), "not the text")}}},
    });
    const QByteArray rtfd = RTFDFromRange(text, {0, text.length()});
    ASSERT_FALSE(rtfd.isEmpty());
    QVariantMap document;
    const std::optional<AttributedString> back = initWithRTFD(rtfd, &document);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->string(), text.string());
    EXPECT_EQ(document.value(DocumentTypeDocumentAttribute), RTFDTextDocumentType);
    // "see " fills 0 to 3 and " and " 5 to 9, so the attachments sit at 4, 10 and 11. A clashing
    // name gets a number before its extension. Comparing the contents shows that a renamed file
    // still belongs to its own character.
    const struct {
        qsizetype index;
        QString name;
        QByteArray bytes;
    } expected[] = {{4, "pic.png", picture}, {10, "pic 2.png", "other"}, {11, "text 2.rtf", "not the text"}};
    for (const auto& e : expected) {
        const std::optional<TextAttachment> a = valueOf<TextAttachment>(back->attributesAt(e.index).value(AttachmentAttributeName));
        ASSERT_TRUE(a) << e.index;
        EXPECT_EQ(a->fileName(), e.name);
        EXPECT_EQ(a->contents(), e.bytes);
    }
    EXPECT_EQ(back->attributesAt(0), text.attributesAt(0));

    // The RTF alone keeps the attachment characters but not the files.
    const std::optional<AttributedString> plain = initWithRTF(RTFFromRange(text, {0, text.length()}));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->string(), text.string());
    // The characters remain as plain U+FFFC with no attachment on them, so equal strings alone
    // don't prove that the files came along.
    EXPECT_FALSE(plain->containsAttachments());
}

TEST(RTFD, ArchivesThatBreakTheRulesAreRefused) {
    // One byte over the limit, so the refusal is tested right at its edge.
    const QByteArray big(MaxAttachmentSize + 1, '\0');
    // The first three archives hold a valid text.rtf beside the offending member. They show that a
    // bad member makes the whole archive fail rather than being skipped.
    const struct {
        const char* what;
        QByteArray archive;
    } cases[] = {
        {"a member that climbs out", zip({{"text.rtf", SimpleRTF}, {"../x", "x"}})},
        {"a member in a folder", zip({{"text.rtf", SimpleRTF}, {"a/x", "x"}})},
        {"an oversized member", zip({{"text.rtf", SimpleRTF}, {"big", big}})},
        {"no text", zip({{"other.rtf", SimpleRTF}})},
        {"text that is no RTF", zip({{"text.rtf", "hello"}})},
        {"no archive", SimpleRTF},
        {"nothing", QByteArray()},
    };
    for (const auto& c : cases) EXPECT_FALSE(initWithRTFD(c.archive)) << c.what;
    // The counterpart built from the same parts: it reads, so the refusals above come from the
    // broken rule and not from how zip works. The text doesn't refer to member x, and that is no
    // reason to refuse.
    const std::optional<AttributedString> fine = initWithRTFD(zip({{"text.rtf", SimpleRTF}, {"x", "x"}}));
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->string(), u"hello");
}

}  // namespace rtf_test

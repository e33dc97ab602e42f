/*
 * Checks how documents are recognised by extension and file type, and how loaders turn resource
 * forks, raw bytes, links and files into attributed strings. Loaders report the kind of document
 * through an optional map of attributes, which the tests fill beforehand to see whether it is
 * replaced, emptied or left alone. The list of custom text extensions is read once and then kept
 * for the life of the process, so the cases that store such extensions each run in a process of
 * their own.
 */
#include "RichTextSupport.h"

#include "files-urls/FileAttributes.h"
#include "files-urls/ResourceFork.h"
#include "images/Colors.h"
#include "platform/UserDefaults.h"
#include "richtext/AttributedStringLoaders.h"
#include "richtext/DocumentTypes.h"
#include "richtext/RTF.h"
#include "text/StringCreation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace orvel;
using namespace richtext;

namespace document_types_test {

// Stands in the tables for an extension or a type that is not given, as opposed to an empty one.
const QString Null;

class DocumentLoaders : public testsupport::FileTest {
protected:
    // A file whose resource fork holds these resources, in this order.
    QString withFork(const QString& name, const QList<std::pair<OSType, QByteArray>>& resources) {
        // The data fork gets text that no test expects, so a loader that read it instead of the
        // resources would be noticed.
        const QString file = write(name, "data fork");
        const std::unique_ptr<ResourceFork> fork = ResourceFork::resourceForkForWritingAtPath(file);
        EXPECT_TRUE(fork);
        // A function that returns a value cannot use ASSERT, so the missing fork is reported above
        // and handled here by hand.
        if (!fork) return file;
        // Resource IDs count separately for each type, so resources of different types can share
        // the number 128.
        for (const auto& [type, bytes] : resources) EXPECT_TRUE(fork->addData(bytes, type, 128));
        return file;
    }
};

// Put into the document map before a call: a loader that replaces or empties the map removes this
// entry, and one that leaves it alone keeps it.
const QVariantMap Stale{{QStringLiteral("stale"), 1}};

TEST(DocumentTypes, TheTablesHaveTheirEntriesInOrder) {
    const QStringList text = TextFileTypes();
    // The number of custom extensions depends on the user's settings, so it is asked for here
    // rather than fixed.
    const qsizetype custom = CustomTextFileTypes().size();
    // Four quoted types come first, then the built-in extensions, each in lower and upper case,
    // then the custom ones, which also count twice. The last built-in pair therefore starts at 4 +
    // 212.
    EXPECT_EQ(text.size(), 4 + 214 + 2 * custom);
    EXPECT_EQ(text.mid(0, 6), (QStringList{"'TERO'", "'TEXT'", "'ttro'", "'sEXT'", "tex", "TEX"}));
    // The table holds this extension twice, and the repetition is kept, so the list must not be
    // treated as a set.
    EXPECT_EQ(text.count(QStringLiteral("tab")), 2);
    EXPECT_EQ(text.count(QStringLiteral("TAB")), 2);
    EXPECT_EQ(text.at(4 + 212), u"xq");
    EXPECT_EQ(OpenOfficeFileTypes().size(), 8);
    EXPECT_EQ(WordFileTypes().last(), u"'W8BN'");
    EXPECT_EQ(RTFFileTypes(), (QStringList{"'ttro'", "'sEXT'", "rtf", "rtfd", "RTF", "RTFD", "'RTF '"}));
    EXPECT_EQ(MarkDownFileTypes().size(), 16);
    EXPECT_EQ(TextClippingTypes(), (QStringList{"textClipping", "clipping", "'clpt'"}));
}

TEST(DocumentTypes, ExtensionsAndTypesClassifyDocuments) {
    // Types are written with their quotes, six characters in all, so "'TEX'" with five matches
    // nothing. Extensions match in any case but types do not: 'CLPT' is not 'clpt'. A type can
    // overrule the extension: 'TEXT' makes a jpg count as text and keeps an rtf from counting as
    // attributed, while zip stays no text even with 'TEXT'.
    const struct {
        const char* what;
        bool (*test)(const QString&, const QString&);
        QString extension, type;
        bool expected;
    } cases[] = {
        {"TXT", isTextExtension, "TXT", Null, true},
        {"jpg with TEXT", isTextExtension, "jpg", "'TEXT'", true},
        {"zip with TEXT", isTextExtension, "zip", "'TEXT'", false},
        {"jpg alone", isTextExtension, "jpg", Null, false},
        {"no extension, ttro", isTextExtension, "", "'ttro'", true},
        {"a type of 5", isTextExtension, Null, "'TEX'", false},
        {"scriptterminology", isTextExtension, "ScriptTerminology", Null, true},
        {"txt with TEXT", isAttributedExtension, "txt", "'TEXT'", false},
        {"txt with ttro", isAttributedExtension, "txt", "'ttro'", true},
        {"TEXT type", isAttributedExtension, "rtf", "'TEXT'", false},
        {"rtf", isAttributedExtension, "RTF", Null, true},
        {"html", isAttributedExtension, "html", Null, true},
        {"an RTF type", isAttributedExtension, Null, "'RTF '", true},
        {"jpg", isAttributedExtension, "jpg", Null, false},
        {"nothing", isAttributedExtension, Null, Null, false},
        {"docm", isWordExtension, "DocM", Null, true},
        {"docs", isWordExtension, "docs", Null, false},
        {"W8BN", isWordExtension, Null, "'W8BN'", true},
        {"rtfd", isRTFExtension, "rtfd", Null, true},
        {"sEXT", isRTFExtension, "txt", "'sEXT'", true},
        {"markdown", isMarkDownExtension, "MarkDown", "'TEXT'", true},
        {"markdowns", isMarkDownExtension, "markdowns", Null, false},
        {"clipping", isTextClippingExtension, "TEXTCLIPPING", Null, true},
        {"clpt", isTextClippingExtension, "x", "'clpt'", true},
        {"clpt in lower case", isTextClippingExtension, Null, "'CLPT'", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.test(c.extension, c.type), c.expected) << c.what;
    EXPECT_TRUE(isOpenOfficeExtension(QStringLiteral("SXW")));
    // An extension has to match as a whole; a known one with a letter added does not count.
    EXPECT_FALSE(isOpenOfficeExtension(QStringLiteral("odts")));
    EXPECT_TRUE(isMarkDownFile(QStringLiteral("/notes/Plan.MarkDown")));
    // Word files are known by their extension without their file being read.
    EXPECT_TRUE(isWordFile(QStringLiteral("/nowhere/letter.docx")));
    EXPECT_FALSE(isRTFFile(QStringLiteral("/nowhere/letter.docx")));
}

// The custom extensions are read once per process: each case runs in a process of
// its own, with a configuration folder of its own.
TEST(DocumentTypes, CustomTextExtensionsAreReadOncePerProcess) {
    // In this style the child starts the test program afresh and runs just this test. A plain fork
    // would inherit a list of extensions that an earlier test had already caused to be read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in the child process. Expectations that fail there do not reach the parent, so the
    // result is gathered in ok and handed over as the exit code.
    const auto checkIn = [](const QVariant& stored, const QStringList& expected) {
        QTemporaryDir config;
        // Has to come before the user defaults are used, so that the value stored next goes to the
        // temporary folder and not to the user's own settings.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        UserDefaults::standardUserDefaults().setObject(stored, QStringLiteral("AdditionalPlainTextExtensions"));
        // This first call reads the setting and fixes the list. The value stored after it must
        // then have no effect.
        bool ok = CustomTextFileTypes() == expected;
        UserDefaults::standardUserDefaults().setObject(QStringLiteral("later"),
                                                       QStringLiteral("AdditionalPlainTextExtensions"));
        ok = ok && CustomTextFileTypes() == expected && !isTextExtension(QStringLiteral("later"), QString());
        ok = ok && TextFileTypes().size() == 4 + 214 + 2 * expected.size();
        for (const QString& extension : expected) ok = ok && isTextExtension(extension.toUpper(), QString());
        std::exit(ok ? 0 : 1);
    };
    // A single string is split at its dots into "abc", "d-e" and "x", and the part with a hyphen
    // is dropped.
    EXPECT_EXIT(checkIn(QStringLiteral("abc.d-e.x"), {"abc", "x"}), ::testing::ExitedWithCode(0), "");
    // In a list each entry is judged by itself: the number, the entry with a space and the one of
    // 18 letters are dropped, and the others keep their order.
    EXPECT_EXIT(checkIn(QVariantList{"md2", 5, "a b", "nfo", QString(18, u'y')}, {"md2", "nfo"}),
                ::testing::ExitedWithCode(0), "");
    // A value that is neither a string nor a list gives no custom extensions.
    EXPECT_EXIT(checkIn(QVariant(7), {}), ::testing::ExitedWithCode(0), "");
}

TEST_F(DocumentLoaders, ClippingsReadTheirFirstTextResource) {
    REQUIRE_USER_ATTRIBUTES();
    // The plain text is added first, yet "rich" is what comes back: the RTF resource is preferred
    // whatever the order in the fork.
    const QString both = withFork(QStringLiteral("both.textClipping"),
                                  {{fourCharCode("TEXT"), "plain"}, {fourCharCode("RTF "), "{\\rtf1 {\\b rich}}"}});
    QVariantMap document = Stale;
    std::optional<AttributedString> text = initWithContentsOfTextClipping(both, TextEncodings::UTF8, &document);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), u"rich");
    // The map is replaced as a whole, so the stale entry is gone.
    EXPECT_EQ(document, (QVariantMap{{DocumentTypeDocumentAttribute, RTFTextDocumentType}}));

    // 'utxt' is UTF-16 little-endian whatever encoding is asked for.
    const QString utxt = withFork(QStringLiteral("u.clipping"), {{fourCharCode("utxt"), QByteArray("h\0\xE9\0", 4)}});
    // The four bytes are the units 0x0068 and 0x00E9, low byte first. The map still holds the RTF
    // type from the call before and has to change to plain text.
    text = initWithContentsOfTextClipping(utxt, TextEncodings::ASCII, &document);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), u"h\u00E9");
    EXPECT_EQ(document, (QVariantMap{{DocumentTypeDocumentAttribute, PlainTextDocumentType}}));

    const QString latin = withFork(QStringLiteral("t.textClipping"), {{fourCharCode("TEXT"), "caf\xE9"}});
    // The byte 0xE9 is "é" in Latin-1. As UTF-8 it would begin a longer sequence that never comes,
    // so the same file fails to load below.
    EXPECT_EQ(initWithContentsOfResourceFork(latin, TextEncodings::ISOLatin1, nullptr)->string(), u"caf\u00E9");
    EXPECT_FALSE(initWithContentsOfResourceFork(latin, TextEncodings::UTF8, nullptr));

    // A clipping whose type comes from its HFS type alone.
    const QString typed = withFork(QStringLiteral("noextension"), {{fourCharCode("TEXT"), "typed"}});
    ASSERT_TRUE(setFileHFSTypeCode(fourCharCode("clpt"), typed));
    EXPECT_EQ(initWithContentsOfTextClipping(typed, TextEncodings::UTF8, nullptr)->string(), u"typed");

    // Each of these yields no text. The "no clipping" file does hold a text resource, but neither
    // its extension nor a type marks it as a clipping.
    const struct {
        const char* what;
        QString path;
    } nothing[] = {
        {"no fork", write(QStringLiteral("bare.textClipping"), "x")},
        {"no text resource", withFork(QStringLiteral("icon.textClipping"), {{fourCharCode("icns"), "x"}})},
        {"no clipping", withFork(QStringLiteral("both.txt"), {{fourCharCode("TEXT"), "plain"}})},
        {"missing", path(QStringLiteral("missing.textClipping"))},
    };
    for (const auto& n : nothing) {
        document = Stale;
        EXPECT_FALSE(initWithContentsOfTextClipping(n.path, TextEncodings::UTF8, &document)) << n.what;
        // A clipping that cannot be loaded empties the caller's map instead of leaving old entries
        // in it.
        EXPECT_TRUE(document.isEmpty()) << n.what;
    }
}

TEST(DocumentLoadersHandles, TheDefaultEncodingAndByteOrderMarksDecide) {
    // The default encoding is shared by the whole process, so it is saved here and put back for
    // the tests that follow.
    const TextEncoding saved = defaultEncoding();
    setDefaultEncoding(TextEncodings::ISOLatin1);
    QVariantMap document;
    // The Invalid encoding asks for the default one, Latin-1 at this point; as UTF-8 these bytes
    // would not decode.
    EXPECT_EQ(initWithHandle("caf\xE9", TextEncodings::Invalid, &document)->string(), u"caf\u00E9");
    EXPECT_EQ(document, (QVariantMap{{DocumentTypeDocumentAttribute, PlainTextDocumentType}}));
    setDefaultEncoding(saved);

    // A byte order mark overrules the encoding asked for and does not appear in the text. The next
    // case is marked as big-endian, so 00 79 reads as "y" although little-endian was requested;
    // its length is given because a zero byte would otherwise end the literal.
    EXPECT_EQ(initWithHandle("\xEF\xBB\xBFx\xC3\xA9", TextEncodings::ISOLatin1, nullptr)->string(), u"x\u00E9");
    EXPECT_EQ(initWithHandle(QByteArray("\xFE\xFF\0y", 4), TextEncodings::UTF16LittleEndian, nullptr)->string(), u"y");
    // Bytes that do not decode leave the document attributes as they were.
    document = Stale;
    EXPECT_FALSE(initWithHandle("caf\xE9", TextEncodings::UTF8, &document));
    EXPECT_EQ(document, Stale);
}

TEST(DocumentLoadersLinks, LinksShowTheirDescriptionOrThemselves) {
    fixtures::ensureOffscreenApplication();
    const Url url = Url::fromString(QStringLiteral("http://example.com/a%20b"));
    const std::optional<AttributedString> plain = attributedStringWithLink(url, emptyString);
    ASSERT_TRUE(plain);
    // With an empty description the link itself is shown, and its %20 stays escaped.
    EXPECT_EQ(plain->string(), u"http://example.com/a%20b");
    const Attributes expected = {{ForegroundColorAttributeName, QVariant::fromValue(linkColor())},
                                 {UnderlineStyleAttributeName, 1},
                                 {LinkAttributeName, QVariant::fromValue(url)}};
    EXPECT_EQ(plain->attributesAt(0), expected);
    EXPECT_EQ(plain->runs().size(), 1);

    // A link may also be a plain string. A null Url, a null string or a number makes no link, even
    // when there is a description to show.
    EXPECT_EQ(attributedStringWithLink(QStringLiteral("mailto:a@b.c"), QStringLiteral("Mail"))->string(), u"Mail");
    EXPECT_EQ(attributedStringWithLink(QStringLiteral("x"), QString())->string(), u"x");
    EXPECT_FALSE(attributedStringWithLink(Url(), QStringLiteral("d")));
    EXPECT_FALSE(attributedStringWithLink(QString(), QStringLiteral("d")));
    EXPECT_FALSE(attributedStringWithLink(QVariant(3), QStringLiteral("d")));
}

TEST_F(DocumentLoaders, AttachmentsHoldTheirFile) {
    const QString file = write(QStringLiteral("pic.png"), "png bytes");
    const std::optional<AttributedString> attached = attributedStringWithImageAtPath(file);
    ASSERT_TRUE(attached);
    // The whole attachment is one U+FFFC unit; the file's name and bytes travel in the attribute
    // on it.
    EXPECT_EQ(attached->string(), QStringLiteral("\uFFFC"));
    const std::optional<TextAttachment> a = valueOf<TextAttachment>(attached->attributesAt(0).value(AttachmentAttributeName));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->fileName(), u"pic.png");
    EXPECT_EQ(a->contents(), "png bytes");

    EXPECT_EQ(attributedStringWithAttachmentContents("x", QStringLiteral("x.txt"))->string().size(), 1);
    // Empty contents and a null name are refused, as are a null path, a missing file and a folder.
    EXPECT_FALSE(attributedStringWithAttachmentContents(QByteArray(), QStringLiteral("x.txt")));
    EXPECT_FALSE(attributedStringWithAttachmentContents("x", QString()));
    EXPECT_FALSE(attributedStringWithAttachmentAtPath(QString()));
    EXPECT_FALSE(attributedStringWithAttachmentAtPath(path(QStringLiteral("missing"))));
    EXPECT_FALSE(attributedStringWithAttachmentAtPath(folder(QStringLiteral("folder"))));
}

TEST(DocumentTypesThreads, TheProcessWideValuesAreBuiltOnceFromAnyThread) {
    // The threads only count wrong results, and the single expectation runs once all of them have
    // been joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&wrong] {
            // CustomTextFileTypes() is called twice and compared with itself, since its contents
            // depend on the user's settings.
            const bool ok = isTextExtension(QStringLiteral("Strings"), QString()) &&
                            CustomTextFileTypes() == CustomTextFileTypes() && singleUnderlineStyle() == QVariant(1);
            if (!ok) ++wrong;
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace document_types_test

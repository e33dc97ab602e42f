/*
 * These tests put chosen types and bytes on private pasteboards and check what the service reads
 * from them, and which type it writes back. Reading prefers RTFD, then RTF, then the plain string,
 * but data that fails to read falls straight to the string. Results travel as QVariant: an
 * attributed string, a plain string, or an invalid value when nothing usable is there. The
 * document attributes and the lines come back through pointers that are reused between calls, so
 * stale contents would show.
 */
#include "richtext/RichTextSupport.h"

#include "interface/Service.h"
#include "richtext/RTF.h"
#include "richtext/RTFD.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace richtext;

namespace service_test {

// A private pasteboard offering these types with these bytes.
void offer(Pasteboard& pasteboard, const QList<std::pair<QString, QByteArray>>& data) {
    // All types are declared in one call, in list order, before the bytes of any of them are set.
    QStringList types;
    for (const auto& [type, bytes] : data) types.append(type);
    pasteboard.declareTypes(types);
    for (const auto& [type, bytes] : data) pasteboard.setData(bytes, type);
}

// The bold group closes after the first word, and \par becomes a line break, so the characters are
// "bold text", a newline and "two".
const QByteArray BoldRTF = "{\\rtf1\\ansi{\\fonttbl{\\f0 Serif;}}\\f0 {\\b bold} text\\par two}";

AttributedString attributedIn(const QVariant& value) {
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. With another
    // type the value below is a default, empty string.
    EXPECT_EQ(value.metaType(), QMetaType::fromType<AttributedString>());
    return value.value<AttributedString>();
}

TEST(Service, ReadsRTFDThenRTFThenTheString) {
    fixtures::ensureOffscreenApplication();
    Service service;
    QVariantMap document;

    // RTFD that does not read gives the string, even with RTF there.
    Pasteboard broken;
    offer(broken, {{RTFDPboardType, "no archive"}, {RTFPboardType, BoldRTF}, {StringPboardType, "plain"}});
    EXPECT_EQ(service.getStringOfPboard(broken, true, &document), QVariant(QStringLiteral("plain")));
    Pasteboard brokenAlone;
    offer(brokenAlone, {{RTFDPboardType, "no archive"}, {RTFPboardType, BoldRTF}});
    // With no string to fall back on the result is invalid, even though the RTF beside it would
    // read.
    EXPECT_FALSE(service.getStringOfPboard(brokenAlone, true).isValid());

    // RTF alone: attributed text, or its characters.
    Pasteboard rtf;
    offer(rtf, {{RTFPboardType, BoldRTF}});
    const AttributedString text = attributedIn(service.getStringOfPboard(rtf, true, &document));
    EXPECT_EQ(text.string(), u"bold text\ntwo");
    // The attributes at 0 belong to the bold word; the weight is compared with >= so that a
    // heavier face also passes.
    EXPECT_GE(valueOf<QFont>(text.attributesAt(0).value(FontAttributeName))->weight(), QFont::Bold);
    EXPECT_EQ(document.value(DocumentTypeDocumentAttribute), RTFTextDocumentType);
    // The false flag asks for the characters alone, so the same RTF comes back as a plain string.
    EXPECT_EQ(service.getStringOfPboard(rtf, false), QVariant(QStringLiteral("bold text\ntwo")));

    // RTF that does not read falls to the string.
    Pasteboard badRTF;
    offer(badRTF, {{RTFPboardType, "not rtf"}, {StringPboardType, "fallback"}});
    EXPECT_EQ(service.getStringOfPboard(badRTF, true, &document), QVariant(QStringLiteral("fallback")));
    // The map still held the RTF document type from the earlier read, so this shows that falling
    // back to the string clears it.
    EXPECT_TRUE(document.isEmpty());

    // Good RTFD wins over everything.
    const AttributedString attached = rich({{"a", {}},
        {"\uFFFC", {{AttachmentAttributeName, QVariant::fromValue(TextAttachment(QStringLiteral("f.txt"), "f"))}}}});
    Pasteboard rtfd;
    // The range {0, 2} covers the letter and U+FFFC, the character that holds the place of the
    // attachment. The other two types would give different text.
    offer(rtfd, {{RTFDPboardType, RTFDFromRange(attached, {0, 2})}, {RTFPboardType, BoldRTF}, {StringPboardType, "s"}});
    EXPECT_EQ(attributedIn(service.getMutableStringOfPboard(rtfd)).string(), QStringLiteral("a\uFFFC"));

    Pasteboard empty;
    EXPECT_FALSE(service.getStringOfPboard(empty, true).isValid());
    // A number is neither kind of string, so there is nothing to copy.
    EXPECT_FALSE(service.mutableCopyOfPboardString(QVariant(5)).isValid());
    EXPECT_EQ(service.mutableCopyOfPboardString(QStringLiteral("s")), QVariant(QStringLiteral("s")));
    EXPECT_EQ(service.servicesMenu(), nullptr);
}

TEST(Service, WritesOneTypeForRichText) {
    fixtures::ensureOffscreenApplication();
    Service service;
    const AttributedString plainRich = rich({{"bold", fontAttributes(QStringLiteral("Serif"), 12, true)}});
    Pasteboard rtf;
    service.writeString(QVariant::fromValue(plainRich), rtf);
    EXPECT_EQ(rtf.types(), QStringList{RTFPboardType});
    // Reading the written RTF back must give an equal attributed string, font included.
    EXPECT_EQ(*initWithRTF(rtf.dataForType(RTFPboardType)), plainRich);
    EXPECT_EQ(rtf.mimeData()->formats(), QStringList{QStringLiteral("text/rtf")});

    const AttributedString withImage = rich({{"see ", {}},
        {"\uFFFC", {{AttachmentAttributeName, QVariant::fromValue(TextAttachment(QStringLiteral("p.png"), "png"))}}}});
    Pasteboard rtfd;
    service._writeString(QVariant::fromValue(withImage), rtfd);
    // The attachment is what turns the choice from RTF to RTFD, and RTFD is then the one type
    // offered.
    EXPECT_EQ(rtfd.types(), QStringList{RTFDPboardType});
    EXPECT_EQ(attributedStringFromPasteboard(&rtfd)->string(), withImage.string());

    Pasteboard plain;
    service.writeString(QStringLiteral("text"), plain);
    EXPECT_EQ(plain.types(), QStringList{StringPboardType});
    Pasteboard untouched;
    offer(untouched, {{StringPboardType, "kept"}});
    service.writeString(QVariant(3), untouched);
    // A value that is no string must leave the pasteboard as it was, without clearing it first.
    EXPECT_EQ(untouched.stringForType(StringPboardType), u"kept");
    // A plain string alone does not count as attributed text, and a null pasteboard gives no
    // result either.
    EXPECT_FALSE(attributedStringFromPasteboard(&untouched));
    EXPECT_FALSE(attributedStringFromPasteboard(nullptr));
}

TEST(Service, LinesOfThePasteboardAndAnEmptyResult) {
    fixtures::ensureOffscreenApplication();
    Service service;
    Pasteboard plain;
    offer(plain, {{StringPboardType, "one\r\ntwo\nthree"}});
    QVariant lines;
    // The call returns an empty string of the kind found on the pasteboard and puts the split text
    // into `lines`.
    const QVariant result = service.getEmptyMutableStringAndLines(&lines, plain);
    EXPECT_EQ(result, QVariant(emptyString));
    // Each line keeps its own ending, \r\n or \n, so joining the lines gives the original text.
    EXPECT_EQ(lines.toStringList(), (QStringList{"one\r\n", "two\n", "three"}));

    Pasteboard rtf;
    offer(rtf, {{RTFPboardType, BoldRTF}});
    const QVariant rich = service.getEmptyMutableStringAndLines(&lines, rtf);
    EXPECT_TRUE(attributedIn(rich).isEmpty());
    // For RTF the lines are attributed strings as well; the split after "bold text\n" leaves "two"
    // as the second.
    const QList<AttributedString> richLines = lines.value<QList<AttributedString>>();
    ASSERT_EQ(richLines.size(), 2);
    EXPECT_EQ(richLines[0].string(), u"bold text\n");

    Pasteboard empty;
    EXPECT_FALSE(service.getEmptyMutableStringAndLines(&lines, empty).isValid());
    // The variant still held the two rich lines, so an empty pasteboard must reset it.
    EXPECT_FALSE(lines.isValid());
}

}  // namespace service_test

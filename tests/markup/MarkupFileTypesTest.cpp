/*
 * Pins down which file extensions count as HTML, XML, property list or any of these, and which
 * text is taken for HTML. The lists are checked by size and by a few fixed positions, and their
 * entries are fed back into the matching tests. Adding an extension therefore means changing the
 * count of its own list, the total and perhaps a position.
 */
#include "markup/MarkupFileTypes.h"

#include <gtest/gtest.h>

using namespace orvel;

TEST(MarkupFileTypes, Lists) {
    EXPECT_EQ(HTMLFileTypes().size(), 36);
    EXPECT_EQ(XMLFileTypes().size(), 28);
    EXPECT_EQ(PropertyListFileTypes().size(), 8);
    const QStringList all = MarkupFileTypes();
    // The total is the plain sum 36 + 28 + 8. ASSERT stops the test before at(28) could read past
    // a shorter list. With the 28 XML entries in front, index 28 is where the next list starts.
    ASSERT_EQ(all.size(), 72);
    EXPECT_EQ(all.first(), QStringLiteral("xml"));
    EXPECT_EQ(all.at(28), QStringLiteral("xhtml"));
    EXPECT_EQ(all.last(), QStringLiteral("sdef"));
    // Every listed entry passes its own test.
    for (const QString& e : HTMLFileTypes()) EXPECT_TRUE(isHTMLExtension(e)) << e.toStdString();
    for (const QString& e : XMLFileTypes()) EXPECT_TRUE(isXMLExtension(e)) << e.toStdString();
    for (const QString& e : PropertyListFileTypes()) EXPECT_TRUE(isPropertyListExtension(e)) << e.toStdString();
}

TEST(MarkupFileTypes, ExtensionTests) {
    // One table serves both kinds of function, so the field extension holds a whole path in the
    // rows for files. A query after the extension is ignored for HTML, as in php?id=3, but not for
    // XML. Just the last path part counts: /a/b.html/c is no HTML file.
    struct Case {
        bool (*test)(const QString&);
        const char* extension;
        bool expected;
    };
    const Case cases[] = {
        {isHTMLExtension, "PHP", true},
        {isHTMLExtension, "php?id=3", true},
        {isHTMLExtension, "Html", true},
        {isHTMLExtension, "php?", true},
        {isHTMLExtension, "jpg", false},
        {isHTMLExtension, "htmlx", false},
        {isHTMLExtension, "", false},
        {isHTMLExtension, "?", false},
        {isHTMLExtension, nullptr, false},
        {isXMLExtension, "RSS", true},
        {isXMLExtension, "XmlOutline", true},
        {isXMLExtension, "shtm", false},
        {isXMLExtension, "xml?x=1", false},
        {isPropertyListExtension, "Strings", true},
        {isPropertyListExtension, "SCRIPTSUITE", true},
        {isPropertyListExtension, "plists", false},
        {isMarkupExtension, "plist", true},
        {isMarkupExtension, "opml", true},
        {isMarkupExtension, "aspx", true},
        {isMarkupExtension, "asp?x", true},
        {isMarkupExtension, "png", false},
        {isHTMLFile, "/a/b.c/index.SHTML", true},
        {isHTMLFile, "/a/b.html/c", false},
        {isXMLFile, "feed.rdf", true},
        {isPropertyListFile, "~/Library/x.plist", true},
        {isMarkupFile, "a.strings", true},
        {isMarkupFile, "a.txt", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.test(c.extension ? QString::fromUtf8(c.extension) : QString()), c.expected) << c.extension;
    }
}

// White space around the text is ignored, and the rest must begin and end with a tag: both <html>x
// and x<html> fail. That is not sufficient, as <p>x</p> shows.
TEST(MarkupFileTypes, HTMLSniffing) {
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"  <html><body>x</body></html>\n ", true},
        {"<!doctype html><p>x</p>", true},
        {"<head><TITLE>x</title></head>", true},
        {"<p>x</p>", false},
        {"<html>x", false},
        {"x<html>", false},
        {"<br/>", false},
        {"<HTML>", true},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isHTML(QString::fromUtf8(c.text)), c.expected) << c.text;
    EXPECT_FALSE(isHTML(QString()));
}

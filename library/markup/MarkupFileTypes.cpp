/*
 * Sorts extensions into web pages, XML documents and property lists, and recognises an HTML text
 * by its markers. Each family exists twice: a static list of distinct names behind the tests, and
 * a public list built anew at every call with the case spellings written out, so a new extension
 * belongs in both. The file tests cut the extension off a path and hand it to the extension tests,
 * which all end in one lookup that ignores case.
 */
#include "markup/MarkupFileTypes.h"

#include "text/BufferPrimitives.h"
#include "text/PathComponents.h"
#include "text/StringEditing.h"
#include "text/StringPredicates.h"

namespace orvel {

namespace {

QStringList listOf(std::initializer_list<QStringView> names) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(names.size()));
    for (const QStringView n : names) list.append(n.toString());
    return list;
}

// The distinct entries of each list, for the tests (which ignore case anyway).
const QStringList& htmlExtensions() {
    // Built at the first call and shared by reference from then on, so the tests make no new list
    // each time.
    static const QStringList list =
        listOf({u"htm", u"cfm", u"php", u"jsp", u"asp", u"cgi", u"html", u"aspx", u"php3", u"php4", u"php5", u"shtm",
                u"xhtm", u"shtml", u"xhtml", u"phtml", u"mhtml", u"jhtml"});
    return list;
}

const QStringList& xmlExtensions() {
    static const QStringList list =
        listOf({u"xml", u"xsl", u"ent", u"wml", u"dtd", u"sgm", u"xbl", u"rss", u"rdf", u"rsd", u"tbx", u"sgml",
                u"opml", u"xslt", u"idata", u"ooutline", u"xmloutline"});
    return list;
}

const QStringList& propertyListExtensions() {
    static const QStringList list = listOf({u"sdef", u"plist", u"strings", u"scriptSuite", u"scriptTerminology"});
    return list;
}

bool member(const QStringList& list, QStringView extension) {
    // The empty extension is refused before the search, so a path without an extension belongs to
    // no family.
    return !extension.isEmpty() && containsStringNoCase(list, extension);
}

}  // namespace

QStringList HTMLFileTypes() {
    return listOf({u"xhtml", u"XHTML", u"xhtm", u"XHTM",  u"shtm",  u"SHTM",  u"shtml", u"SHTML", u"cfm",
                   u"CFM",   u"html",  u"HTML", u"mhtml", u"MHTML", u"phtml", u"PHTML", u"jhtml", u"JHTML",
                   u"htm",   u"HTM",   u"JSP",  u"jsp",   u"php",   u"PHP",   u"php3",  u"PHP3",  u"php4",
                   u"PHP4",  u"php5",  u"PHP5", u"asp",   u"ASP",   u"aspx",  u"ASPX",  u"cgi",   u"CGI"});
}

QStringList XMLFileTypes() {
    return listOf({u"xml",      u"XML",        u"xsl",   u"XSL",  u"xslt", u"XSLT", u"xbl", u"XBL", u"ent",  u"ENT",
                   u"wml",      u"WML",        u"sgml",  u"SGML", u"sgm",  u"SGM",  u"dtd", u"DTD", u"opml", u"OPML",
                   u"ooutline", u"xmloutline", u"idata", u"rss",  u"rsd",  u"rdf",  u"tbx", u"TBX"});
}

QStringList PropertyListFileTypes() {
    return listOf({u"plist", u"PLIST", u"scriptsuite", u"scriptSuite", u"scriptterminology", u"scriptTerminology",
                   u"strings", u"sdef"});
}

QStringList MarkupFileTypes() {
    QStringList list = XMLFileTypes();
    list.append(HTMLFileTypes());
    list.append(PropertyListFileTypes());
    return list;
}

bool isHTMLExtension(const QString& extension) {
    const qsizetype query = findCharacter(extension, u'?');
    // With "php?id=3" the mark is found at 3 and "php" is looked up; "?id=3" is cut to nothing and
    // refused by the lookup.
    const QStringView cut = query == NotFound ? QStringView(extension) : QStringView(extension).first(query);
    return member(htmlExtensions(), cut);
}

bool isXMLExtension(const QString& extension) { return member(xmlExtensions(), extension); }
bool isPropertyListExtension(const QString& extension) { return member(propertyListExtensions(), extension); }

bool isMarkupExtension(const QString& extension) {
    // Only the HTML test cuts off a query, so "php?x=1" counts as markup while "xml?x=1" does not.
    return isXMLExtension(extension) || isHTMLExtension(extension) || isPropertyListExtension(extension);
}

bool isHTMLFile(const QString& path) { return isHTMLExtension(pathExtension(path)); }
bool isXMLFile(const QString& path) { return isXMLExtension(pathExtension(path)); }
bool isPropertyListFile(const QString& path) { return isPropertyListExtension(pathExtension(path)); }
bool isMarkupFile(const QString& path) { return isMarkupExtension(pathExtension(path)); }

bool isHTML(const QString& self) {
    if (self.isNull()) return false;
    const QString text = stringByTrimmingWhiteSpaces(self);
    if (text.size() <= 5 || !text.startsWith(u'<') || !text.endsWith(u'>')) return false;
    // The markers may stand anywhere in the trimmed text. "<HTML" is left open so that a tag with
    // attributes matches too, while "<TITLE>" has to be the bare tag.
    return containsSubstring(text, u"<!DOCTYPE HTML", false) || containsSubstring(text, u"<HTML", false) ||
           containsSubstring(text, u"<TITLE>", false);
}

}  // namespace orvel

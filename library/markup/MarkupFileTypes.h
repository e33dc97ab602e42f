// Which extensions name web pages, XML documents and property lists, the same
// extensions as lists, and the sniffing of a text as an HTML document.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace orvel {

// New lists on every call, in their fixed order (upper- and lower-case spellings).
QStringList HTMLFileTypes();          // 36
QStringList XMLFileTypes();           // 28
QStringList PropertyListFileTypes();  // 8
QStringList MarkupFileTypes();        // XML, then HTML, then property lists (72)

// The extension tests ignore case and need the whole extension; null is never one.
// A web-page extension may be followed by a query ("php?id=3").
bool isHTMLExtension(const QString& extension);
bool isXMLExtension(const QString& extension);
bool isPropertyListExtension(const QString& extension);
bool isMarkupExtension(const QString& extension);

// The same tests on a path's last extension.
bool isHTMLFile(const QString& path);
bool isXMLFile(const QString& path);
bool isPropertyListFile(const QString& path);
bool isMarkupFile(const QString& path);

// Trimmed of white space, longer than 5 units, starting with "<" and ending with ">",
// and holding "<!DOCTYPE HTML", "<HTML" or "<TITLE>" in any case.
bool isHTML(const QString& self);

}  // namespace orvel

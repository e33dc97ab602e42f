/*
 * Sorts files into overlapping kinds of document by their path extension and their HFS type. The
 * list functions spell out the names of a kind, the predicates test one extension and type, and
 * the predicates that take a path fetch those values and hand them on. Plain text and attributed
 * text use the same extension tables for list and test, but the other kinds keep separate literals
 * for each, so a new extension there has to be entered in both. The lists hold fixed spellings,
 * while the extension tests accept mixed case as well.
 */
#include "richtext/DocumentTypes.h"

#include "files-urls/FileAttributes.h"
#include "platform/UserDefaults.h"
#include "text/PathComponents.h"
#include "text/PathStrings.h"
#include "text/StringPredicates.h"

#include <algorithm>
#include <array>

namespace orvel {

namespace {

// The size is written out: one entry too many fails to compile, and one too few leaves a null view
// at the end, which would put two empty strings into TextFileTypes.
constexpr std::array<QStringView, 107> textExtensions = {
    u"tex",      u"bibtex",  u"f",       u"for",       u"f77",         u"f90",          u"fpp",      u"x",
    u"v",        u"c",       u"cpp",     u"hpp",       u"cp",          u"m",            u"mm",       u"h",
    u"java",     u"applescript", u"pl",  u"py",        u"js",          u"lisp",         u"tcl",      u"text",
    u"txt",      u"org",     u"csv",     u"tsv",       u"tdf",         u"tab",          u"vcf",      u"css",
    u"seq",      u"log",     u"strings", u"scriptsuite", u"scriptterminology", u"sdef", u"sh",       u"rc",
    u"hlp",      u"bib",     u"cls",     u"ml",        u"mli",         u"mly",          u"sty",      u"mll",
    u"sql",      u"sqc",     u"cmd",     u"lst",       u"con",         u"tab",          u"bat",      u"err",
    u"pp",       u"p",       u"pas",     u"inc",       u"command",     u"pir",          u"sw",       u"swiss",
    u"gb",       u"genbank", u"em",      u"embl",      u"fasta",       u"gff",          u"aln",      u"msf",
    u"xchatlog", u"conf",    u"cfg",     u"config",    u"template",    u"lpd",          u"wrl",      u"hs",
    u"lhs",      u"ss",      u"scm",     u"mis",       u"xd",          u"ans",          u"rb",       u"ads",
    u"adb",      u"erl",     u"hrl",     u"crash",     u"textile",     u"markdown",     u"mdtext",   u"mdown",
    u"mark",     u"mdwn",    u"md",      u"json",      u"dot",         u"nb",           u"haml",     u"sass",
    u"taskpaper", u"xqy",    u"xq",
};

// The single quotes belong to the string, so an HFS type is six units long here: four characters
// between two quotes.
const QString TEXTType = QStringLiteral("'TEXT'");

// Equal length and equal ignoring case.
bool equalNoCase(const QString& extension, QStringView entry) {
    // A null extension is settled before the comparison; an empty one that is not null still goes
    // through it.
    return !extension.isNull() && isEqualToStringNoCase(extension, entry);
}

// Whether an extension equals one of the entries (ignoring case), or a type is exactly one.
bool isOneOf(const QString& extension, std::initializer_list<const char16_t*> entries) {
    return std::any_of(entries.begin(), entries.end(), [&](const char16_t* e) { return equalNoCase(extension, e); });
}
bool isTypeOneOf(const QString& type, std::initializer_list<const char16_t*> types) {
    // Unlike extensions, types differ by case: 'TEXT' does not equal 'text'.
    return std::any_of(types.begin(), types.end(), [&](const char16_t* t) { return type == QStringView(t); });
}

// Each entry followed by its upper-case form.
void appendWithUpperCase(QStringList& list, QStringView entry) {
    // The entry keeps its own spelling, so a custom "Foo" gives "Foo" and "FOO" but no "foo".
    list.append(entry.toString());
    list.append(entry.toString().toUpper());
}

}  // namespace

QStringList OpenOfficeFileTypes() {
    return {QStringLiteral("odt"), QStringLiteral("ODT"), QStringLiteral("ott"), QStringLiteral("OTT"),
            QStringLiteral("stw"), QStringLiteral("STW"), QStringLiteral("sxw"), QStringLiteral("SXW")};
}

QStringList WordFileTypes() {
    return {QStringLiteral("doc"),  QStringLiteral("DOC"),  QStringLiteral("docm"),   QStringLiteral("DOCM"),
            QStringLiteral("docx"), QStringLiteral("DOCX"), QStringLiteral("dot"),    QStringLiteral("DOT"),
            QStringLiteral("dotm"), QStringLiteral("DOTM"), QStringLiteral("dotx"),   QStringLiteral("DOTX"),
            QStringLiteral("'W8TN'"), QStringLiteral("'W8BN'")};
}

QStringList RTFFileTypes() {
    return {QStringLiteral("'ttro'"), QStringLiteral("'sEXT'"), QStringLiteral("rtf"), QStringLiteral("rtfd"),
            QStringLiteral("RTF"),    QStringLiteral("RTFD"),   QStringLiteral("'RTF '")};
}

QStringList MarkDownFileTypes() {
    return {QStringLiteral("markdown"), QStringLiteral("MARKDOWN"), QStringLiteral("mdtext"),  QStringLiteral("MDTEXT"),
            QStringLiteral("mdown"),    QStringLiteral("MDOWN"),    QStringLiteral("mark"),    QStringLiteral("MARK"),
            QStringLiteral("mdwn"),     QStringLiteral("MDWN"),     QStringLiteral("mmd"),     QStringLiteral("MMD"),
            QStringLiteral("md"),       QStringLiteral("MD"),       QStringLiteral("textile"), QStringLiteral("TEXTILE")};
}

QStringList TextClippingTypes() {
    return {QStringLiteral("textClipping"), QStringLiteral("clipping"), QStringLiteral("'clpt'")};
}

QStringList CustomTextFileTypes() {
    // The initializer of a function-local static runs once, and other threads wait for it, so no
    // lock is needed here.
    static const QStringList custom = [] {
        const QVariant value = UserDefaults::standardUserDefaults().objectForKey(
            QStringLiteral("AdditionalPlainTextExtensions"));
        QVariantList entries;
        // A string such as "foo.bar" becomes the entries foo and bar. A value that is neither a
        // string nor a list leaves the entries empty.
        if (value.typeId() == QMetaType::QString) {
            for (const QString& part : value.toString().split(u'.')) entries.append(part);
        } else if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
            entries = value.toList();
        }
        QStringList list;
        for (const QVariant& entry : entries) {
            // The type is checked first because toString would also turn a number in the list into
            // text.
            if (entry.typeId() == QMetaType::QString && isValidPathExtension(entry.toString()))
                list.append(entry.toString());
        }
        return list;
    }();
    return custom;
}

QStringList TextFileTypes() {
    // Without custom extensions the list has 4 + 2 x 107 = 218 entries. A custom extension that is
    // also in the table appears again, since duplicates are not removed.
    QStringList list = {QStringLiteral("'TERO'"), TEXTType, QStringLiteral("'ttro'"), QStringLiteral("'sEXT'")};
    for (QStringView extension : textExtensions) appendWithUpperCase(list, extension);
    for (const QString& extension : CustomTextFileTypes()) appendWithUpperCase(list, extension);
    return list;
}

QStringList AttributedFileTypes() {
    return {QStringLiteral("rtf"),  QStringLiteral("rtfd"),  QStringLiteral("html"),   QStringLiteral("htm"),
            QStringLiteral("xhtml"), QStringLiteral("txt"),  QStringLiteral("text"),   QStringLiteral("'RTF '"),
            QStringLiteral("'RTFD'"), QStringLiteral("'HTML'"), QStringLiteral("'utxt'")};
}

bool isOpenOfficeExtension(const QString& extension) {
    // All four entries have three letters, so the size test spares the comparisons for other
    // lengths.
    return extension.size() == 3 && isOneOf(extension, {u"odt", u"ott", u"stw", u"sxw"});
}

bool isWordExtension(const QString& extension, const QString& type) {
    // "dot" is in the text table too, so isTextExtension also accepts it; a caller that needs a
    // single kind has to choose which test comes first.
    return isOneOf(extension, {u"DOC", u"DOT", u"DOCX", u"DOTX", u"DOCM", u"DOTM"}) ||
           isTypeOneOf(type, {u"'W8TN'", u"'W8BN'"});
}

bool isRTFExtension(const QString& extension, const QString& type) {
    // 'ttro' and 'sEXT' are also text types for isTextExtension, so a file with one of them can be
    // both RTF and plain text.
    return isOneOf(extension, {u"RTF", u"RTFD"}) || isTypeOneOf(type, {u"'RTF '", u"'ttro'", u"'sEXT'"});
}

bool isMarkDownExtension(const QString& extension, const QString&) {
    // Eight is the length of "markdown", the longest entry; a longer one would need a higher
    // limit. "mmd" is the only entry here that the text table lacks.
    return extension.size() <= 8 &&
           isOneOf(extension, {u"md", u"mmd", u"mdwn", u"mark", u"mdown", u"mdtext", u"textile", u"markdown"});
}

bool isTextClippingExtension(const QString& extension, const QString& type) {
    return isOneOf(extension, {u"textClipping", u"clipping"}) || type == u"'clpt'";
}

bool isTextExtension(const QString& extension, const QString& type) {
    if (!extension.isEmpty()) {
        if (std::any_of(textExtensions.begin(), textExtensions.end(),
                        [&](QStringView entry) { return equalNoCase(extension, entry); }))
            return true;
        // Custom extensions are tried before the type and its exclusions, so a custom "svg" counts
        // as text whatever the type.
        for (const QString& custom : CustomTextFileTypes()) {
            if (equalNoCase(extension, custom)) return true;
        }
    }
    // The type decides only once the extension has not matched. The size test drops an absent type
    // early, as all four entries have six units.
    if (type.size() != 6 || !isTypeOneOf(type, {u"'TEXT'", u"'ttro'", u"'sEXT'", u"'TERO'"})) return false;
    // "pdf" with 'TEXT' is therefore text, "svg" with 'TEXT' is not, and a missing extension
    // passes.
    return !isOneOf(extension, {u"ps", u"ai", u"svg", u"eps", u"hqx", u"bin", u"zip"});
}

bool isAttributedExtension(const QString& extension, const QString& type) {
    // This has to come before the loop, because AttributedFileTypes contains txt and text and
    // would accept them with whatever type.
    if (isOneOf(extension, {u"txt", u"text"})) return isTypeOneOf(type, {u"'ttro'", u"'sEXT'"});
    // The plain text type outweighs a rich extension: "html" with 'TEXT' is not attributed.
    if (type == TEXTType) return false;
    for (const QString& entry : AttributedFileTypes()) {
        // The list mixes extensions and quoted types, so one pass serves both. 'ttro' and 'sEXT'
        // are not in it and count only together with txt or text above.
        if (equalNoCase(extension, entry) || (!type.isNull() && type == entry)) return true;
    }
    return false;
}

bool isOpenOfficeFile(const QString& path) { return isOpenOfficeExtension(pathExtension(path)); }
bool isMarkDownFile(const QString& path) { return isMarkDownExtension(pathExtension(path), QString()); }
bool isTextClippingFile(const QString& path) {
    // The type is an argument, so it is fetched even when the extension alone would settle the
    // answer; the same goes for the RTF, text and attributed tests below.
    return isTextClippingExtension(pathExtension(path), HFSTypeOfFile(path));
}
bool isRTFFile(const QString& path) { return isRTFExtension(pathExtension(path), HFSTypeOfFile(path)); }
bool isTextFile(const QString& path) { return isTextExtension(pathExtension(path), HFSTypeOfFile(path)); }
bool isAttributedFile(const QString& path) { return isAttributedExtension(pathExtension(path), HFSTypeOfFile(path)); }

bool isWordFile(const QString& path) {
    // Each call passes a null string for the half it leaves out, which splits the test so that ||
    // can skip reading the type.
    return isWordExtension(pathExtension(path), QString()) || isWordExtension(QString(), HFSTypeOfFile(path));
}

}  // namespace orvel

// Which kind of document a file is (OpenOffice, Word, RTF, Markdown, text clipping,
// plain text, or text our loaders read as rich text), judged by its path extension
// and its HFS file type. Extensions compare ignoring case, HFS types ("'TEXT'")
// exactly; a null argument answers false unless a line says otherwise.
//
// The process-wide values behind the tests (the custom text extensions and the
// lengths of the text-extension table) are built once, safely from any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace orvel {

// Fixed lists, each a new list in its documented order.
QStringList OpenOfficeFileTypes();
QStringList WordFileTypes();
QStringList RTFFileTypes();
QStringList MarkDownFileTypes();
QStringList TextClippingTypes();
// The four text HFS types, then each of the 107 text extensions and each custom
// text extension followed by its upper-case form.
QStringList TextFileTypes();
// The extensions of the user default "AdditionalPlainTextExtensions" (a list of
// strings, or one string of extensions joined by "."), those that are valid path
// extensions, read once per process: later changes of the default are not seen.
QStringList CustomTextFileTypes();
// What the loaders here read as rich text: RTF, RTFD, HTML and plain text.
QStringList AttributedFileTypes();

bool isOpenOfficeExtension(const QString& extension);
bool isWordExtension(const QString& extension, const QString& type);
bool isRTFExtension(const QString& extension, const QString& type);
// The type is not looked at.
bool isMarkDownExtension(const QString& extension, const QString& type);
bool isTextClippingExtension(const QString& extension, const QString& type);
// A text or custom extension; else (also for no extension) a text HFS type, unless
// the extension names a known binary kind (ps, ai, svg, eps, hqx, bin, zip).
bool isTextExtension(const QString& extension, const QString& type);
// txt and text only with the types 'ttro' and 'sEXT'; never the type 'TEXT';
// otherwise an entry of AttributedFileTypes.
bool isAttributedExtension(const QString& extension, const QString& type);

// The same tests on a file's path extension and HFS type.
bool isOpenOfficeFile(const QString& path);
bool isMarkDownFile(const QString& path);
bool isTextClippingFile(const QString& path);
bool isRTFFile(const QString& path);
bool isTextFile(const QString& path);
bool isAttributedFile(const QString& path);
// The extension first; the file's type is read only when the extension says no.
bool isWordFile(const QString& path);

}  // namespace orvel

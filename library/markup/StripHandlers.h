// Reduced copies of a piece of HTML: without the tags of one name, with one tag's
// attributes cut down to its link, without any tags, without links, without plug-in
// objects, scripts and media (optionally with images replaced by their alternative
// text), or without (or with nothing but) the elements whose opening tags begin with
// given texts. What is not removed reaches the result unit for unit.
#pragma once

#include "markup/MarkupTokenizer.h"
#include "platform/Foundation.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orvel {

struct StripTagContext {
    std::optional<QString> result;  // made at the first tag of the name
    const char* tagName = nullptr;  // upper-case ASCII
    qsizetype tagNameLength = 0;
};

struct StripLinksContext {
    QString result;
    bool inLink = false;
};

struct StripObjectsContext {
    QString result;
    // An element of the kind is open: its text is left out. PARAM and EMBED are void
    // elements (no closing tag ever clears them), so their flags are never set.
    bool object = false, param = false, applet = false, embed = false, iframe = false, audio = false,
         video = false, canvas = false;
    bool replaceImages = false;
};

struct StripTagBodiesContext {
    std::optional<QString> result;       // made with the first units copied
    const unichar* prefixes = nullptr;   // every prefix's units, one after the other
    const quint32* prefixLengths = nullptr;
    qsizetype prefixCount = 0;
    const unichar* openName = nullptr;   // name of the element being removed or kept, in the scanned units
    qsizetype openNameLength = 0;
    quint32 depth = 0;
};

using StripHandlerFunction = bool(const QString& string, unichar* characters, qsizetype nameLocation,
                                  qsizetype nameLength, qsizetype tagLocation, qsizetype tagLength,
                                  qsizetype textLocation, XmlTokenKind kind, void* context);
StripHandlerFunction StripTagHandler;             // StripTagContext
StripHandlerFunction StripTagAttributesHandler;   // StripTagContext
StripHandlerFunction StripTagsHandler;            // the result QString
StripHandlerFunction StripLinksHandler;           // StripLinksContext
StripHandlerFunction StripObjectsHandler;         // StripObjectsContext
StripHandlerFunction StripTagBodiesHandler;       // StripTagBodiesContext
StripHandlerFunction StripTagBodiesExceptHandler; // StripTagBodiesContext

// `tagName` is upper-case ASCII ("IFRAME"); a lower-case name never matches. The
// receiver itself when the name is null or empty or no such tag occurs.
QString stripTag(const QString& self, const char* tagName);
// The tags of the name keep only their HREF, else SRC, written in upper case.
QString stripAttributesOfTag(const QString& self, const char* tagName);
// Text runs only, a space put between runs where none is.
QString stripTags(const QString& self);
// Links go together with their text; LINK tags too.
QString stripLinks(const QString& self);
// Without OBJECT, PARAM, APPLET, EMBED, IFRAME, AUDIO, VIDEO, CANVAS, LINK and SCRIPT;
// with `replaceImages`, an image becomes its ALT (else TITLE) text on a line.
QString stripObjectsAndReplaceImages(const QString& self, bool replaceImages);
// Prefixes are written from the "<" and may run into the attributes ("<div id=ad").
// Removing: the receiver without the matching elements (itself for no prefixes).
// Keeping (`except`): the matching elements, each followed by a line feed; null when
// none matched or no prefix is given. Null also when nothing at all was copied.
QString stripTagBodies(const QString& self, const QStringList& prefixes, bool except);
QString stripTagBodies(const QString& self, const QStringList& prefixes);
QString stripTagBodiesExcept(const QString& self, const QStringList& prefixes);

}  // namespace orvel

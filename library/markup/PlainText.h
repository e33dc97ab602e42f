// HTML to plain text: one tokenizer pass over a private, writable copy of the page,
// with a tag handler that writes the visible text into an output buffer. The presets
// differ in which references they decode, whether preformatted text keeps its lines,
// whether only the body counts, and whether invisible and oversized text is dropped.
//
// Every preset answers the page itself (the same shared string) when the handler never
// met a body, when the page is empty, or when no memory could be had.
#pragma once

#include "markup/MarkupTokenizer.h"
#include "platform/Foundation.h"

#include <QString>

namespace orvel {

// The record of one conversion, shared by the conversion core, the text writer and
// the tag handlers. The output buffer grows on demand: whoever writes reserves room
// first through reservePlainText, which may move the buffer and answers the write
// position in the moved one.
struct PlainTextContext {
    unichar* bufferStart;    // start of the output buffer
    unichar* writePosition;  // next free unit; handlers keep it in a local during a call
    unichar* bufferEnd;      // end of the room allocated so far
    unichar* lineStart;      // just behind the last line break written
    QString backgroundColor;  // BGCOLOR of the last BODY tag seen, or null
    bool entities;            // decode every character reference in text runs
    bool inMarquee;
    bool inTextarea;
    bool inFrameAlternative;  // inside NOFRAMES or IFRAME
    bool inNoscript;
    bool stdEntities;  // decode "&quot;", "&amp;", "&lt;" and "&gt;"
    bool nonUmlauted;  // fold accented letters while decoding
    bool textSinceBreak;
    bool reformat;            // preformatted text keeps its lines and rejoins wrapped ones
    bool collapseWhitespace;  // false inside PRE and PLAINTEXT
    bool pendingSpace;        // a separating space is owed before the next text
    bool bodySeen;            // decides whether there is a result
    bool hiddenFont;
    bool feedDateFont;
    bool hiddenBlock;  // the current DIV or OPTION is hidden
    bool removeJunk;
    bool junkFound;
    bool googleTags;  // obey "googleon:" / "googleoff:" comments
    bool imageAlts;
    qint64 bodyDepth;    // above 0 inside the part of the page that is converted
    qint64 linkDepth;    // open A and H0..H9 elements, never below 0
    qint64 googleFlags;  // 1 index, 2 snippet, 4 anchor
    QString* output;     // the string whose units the buffer is: it becomes the result as it stands
};

// Makes room for `units` more units at `position` and answers the position, moved with
// the buffer when it had to grow. Throws std::bad_alloc when no memory can be had (the
// conversion then answers the page itself).
unichar* growPlainText(PlainTextContext* context, unichar* position, qsizetype units);
inline unichar* reservePlainText(PlainTextContext* context, unichar* position, qsizetype units) {
    if (context->bufferEnd - position >= units) return position;
    return growPlainText(context, position, units);
}

// Writes one text run, characters[location, location + length), and answers the new
// write position. The run's units are decoded in place. probeIndex names the unit whose
// whiteness asks for a separating space (the run's own start for a text run).
unichar* appendRangeToPlainText(PlainTextContext* context, unichar* characters, qsizetype location, qsizetype length,
                                qsizetype probeIndex, unichar* writePosition);

// The handler behind every preset but the simplified one: block breaks, word
// separators, the body, hidden and junk text. Always answers false.
bool PlainTextHandler(const QString& string, unichar* characters, qsizetype nameLocation, qsizetype nameLength,
                      qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, XmlTokenKind kind,
                      void* context);

// Writes every text run of the body as it stands (references decoded) after one space.
// Always answers false.
bool SimplePlainTextHandler(const QString& string, unichar* characters, qsizetype nameLocation, qsizetype nameLength,
                            qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, XmlTokenKind kind,
                            void* context);

// The indexing comments ("googleon: index", "googleoff: all" ...) of a remark token of
// tagLength units at characters + tagLocation: answers `flags` with the bits it names
// (1 index, 2 snippet, 4 anchor) set or cleared. Remarks of 18 units or fewer change nothing.
qint64 applyIndexingComment(const unichar* characters, qsizetype tagLocation, qsizetype tagLength, qint64 flags);

// ---- the conversion --------------------------------------------------------------------
// The core. `handler` understands PlainTextContext; `junk`, when given, receives whether
// junk was found (false whenever the page itself is answered).
QString _convertHtml2PlainTextUsingHandler(const QString& self, XmlTagHandler handler, bool entities,
                                           bool stdEntities, bool nonUmlauted, bool reformat, bool onlyBody,
                                           bool removeJunk, bool* junk, bool googleTags, bool imageAlts);

// The presets.
QString stringByConvertingHtml2PlainText(const QString& self);
QString stringByConvertingHtml2ReformattedPlainText(const QString& self);
QString stringByConvertingHtml2SimplifiedPlainText(const QString& self);
QString stringByConvertingHtml2PlainTextNonUmlauted(const QString& self, bool nonUmlauted);
QString stringByConvertingHtml2PlainTextNonUmlauted(const QString& self, bool nonUmlauted, bool reformat,
                                                    bool onlyBody, bool googleTags);
QString stringByConvertingHtml2PlainTextNonUmlauted(const QString& self, bool nonUmlauted, bool reformat,
                                                    bool onlyBody, bool googleTags, bool imageAlts);
QString stringByConvertingHtml2PlainTextNonUmlauted(const QString& self, bool nonUmlauted, bool reformat,
                                                    bool onlyBody, bool removeJunk, bool* junk, bool googleTags,
                                                    bool imageAlts);
QString stringByConvertingHtml2PlainTextEntities(const QString& self, bool entities, bool stdEntities,
                                                 bool nonUmlauted, bool reformat, bool onlyBody, bool removeJunk,
                                                 bool* junk, bool googleTags, bool imageAlts);

}  // namespace orvel

// Token lists built on the tokenizer: the tokens and text runs of a string as
// strings, as dictionaries, or as arrays of ranges.
#pragma once

#include "markup/MarkupTokenizer.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace orvel {

// What StoreToArrayHandler collects into `array`.
struct StoreToArrayContext {
    QVariantList* array = nullptr;
    bool tags = false;
    bool contents = false;
};

// What StoreToRangesHandler fills. Either array may be null; `capacity` counts
// entries of each array. The arrays are malloc'ed and released with free().
struct StoreToRangesContext {
    Range* tagRanges = nullptr;
    Range* textRanges = nullptr;
    qsizetype count = 0;
    qsizetype capacity = 0;
};

// Both always answer false (never stop the scan).
bool StoreToArrayHandler(const QString& string, unichar* characters, qsizetype nameLocation, qsizetype nameLength,
                         qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, XmlTokenKind kind,
                         void* context);
bool StoreToRangesHandler(const QString& string, unichar* characters, qsizetype nameLocation, qsizetype nameLength,
                          qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, XmlTokenKind kind,
                          void* context);

// One dictionary per handler call, end call included: {"Tag": token text} plus
// "Content" when the text run before it is not empty.
QVariantList getXml(const QString& self);
// The text of each token, in order.
QStringList getXmlTags(const QString& self);
// Each non-empty text run, in order, the trailing text included.
QStringList getXmlContents(const QString& self);

// The number of handler calls (end call included), with the tag and/or text ranges
// through the non-null arguments. The caller frees the arrays; an array that could
// not be allocated is null.
qsizetype getXml(const QString& self, Range** tagRanges, Range** textRanges);
qsizetype getXmlTags(const QString& self, Range** tagRanges);
qsizetype getXmlContents(const QString& self, Range** textRanges);

// The token dictionary's entries: "Tag", and "Content" or the empty string.
QString xmlTag(const QVariantMap& self);
QString xmlContent(const QVariantMap& self);

}  // namespace orvel

/*
 * Collects what a tokenizer pass reports, as strings and dictionaries or as malloc'ed arrays of
 * ranges. The public getters go through collect or collectRanges, which put a context on the
 * stack, hand its address to GetTagsOfString and read it back once the scan returns. Each handler
 * call brings a token and the text run before it; the context's flags or non-null arrays decide
 * what is kept. The range form counts a call even when no array is left to store it.
 */
#include "markup/TokenLists.h"

#include "text/BufferPrimitives.h"

#include <cstdlib>

namespace orvel {

namespace {

const QString TagKey = QStringLiteral("Tag");
const QString ContentKey = QStringLiteral("Content");

// How many 16-byte ranges fit in `bytes` rounded up to whole pages.
qsizetype pagedCapacity(qsizetype bytes) {
    return (bytes + MarkupPageSize - 1) / MarkupPageSize * MarkupPageSize / static_cast<qsizetype>(sizeof(Range));
}

// A null array stays null, since realloc on null would begin a fresh block whose earlier entries
// were never written. When growing fails, realloc leaves the old block allocated, so it is freed
// here and later calls store nothing in that array.
void growOrRelease(Range*& array, qsizetype capacity) {
    if (!array) return;
    auto* grown = static_cast<Range*>(std::realloc(array, static_cast<std::size_t>(capacity) * sizeof(Range)));
    if (!grown) std::free(array);
    array = grown;
}

}  // namespace

bool StoreToArrayHandler(const QString&, unichar* characters, qsizetype, qsizetype, qsizetype tagLocation,
                         qsizetype tagLength, qsizetype textLocation, XmlTokenKind, void* context) {
    auto* c = static_cast<StoreToArrayContext*>(context);
    if (!c || !c->array) return false;
    const qsizetype textLength = tagLocation - textLocation;
    if (c->tags && c->contents) {
        QVariantMap token{{TagKey, unitsAt(characters, tagLocation, tagLength)}};
        if (textLength > 0) token.insert(ContentKey, unitsAt(characters, textLocation, textLength));
        c->array->append(token);
    } else if (c->tags) {
        if (tagLength != 0) c->array->append(unitsAt(characters, tagLocation, tagLength));
    } else if (c->contents) {
        if (textLength > 0) c->array->append(unitsAt(characters, textLocation, textLength));
    }
    return false;
}

bool StoreToRangesHandler(const QString&, unichar*, qsizetype, qsizetype, qsizetype tagLocation, qsizetype tagLength,
                          qsizetype textLocation, XmlTokenKind, void* context) {
    auto* c = static_cast<StoreToRangesContext*>(context);
    if (!c) return false;
    if (c->count >= c->capacity) {
        // About double, in whole pages; never less than one more page.
        qsizetype capacity = pagedCapacity(c->count * 2 * static_cast<qsizetype>(sizeof(Range)));
        // Doubling a count of 0 yields 0, as for an empty string, whose starting capacity is 0;
        // the added page keeps the capacity above the count.
        if (capacity <= c->count) capacity = c->count + pagedCapacity(1);
        c->capacity = capacity;
        growOrRelease(c->tagRanges, capacity);
        growOrRelease(c->textRanges, capacity);
    }
    if (c->tagRanges) c->tagRanges[c->count] = Range{tagLocation, tagLength};
    // The text run ends where the token starts: text at 3 before a token at 10 has length 7. Empty
    // runs are stored too, so an index means the same call in both arrays.
    if (c->textRanges) c->textRanges[c->count] = Range{textLocation, tagLocation - textLocation};
    ++c->count;
    return false;
}

namespace {

QVariantList collect(const QString& self, bool tags, bool contents) {
    QVariantList array;
    StoreToArrayContext context{&array, tags, contents};
    GetTagsOfString(self, StoreToArrayHandler, &context, false);
    return array;
}

QStringList asStrings(const QVariantList& list) {
    QStringList strings;
    strings.reserve(list.size());
    for (const QVariant& v : list) strings.append(v.toString());
    return strings;
}

qsizetype collectRanges(const QString& self, Range** tagRanges, Range** textRanges) {
    StoreToRangesContext context;
    // The number of units is used as a byte count, which gives about one entry for 16 units,
    // rounded up to a page. For an empty string that is 0 and no array is allocated, so callers
    // must test the pointers, not just the count.
    context.capacity = pagedCapacity(self.size());
    const std::size_t bytes = static_cast<std::size_t>(context.capacity) * sizeof(Range);
    if (tagRanges && bytes) context.tagRanges = static_cast<Range*>(std::malloc(bytes));
    if (textRanges && bytes) context.textRanges = static_cast<Range*>(std::malloc(bytes));
    GetTagsOfString(self, StoreToRangesHandler, &context, false);
    if (tagRanges) *tagRanges = context.tagRanges;
    if (textRanges) *textRanges = context.textRanges;
    return context.count;
}

}  // namespace

QVariantList getXml(const QString& self) { return collect(self, true, true); }
QStringList getXmlTags(const QString& self) { return asStrings(collect(self, true, false)); }
QStringList getXmlContents(const QString& self) { return asStrings(collect(self, false, true)); }

qsizetype getXml(const QString& self, Range** tagRanges, Range** textRanges) {
    return collectRanges(self, tagRanges, textRanges);
}
qsizetype getXmlTags(const QString& self, Range** tagRanges) { return collectRanges(self, tagRanges, nullptr); }
qsizetype getXmlContents(const QString& self, Range** textRanges) { return collectRanges(self, nullptr, textRanges); }

QString xmlTag(const QVariantMap& self) { return self.value(TagKey).toString(); }

QString xmlContent(const QVariantMap& self) {
    const auto it = self.constFind(ContentKey);
    return it == self.cend() ? emptyString : it->toString();
}

}  // namespace orvel

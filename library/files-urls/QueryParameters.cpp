/*
 * Finds, counts, lists and replaces key and value items by running one scanner, scanItems, with a
 * small rule that decides for each item what to record and when to stop. The overloads that take a
 * start index do the work. The URL-text overloads only choose that index, the first "?" or 0, and
 * the Url overloads scan the URL's query from 0. Positions are indexes into the unchanged input
 * text, so a rule that edits has to edit a copy.
 */
#include "files-urls/QueryParameters.h"

#include "files-urls/URLEscapes.h"
#include "text/BufferPrimitives.h"

#include <cstring>

namespace orvel {

namespace {

// Runs `rule(keyStart, equals, valueEnd)` for each item from `start` on, in one pass
// over the units and without substrings; the rule answers true to stop.
template <typename Rule>
void scanItems(const QString& text, qsizetype start, Rule rule) {
    // Traced on "?a=1&b=2" from 0: the "?" is skipped, the rule gets (1, 2, 4), the scan resumes
    // at 5 and the rule gets (5, 6, 8).
    const CharacterSetRep alnum = alphaNumCharacterSetRep();
    const unichar* s = unitsOf(text);
    const qsizetype n = text.size();
    qsizetype i = start;
    while (i < n) {
        while (i < n && !isInCharacterSetRep(alnum, s[i])) ++i;
        if (i >= n) return;
        const qsizetype equals = findCharacter(text, u'=', i);
        // Without another "=" no later item can exist either, so the whole scan ends here.
        if (equals == NotFound) return;
        qsizetype end = equals + 1;
        while (end < n && s[end] != u';' && s[end] != u'&') ++end;
        if (rule(i, equals, end)) return;
        // Steps over the separator; after the last item this gives n + 1, which ends the loop as
        // well.
        i = end + 1;
    }
}

// Callers test this before scanning, because the scanner checks its index against the upper end
// only and would read before the text for a negative start.
bool nothingToScan(const QString& text, qsizetype start) {
    return text.isNull() || text.isEmpty() || start < 0 || text.size() <= start;
}

// Lengths are compared first, so memcmp reads no further than the key and the name reach.
bool keyEquals(const QString& text, qsizetype keyStart, qsizetype equals, const QString& name) {
    return equals - keyStart == name.size() && std::memcmp(unitsOf(text) + keyStart, unitsOf(name),
                                                           static_cast<size_t>(name.size()) * sizeof(unichar)) == 0;
}

qsizetype questionMark(const QString& self) { return self.isNull() ? NotFound : findCharacter(self, u'?'); }

}  // namespace

// ---- the scanner -------------------------------------------------------------------------------------

QString queryParamNamed(const QString& text, const QString& name, qsizetype start, const QString& replacement) {
    const bool replacing = !replacement.isNull();
    // An item needs its key and an "=", so a text no longer than the name cannot hold a match.
    if (nothingToScan(text, start) || name.isEmpty() || text.size() <= name.size()) {
        return replacing ? text : QString();
    }
    QString result = replacing ? text : QString();
    scanItems(text, start, [&](qsizetype key, qsizetype equals, qsizetype end) {
        // Items with an empty value are passed over: looking up a in "a=&a=5" gives "5", and a
        // replacement changes the second item only.
        if (end == equals + 1 || !keyEquals(text, key, equals, name)) return false;
        if (replacing) {
            // The offsets were measured in text and fit result only while the two are equal, so
            // the scan must stop after this one edit.
            result.replace(equals + 1, end - equals - 1, replacement);
        } else {
            result = text.mid(equals + 1, end - equals - 1);
        }
        return true;
    });
    return result;
}

qsizetype numberOfQueryParams(const QString& text, qsizetype start) {
    if (nothingToScan(text, start)) return 0;
    qsizetype count = 0;
    scanItems(text, start, [&](qsizetype, qsizetype, qsizetype) {
        ++count;
        return false;
    });
    return count;
}

bool containsQueryParamNamed(const QString& text, const QString& name, qsizetype start) {
    if (nothingToScan(text, start) || name.isEmpty() || text.size() <= name.size()) return false;
    bool found = false;
    scanItems(text, start, [&](qsizetype key, qsizetype equals, qsizetype) {
        found = keyEquals(text, key, equals, name);
        return found;
    });
    return found;
}

std::optional<QVariantMap> queryParams(const QString& text, qsizetype start) {
    if (nothingToScan(text, start)) return std::nullopt;
    QVariantMap params;
    scanItems(text, start, [&](qsizetype key, qsizetype equals, qsizetype end) {
        // A repeated key overwrites the earlier entry, so "a=1&a=2" lists 2 here while
        // queryParamNamed answers 1. Text whose values are all empty gives an empty map, not a
        // missing one.
        if (end > equals + 1) params.insert(text.mid(key, equals - key), text.mid(equals + 1, end - equals - 1));
        return false;
    });
    return params;
}

// ---- URL text -------------------------------------------------------------------------------------------

QString queryParamNamed(const QString& self, const QString& name) {
    const qsizetype start = questionMark(self);
    // The null replacement selects lookup instead of replacing.
    return start == NotFound ? QString() : queryParamNamed(self, name, start, QString());
}

QString paramNamed(const QString& self, const QString& name) { return queryParamNamed(self, name, 0, QString()); }

QString stringByReplacingQueryParamNamed(const QString& self, const QString& name, const QString& value) {
    const qsizetype start = questionMark(self);
    if (start == NotFound) return self;
    // A null value must not be passed on as it is, since the scanner would take the call for a
    // lookup and return the old value.
    return queryParamNamed(self, name, start, value.isNull() ? emptyString : value);
}

qsizetype numberOfQueryParams(const QString& self) {
    const qsizetype start = questionMark(self);
    return start == NotFound ? 0 : numberOfQueryParams(self, start);
}

bool containsQueryParamNamed(const QString& self, const QString& name) {
    const qsizetype start = questionMark(self);
    return start != NotFound && containsQueryParamNamed(self, name, start);
}

bool containsParamNamed(const QString& self, const QString& name) { return containsQueryParamNamed(self, name, 0); }

std::optional<QVariantMap> queryParams(const QString& self) {
    const qsizetype start = questionMark(self);
    if (start == NotFound) return std::nullopt;
    return queryParams(self, start);
}

// ---- a URL's query -----------------------------------------------------------------------------------------

QString queryParamNamed(const Url& url, const QString& name) {
    const QString query = url.query();
    return query.isNull() ? QString() : queryParamNamed(query, name, 0, QString());
}

QString stringByReplacingQueryParamNamed(const Url& url, const QString& name, const QString& value) {
    const QString query = url.query();
    if (query.isNull()) return QString();
    return queryParamNamed(query, name, 0, value.isNull() ? emptyString : value);
}

qsizetype numberOfQueryParams(const Url& url) {
    const QString query = url.query();
    return query.isNull() ? 0 : numberOfQueryParams(query, 0);
}

bool containsQueryParamNamed(const Url& url, const QString& name) {
    const QString query = url.query();
    return !query.isNull() && containsQueryParamNamed(query, name, 0);
}

std::optional<QVariantMap> queryParams(const Url& url) {
    const QString query = url.query();
    if (query.isNull()) return std::nullopt;
    return queryParams(query, 0);
}

void appendParameter(QString& self, const QString& name, const QString& value) {
    if (name.isEmpty() || value.isEmpty()) return;
    const QString escaped =
        stringByAddingPercentEscapesToURL(value, TextEncodings::UTF8, QString(), QStringLiteral(":/?&;@#"));
    // A value that UTF-8 cannot carry (a lone surrogate) adds nothing rather than a broken parameter.
    if (escaped.isNull()) return;
    self.append(findCharacter(self, u'?') == NotFound ? u'?' : u'&').append(name).append(u'=').append(escaped);
}

}  // namespace orvel

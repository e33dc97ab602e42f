/*
 * Turns the bytes of a strings file into a table of keys and values, and writes lists of texts
 * back in the same syntax. Reading goes from a size-limited read through decoding to one pass of
 * the parser, which adds an entry to the table only once it has been read to its semicolon. A
 * malformed entry does not end the reading: the parser goes on at the line after the one where
 * that entry began. Writing escapes quotes and backslashes so that the parser gets the same texts
 * back.
 */
#include "platform/StringsTable.h"

#include "platform/Log.h"
#include "platform/RegularFiles.h"

#include <QSet>
#include <QStringDecoder>

#include <optional>

namespace orvel {

namespace {

QString decodeStringsFile(const QByteArray& data) {
    // A byte-order mark names UTF-16 (either order) or UTF-8; without one the file is UTF-8.
    if (data.startsWith("\xFF\xFE")) return QStringDecoder(QStringDecoder::Utf16LE).decode(data.mid(2));
    if (data.startsWith("\xFE\xFF")) return QStringDecoder(QStringDecoder::Utf16BE).decode(data.mid(2));
    if (data.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(data.mid(3));
    return QString::fromUtf8(data);
}

// The digit's value from 0 to 15, or -1 for any other character, which makes readQuoted give up
// the string.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// A surrogate left without its partner would make the text invalid UTF-16.
QString withPairedSurrogates(QString text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A proper pair is stepped over whole, so that its low half is not then taken for a lone
        // one.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            text[i] = QChar::ReplacementCharacter;
        }
    }
    return text;
}

// One cursor, _at, is shared by the methods: each leaves it just after what it accepted. After a
// failure it may stand anywhere, so read() sets it again from the entry's start.
class Parser {
public:
    explicit Parser(const QString& text) : _text(text) {}

    StringsTable read() {
        StringsTable table;
        for (;;) {
            if (!skipSpaceAndComments()) break;  // an unclosed comment ends the file
            if (_at >= _text.size()) break;
            const qsizetype entryStart = _at;
            // With a closing quote missing, as in "a" = "b; the value runs on to the first quote
            // of the next line and the entry fails. Going back to the line after the entry's start
            // still reads that next entry. The cursor always ends up past entryStart, so the loop
            // ends.
            if (!readEntry(table)) skipToLineAfter(entryStart);
        }
        return table;
    }

private:
    bool readEntry(StringsTable& table) {
        std::optional<QString> key = readQuoted();
        if (!key || !skipSpaceAndComments() || _at >= _text.size()) return false;
        if (_text[_at] == u';') {
            ++_at;
            // A key alone is its own value: "Open"; maps Open to Open.
            table.insert(*key, *key);
            return true;
        }
        if (_text[_at] != u'=') return false;
        ++_at;
        if (!skipSpaceAndComments()) return false;
        std::optional<QString> value = readQuoted();
        if (!value || !skipSpaceAndComments() || _at >= _text.size() || _text[_at] != u';') return false;
        ++_at;
        table.insert(*key, *value);
        return true;
    }

    // False only when a comment runs to the end of the text.
    bool skipSpaceAndComments() {
        while (_at < _text.size()) {
            const QChar c = _text[_at];
            if (c.isSpace()) {
                ++_at;
            } else if (c == u'/' && _at + 1 < _text.size() && _text[_at + 1] == u'*') {
                const qsizetype end = _text.indexOf(QStringLiteral("*/"), _at + 2);
                if (end < 0) {
                    _at = _text.size();
                    return false;
                }
                _at = end + 2;
            } else if (c == u'/' && _at + 1 < _text.size() && _text[_at + 1] == u'/') {
                const qsizetype end = _text.indexOf(u'\n', _at + 2);
                _at = end < 0 ? _text.size() : end + 1;
            } else {
                break;
            }
        }
        return true;
    }

    std::optional<QString> readQuoted() {
        if (_at >= _text.size() || _text[_at] != u'"') return std::nullopt;
        ++_at;
        QString result;
        while (_at < _text.size()) {
            const QChar c = _text[_at++];
            if (c == u'"') return withPairedSurrogates(std::move(result));
            if (c != u'\\') {
                result.append(c);
                continue;
            }
            if (_at >= _text.size()) break;
            const QChar e = _text[_at++];
            switch (e.unicode()) {
                case u'n': result.append(u'\n'); break;
                case u't': result.append(u'\t'); break;
                case u'r': result.append(u'\r'); break;
                case u'u':
                case u'U': {
                    char16_t unit = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int digit = _at < _text.size() ? hexDigit(_text[_at]) : -1;
                        if (digit < 0) return std::nullopt;
                        unit = char16_t(unit * 16 + digit);
                        ++_at;
                    }
                    result.append(QChar(unit));
                    break;
                }
                // \" and \\, and any other escaped character, stand for themselves.
                default: result.append(e); break;
            }
        }
        return std::nullopt;  // unterminated
    }

    void skipToLineAfter(qsizetype entryStart) {
        const qsizetype end = _text.indexOf(u'\n', entryStart);
        _at = end < 0 ? _text.size() : end + 1;
    }

    // A reference, not a copy: the text must outlive the parser.
    const QString& _text;
    qsizetype _at = 0;
};

}  // namespace

StringsTable stringsTableFromData(const QByteArray& data) {
    if (data.size() > MaximumStringsFileSize) return {};
    const QString text = decodeStringsFile(data);
    return Parser(text).read();
}

StringsTable stringsTableFromFile(const QString& path) {
    const QByteArray data = readRegularFile(path, MaximumStringsFileSize);
    if (data.isNull()) return {};
    return stringsTableFromData(data);
}

namespace {
QString escapedForStringsFile(QString text) {
    // Backslashes go first. The other way round, the backslash put before a quote would itself be
    // doubled, and the quote would end the string early.
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'"', QStringLiteral("\\\""));
    return text;
}
}  // namespace

QByteArray stringsFileData(const QStringList& texts, const std::optional<QStringList>& keys) {
    // With lists of unequal length, only the pairs both can fill are written.
    const qsizetype count = keys ? std::min(texts.size(), keys->size()) : texts.size();
    QString contents;
    QSet<QString> written;
    for (qsizetype i = 0; i < count; ++i) {
        const QString key = escapedForStringsFile(keys ? keys->at(i) : texts.at(i));
        // The first text for a repeated key is kept, later ones are left out.
        if (written.contains(key)) continue;
        written.insert(key);
        contents += u'"' + key + QStringLiteral("\" = \"") + escapedForStringsFile(texts.at(i)) + QStringLiteral("\";\n");
    }
    return contents.toUtf8();
}

bool writeLocalizableStrings(const QStringList& texts, const std::optional<QStringList>& keys, const QString& path,
                             bool atomically) {
    if (path.isEmpty()) return false;
    // A mismatch is only logged: three texts with two keys still write two entries, and the result
    // tells only whether the write succeeded.
    if (keys && keys->size() != texts.size()) logFormat(u"Incomplete strings file '%@'.", loggableText(path));
    const QByteArray data = stringsFileData(texts, keys);
    return writeDataToFile(data, path, atomically);
}

}  // namespace orvel

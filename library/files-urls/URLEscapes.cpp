#include "files-urls/URLEscapes.h"

#include "platform/Url.h"
#include "text/BufferPrimitives.h"
#include "text/StringEditing.h"
#include "text/TextLines.h"

#include <optional>
#include <string_view>

namespace orvel {

namespace {

// The values the restricted decoding turns back into units ("?" apart).
constexpr bool inRestrictedDecodeSet(unsigned v) {
    return v == 0x09 || v == 0x0A || v == 0x0D ||
           std::u16string_view(u" $%&'+/:;=@~").find(v) != std::u16string_view::npos;
}

constexpr bool inStandardEncodeSet(unichar c) {
    return std::u16string_view(u" #$%&+/:;=?@").find(c) != std::u16string_view::npos;
}

constexpr bool isAsciiAlnum(unichar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// The registry encoding of a string-class encoding number, nullopt when it has none.
std::optional<StringEncoding> registryEncoding(TextEncoding encoding) {
    const StringEncoding e = encodingForTextEncoding(encoding);
    if (e == Encoding::Invalid) return std::nullopt;
    return e;
}

}  // namespace

// ---- the library's own coding --------------------------------------------------------------------

qsizetype convertPercentEscapesOfURL(unichar* buffer, qsizetype length, bool restricted) {
    if (!buffer || length < 3) return length;
    bool literalQuestionMark = false;
    if (restricted) {
        for (qsizetype k = 0; k < length && !literalQuestionMark; ++k) literalQuestionMark = buffer[k] == u'?';
    }
    qsizetype i = 0, w = 0;
    while (i < length) {
        if (i >= length - 2 || buffer[i] != u'%') {
            buffer[w++] = buffer[i++];
            continue;
        }
        const int hi = hexDigitValue(buffer[i + 1]), lo = hexDigitValue(buffer[i + 2]);
        if (hi < 0 || lo < 0) {
            buffer[w++] = buffer[i++];
            continue;
        }
        const unsigned v = static_cast<unsigned>(hi * 16 + lo);
        const bool decode = restricted ? (inRestrictedDecodeSet(v) || (v == u'?' && !literalQuestionMark)) : v <= 0x7F;
        if (decode) {
            buffer[w++] = static_cast<unichar>(v);
            i += 3;
        } else {
            buffer[w++] = buffer[i++];
        }
    }
    return w;
}

QString _stringByReplacingPercentEscapesOfURL(const QString& string, bool restricted) {
    if (string.isNull() || string.size() < 3) return string;
    QString result(string.size(), Qt::Uninitialized);
    auto* units = reinterpret_cast<unichar*>(result.data());
    std::copy_n(unitsOf(string), string.size(), units);
    result.truncate(convertPercentEscapesOfURL(units, result.size(), restricted));
    return result;
}

QString stringByAddingPercentEscapesToURL(const QString& string, bool standard) {
    if (string.isEmpty()) return string;
    const unichar* s = unitsOf(string);
    const qsizetype n = string.size();
    QString result;
    result.reserve(n);
    static constexpr char16_t digits[] = u"0123456789abcdef";
    qsizetype run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const unichar c = s[i];
        const bool escape = standard ? inStandardEncodeSet(c) : (c < 0x80 && !isAsciiAlnum(c));
        if (!escape) continue;
        result.append(QStringView(s + run, i - run));
        const unichar e[3] = {u'%', digits[c >> 4], digits[c & 15]};
        result.append(QStringView(e, 3));
        run = i + 1;
    }
    result.append(QStringView(s + run, n - run));
    return result;
}

QString stringByReplacingASCIIPercentEscapesOfURL(const QString& self) {
    return _stringByReplacingPercentEscapesOfURL(self, false);
}

QString stringByReplacingStandardPercentEscapesOfURL(const QString& self) {
    return _stringByReplacingPercentEscapesOfURL(self, true);
}

QString stringByAddingASCIIPercentEscapesToURL(const QString& self) {
    return stringByAddingPercentEscapesToURL(self, false);
}

QString stringByAddingStandardPercentEscapesToURL(const QString& self) {
    return stringByAddingPercentEscapesToURL(self, true);
}

// ---- the platform coding -----------------------------------------------------------------------------

QString stringByAddingPercentEscapesToURL(const QString& self, TextEncoding encoding, const QString& leaveUnescaped,
                                          const QString& toBeEscaped) {
    if (self.isEmpty()) return self;
    const std::optional<StringEncoding> registry = registryEncoding(encoding);
    if (!registry) return QString();
    const QStringView escapedToo = toBeEscaped.isNull() ? QStringView(u":?&;@") : QStringView(toBeEscaped);

    const unichar* s = unitsOf(self);
    const qsizetype n = self.size();
    const auto needsEscape = [&](unichar c) {
        if (isLegalURLCharacter(c)) return escapedToo.contains(QChar(c));
        return !leaveUnescaped.contains(QChar(c));
    };
    QString result;
    result.reserve(n + n / 2);
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    qsizetype i = 0;
    while (i < n) {
        qsizetype j = i;
        while (j < n && !needsEscape(s[j])) ++j;
        result.append(QStringView(s + i, j - i));
        if (j == n) break;
        // A run of units to escape is encoded at once, so a surrogate pair stays whole.
        qsizetype k = j;
        while (k < n && needsEscape(s[k])) ++k;
        const std::optional<QByteArray> bytes = encodeText(QStringView(s + j, k - j), *registry);
        if (!bytes) return QString();
        for (const char ch : *bytes) {
            const auto b = static_cast<unsigned char>(ch);
            const unichar e[3] = {u'%', digits[b >> 4], digits[b & 15]};
            result.append(QStringView(e, 3));
        }
        i = k;
    }
    return result;
}

QString stringByAddingPercentEscapesToURL(const QString& self, TextEncoding encoding, const QString& leaveUnescaped) {
    return stringByAddingPercentEscapesToURL(self, encoding, leaveUnescaped, QStringLiteral(""));
}

QString stringByAddingPercentEscapesToURLUsingEncoding(const QString& self, TextEncoding encoding) {
    return stringByAddingPercentEscapesToURL(self, encoding, QString(), QStringLiteral(""));
}

QString stringByAddingPercentEscapesToURL(const QString& self) {
    return stringByAddingPercentEscapesToURLUsingEncoding(self, TextEncodings::UTF8);
}

QString stringByReplacingPercentEscapesOfURL(const QString& self, TextEncoding encoding) {
    if (self.isNull() || !self.contains(u'%')) return self;
    const std::optional<StringEncoding> registry = registryEncoding(encoding);
    if (!registry) return QString();
    const unichar* s = unitsOf(self);
    const qsizetype n = self.size();
    QString result;
    result.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        if (s[i] != u'%') {
            qsizetype j = i;
            while (j < n && s[j] != u'%') ++j;
            result.append(QStringView(s + i, j - i));
            i = j;
            continue;
        }
        // A run of escapes is one byte sequence of the encoding.
        QByteArray bytes;
        while (i < n && s[i] == u'%') {
            const int hi = i + 2 < n ? hexDigitValue(s[i + 1]) : -1;
            const int lo = i + 2 < n ? hexDigitValue(s[i + 2]) : -1;
            if (hi < 0 || lo < 0) return QString();
            bytes.append(static_cast<char>(hi * 16 + lo));
            i += 3;
        }
        // The registry's decoding drops a leading byte-order mark; an escaped one is text here.
        qsizetype marks = 0;
        if (*registry == Encoding::UTF8) {
            while (QByteArrayView(bytes).sliced(marks * 3).startsWith("\xEF\xBB\xBF")) ++marks;
        }
        const QString text = decodeText(QByteArrayView(bytes).sliced(marks * 3), *registry);
        if (text.isNull()) return QString();
        result.append(QString(marks, QChar(0xFEFF))).append(text);
    }
    return result;
}

QString stringByReplacingPercentEscapesOfURL(const QString& self) {
    return stringByReplacingPercentEscapesOfURL(self, TextEncodings::UTF8);
}

// ---- formatting ---------------------------------------------------------------------------------------

QString stringByFormattingQueryTerm(const QString& self, TextEncoding encoding, bool defaultPercentEscapes) {
    const QString collapsed = stringByRemovingMultipleSpacesAndFeeds(self, true);
    QString term = stringByAddingPercentEscapesToURLUsingEncoding(collapsed, encoding);
    if (!defaultPercentEscapes || term.isNull()) return term;
    term = stringByReplacingString(term, u"+", u"%2B");
    return stringByReplacingString(term, u"%20", u"+");
}

QString stringByFormattingURL(const QString& self) {
    if (self.isNull()) return self;
    QString text = self;
    trimWhiteSpaces(text);
    if (text.size() > 1) {
        const qsizetype open = findCharacter(text, u'<');
        const qsizetype close = open == NotFound ? NotFound : findLastCharacter(text, u'>', open + 1);
        const qsizetype at = findCharacter(text, u'@');
        if (open != NotFound && close != NotFound &&
            ((at != NotFound && open < at && at < close) ||
             (at == NotFound && open == 0 && close == text.size() - 1))) {
            text.truncate(close);
            text.remove(0, open + 1);
            if (text.isEmpty()) return emptyString;
        }
    }
    removeCharactersOfString(text, u"\u000C\u000A\u000D\u2028\u2029\u0003\uFFFC\uFEFF<>");
    return text;
}

}  // namespace orvel

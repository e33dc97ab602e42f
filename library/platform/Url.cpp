/*
 * Checks URL text, splits it into parts, and builds new URLs from old ones. A URL is its text plus
 * spans of offsets into it: fromString admits the text, parse() sets the spans once, and the
 * accessors cut their answers out on demand. Resolving, standardizing and making file URLs
 * assemble new text and send it through fromString again, so spans are not adjusted by hand and
 * the result meets the same check as text from outside. A null Url has null text and no spans, so
 * code that slices by a span first rules out null and opaque URLs.
 */
#include "platform/Url.h"

#include "platform/FileNames.h"
#include "platform/Foundation.h"

#include <QDir>
#include <QList>
#include <QStringDecoder>
#include <string_view>

#include <sys/stat.h>

namespace orvel {

namespace {

// Letters, digits, the marks "-_.!~*'()" and the reserved ";/?:@&=+$,".
constexpr bool unreservedOrReserved(unichar c) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) return true;
    // "%", "#", "[" and "]" are left out here because isLegalURLText gives each its own rule.
    return std::u16string_view(u"-_.!~*'();/?:@&=+$,").find(c) != std::u16string_view::npos;
}

// Shared by parse() and keepStructure, which must agree on what would read as a scheme.
constexpr bool schemeUnit(unichar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' ||
           c == u'.';
}

qsizetype findIn(const unichar* s, qsizetype from, qsizetype end, unichar c) {
    for (qsizetype i = from; i < end; ++i) {
        if (s[i] == c) return i;
    }
    return -1;
}

// Units a file path keeps unescaped in a file URL: the unreserved ones, "/" and the
// reserved units that mean nothing inside a path. ";", "?", "#", "%" and "[" "]" are
// escaped so that the path comes back whole.
constexpr bool filePathUnit(unsigned char b) {
    // Works on bytes, not UTF-16 units, so each byte of a multi-byte character falls through to
    // false and is escaped on its own.
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) return true;
    return std::string_view("-_.!~*'()/:@&=+$,").find(static_cast<char>(b)) != std::string_view::npos;
}

// Removes "." and ".." segments: a "." goes, a ".." takes the segment before it with
// it unless that is the root or another ".."; a path that ended in a removed segment
// keeps its trailing "/".
QString removeDotSegments(QStringView path) {
    if (!path.contains(u'.')) return path.toString();
    const bool absolute = path.startsWith(u'/');
    const QList<QStringView> segments = path.split(u'/');
    QList<QStringView> out;
    out.reserve(segments.size());
    // For an absolute path the empty first segment stands for the root and must not be popped:
    // "/../a" finds only the root in the list, so its ".." stays.
    const qsizetype floor = absolute ? 1 : 0;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QStringView seg = segments[i];
        const bool last = i == segments.size() - 1;
        if (absolute && i == 0) {
            out.append(seg);  // the root
        } else if (seg == u".") {
            // An empty last segment becomes the trailing "/" when the segments are joined: "/a/."
            // gives "/a/".
            if (last) out.append(QStringView());
        } else if (seg == u"..") {
            if (out.size() > floor && out.back() != u"..") {
                out.removeLast();
                if (last) out.append(QStringView());
            } else {
                out.append(seg);
            }
        } else {
            out.append(seg);
        }
    }
    if (absolute && out.size() == 1) return QStringLiteral("/");
    QString result;
    result.reserve(path.size());
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (i) result.append(u'/');
        result.append(out[i]);
    }
    return result;
}

// Dot-segment removal may leave a path that reads differently at its place: "//h"
// where no net location precedes would become one, "a:b" at the start of a text
// without scheme would become a scheme. Such paths keep a harmless "/." or "./".
QString keepStructure(QString path, bool afterNetLocation, bool afterScheme) {
    // Standardizing again is stable: "/.//h" loses its "." and becomes "//h", which gets the same
    // prefix back here.
    if (!afterNetLocation && path.startsWith(u"//")) return path.prepend(u"/.");
    if (!afterNetLocation && !afterScheme) {
        qsizetype i = 0;
        while (i < path.size() && schemeUnit(path[i].unicode())) ++i;
        // The i > 0 test matches parse(), where a leading ":" does not start a scheme.
        if (i > 0 && i < path.size() && path[i] == u':') return path.prepend(u"./");
    }
    return path;
}

}  // namespace

bool isLegalURLCharacter(char16_t c) { return unreservedOrReserved(c); }

bool isLegalURLText(QStringView text) {
    const unichar* s = text.utf16();
    const qsizetype n = text.size();
    bool sawHash = false;
    for (qsizetype i = 0; i < n; ++i) {
        const unichar c = s[i];
        if (c == u'%') {
            // Both digits must lie inside the text, so a "%4" at the end is refused before
            // anything past the end is read.
            if (i + 2 >= n || hexDigitValue(s[i + 1]) < 0 || hexDigitValue(s[i + 2]) < 0) return false;
            i += 2;
        } else if (c == u'#') {
            if (sawHash) return false;
            sawHash = true;
        } else if (!unreservedOrReserved(c) && c != u'[' && c != u']') {
            // Brackets pass anywhere in the text, not only around a host.
            return false;
        }
    }
    return true;
}

QByteArray percentDecodedBytes(QStringView text) {
    QByteArray out;
    out.reserve(text.size());
    const unichar* s = text.utf16();
    const qsizetype n = text.size();
    // Start of the text not yet copied out. In "a%20b" the escape at 1 flushes "a", adds byte 0x20
    // and moves the start to 4; the final append adds "b". A malformed escape is skipped over and
    // so stays in the run as written.
    qsizetype run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] != u'%' || i + 2 >= n) continue;
        const int hi = hexDigitValue(s[i + 1]), lo = hexDigitValue(s[i + 2]);
        if (hi < 0 || lo < 0) continue;
        out.append(text.sliced(run, i - run).toUtf8());
        out.append(static_cast<char>(hi * 16 + lo));
        i += 2;
        run = i + 1;
    }
    out.append(text.sliced(run).toUtf8());
    return out;
}

QString percentDecodedUTF8(const QString& text) {
    if (!text.contains(u'%')) return text;
    // Stateless makes a sequence cut off at the end an error instead of being held for a next
    // call; ConvertInitialBom keeps a leading byte-order mark as a character instead of dropping
    // it.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // decode() returns a lazy result that is converted on assignment to a QString. With auto here,
    // hasError() would be asked before anything was decoded.
    QString result = decoder.decode(percentDecodedBytes(text));
    if (decoder.hasError()) return text;
    return result;
}

Url Url::fromString(const QString& text) {
    if (text.isEmpty() || !isLegalURLText(text)) return {};
    Url url;
    url.text_ = text;
    url.parse();
    return url;
}

void Url::parse() {
    const unichar* s = unitsOf(text_);
    const qsizetype n = text_.size();
    qsizetype end = n;
    // The fragment is cut off first so that a "/", "?" or ":" inside it is not taken for a
    // delimiter.
    const qsizetype hash = findIn(s, 0, n, u'#');
    if (hash >= 0) {
        fragment_ = {hash + 1, n - hash - 1};
        end = hash;
    }

    qsizetype pos = 0;
    qsizetype i = 0;
    while (i < end && schemeUnit(s[i])) ++i;
    if (i > 0 && i < end && s[i] == u':') {
        scheme_ = {0, i};
        pos = i + 1;
        // Without a "/" after the colon the rest is one opaque resource specifier.
        if (pos >= end || s[pos] != u'/') {
            // The path span stays absent here; methods that slice by it must test opaque_ first.
            opaque_ = true;
            return;
        }
    }

    if (pos + 1 < end && s[pos] == u'/' && s[pos + 1] == u'/') {
        const qsizetype start = pos + 2;
        qsizetype j = start;
        while (j < end && s[j] != u'/' && s[j] != u'?') ++j;
        netLoc_ = {start, j - start};

        qsizetype hostStart = start;
        qsizetype at = -1;
        // Searched from the right, so the last "@" ends the user part: "u@x@h" has the user "u@x"
        // and the host "h".
        for (qsizetype k = j - 1; k >= start; --k) {
            if (s[k] == u'@') {
                at = k;
                break;
            }
        }
        if (at >= 0) {
            const qsizetype colon = findIn(s, start, at, u':');
            if (colon >= 0) {
                user_ = {start, colon - start};
                password_ = {colon + 1, at - colon - 1};
            } else {
                user_ = {start, at - start};
            }
            hostStart = at + 1;
        }
        qsizetype after = j;
        // The colons of a bracketed address are not port separators, so the port is looked for
        // only after "]": "[::1]:80" gives the host "::1" and port 80. Without a closing bracket
        // the rest is the host and there is no port.
        if (hostStart < j && s[hostStart] == u'[') {
            const qsizetype close = findIn(s, hostStart, j, u']');
            if (close >= 0) {
                host_ = {hostStart + 1, close - hostStart - 1};
                after = close + 1;
            } else {
                host_ = {hostStart, j - hostStart};
            }
        } else {
            const qsizetype colon = findIn(s, hostStart, j, u':');
            after = colon >= 0 ? colon : j;
            host_ = {hostStart, after - hostStart};
        }
        if (after < j && s[after] == u':' && after + 1 < j) {
            qint64 value = 0;
            for (qsizetype k = after + 1; k < j; ++k) {
                // Stopping above 214748364 keeps the 64-bit value from overflowing on long digit
                // strings. 2147483648 still gets through the loop and is turned into -1 by the
                // range test below.
                if (s[k] < u'0' || s[k] > u'9' || value > 0x7FFFFFFF / 10) {
                    value = -1;
                    break;
                }
                value = value * 10 + (s[k] - u'0');
            }
            port_ = value >= 0 && value <= 0x7FFFFFFF ? static_cast<int>(value) : -1;
        }
        pos = j;
    }

    const qsizetype question = findIn(s, pos, end, u'?');
    const qsizetype pathEnd = question >= 0 ? question : end;
    if (question >= 0) query_ = {question + 1, end - question - 1};
    // Searched only before the "?", so a ";" inside the query stays part of the query.
    const qsizetype semicolon = findIn(s, pos, pathEnd, u';');
    if (semicolon >= 0) params_ = {semicolon + 1, pathEnd - semicolon - 1};
    path_ = {pos, (semicolon >= 0 ? semicolon : pathEnd) - pos};
}

QString Url::decoded(Span s) const {
    if (!s.present()) return QString();
    return percentDecodedUTF8(text_.mid(s.start, s.length));
}

QString Url::resourceSpecifier() const {
    if (isNull()) return QString();
    if (!scheme_.present()) return text_;
    // A scheme starts at offset 0, so its length plus one skips the ":". A fragment is included.
    return text_.mid(scheme_.length + 1);
}

QString Url::path() const {
    if (isNull() || opaque_) return QString();
    // A file's path is the file system's bytes, whatever their encoding.
    QString p = isFileURL() && path_.present()
                    ? decodeFileName(percentDecodedBytes(QStringView(text_).sliced(path_.start, path_.length)))
                    : decoded(path_);
    // Only one "/" goes: "/a//" becomes "/a/".
    if (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
    return p;
}

bool Url::isFileURL() const {
    // The length test comes first because first(4) needs at least four units; it also answers
    // false for a null Url.
    return scheme_.length == 4 && QStringView(text_).first(4).compare(u"file", Qt::CaseInsensitive) == 0;
}

Url Url::standardized() const {
    if (isNull() || opaque_) return *this;
    const QStringView p = QStringView(text_).sliced(path_.start, path_.length);
    const QString clean = keepStructure(removeDotSegments(p), netLoc_.present(), scheme_.present());
    // A relative text such as "a/.." would be reduced to nothing, and fromString would make that a
    // null Url, so it is returned unchanged.
    if (clean == p || (clean.isEmpty() && text_.size() == path_.length)) return *this;
    QString text = text_.left(path_.start);
    text.append(clean).append(QStringView(text_).sliced(path_.start + path_.length));
    return fromString(text);
}

Url Url::fromString(const QString& text, const Url& base) {
    if (base.isNull()) return fromString(text);
    // The base comes back whole, its own fragment included.
    if (text.isEmpty()) return base;
    const Url ref = fromString(text);
    if (ref.isNull() || ref.scheme_.present()) return ref;

    QString out;
    out.reserve(base.text_.size() + text.size());
    if (base.scheme_.present()) {
        out.append(QStringView(base.text_).first(base.scheme_.length + 1));
    }
    if (ref.netLoc_.present() && ref.netLoc_.length > 0) {
        out.append(text);
        return fromString(out);
    }
    if (base.netLoc_.present()) {
        out.append(u"//");
        out.append(QStringView(base.text_).sliced(base.netLoc_.start, base.netLoc_.length));
    }

    // An opaque base has no parts beyond its resource specifier: it serves as the path.
    QStringView basePath;
    if (base.opaque_) {
        const qsizetype from = base.scheme_.length + 1;
        // The fragment's span starts after the "#", so one less leaves the "#" out.
        const qsizetype to = base.fragment_.present() ? base.fragment_.start - 1 : base.text_.size();
        basePath = QStringView(base.text_).sliced(from, to - from);
    } else {
        basePath = QStringView(base.text_).sliced(base.path_.start, base.path_.length);
    }

    // A reference that gets this far has no scheme, so it is not opaque and its path span is
    // present. The tail holds its parameters, query and fragment with their delimiters.
    const QStringView refPath = QStringView(text).sliced(ref.path_.start, ref.path_.length);
    const QStringView refTail = QStringView(text).sliced(ref.path_.start + ref.path_.length);
    if (refPath.startsWith(u'/')) {
        // An absolute path goes in as written, dot segments included.
        out.append(keepStructure(refPath.toString(), base.netLoc_.present(), base.scheme_.present()));
        out.append(refTail);
    } else if (refPath.isEmpty()) {
        // The base's path, and its parameters and query unless the link brings its own.
        out.append(basePath);
        const auto piece = [](const QString& t, Span s) { return QStringView(t).sliced(s.start, s.length); };
        if (ref.params_.present() && ref.params_.length > 0) {
            out.append(u';').append(piece(text, ref.params_));
            if (ref.query_.present()) out.append(u'?').append(piece(text, ref.query_));
        } else {
            if (!base.opaque_ && base.params_.present()) out.append(u';').append(piece(base.text_, base.params_));
            if (ref.query_.present() && ref.query_.length > 0) {
                out.append(u'?').append(piece(text, ref.query_));
            } else if (!base.opaque_ && base.query_.present()) {
                out.append(u'?').append(piece(base.text_, base.query_));
            }
        }
        // The base's fragment is not inherited.
        if (ref.fragment_.present()) out.append(u'#').append(piece(text, ref.fragment_));
    } else {
        QString merged;
        // The link replaces what follows the base's last "/": "/b/c/d" and "../g" merge to
        // "/b/c/../g", which is reduced to "/b/g".
        const qsizetype slash = basePath.lastIndexOf(u'/');
        if (slash >= 0) {
            merged.append(basePath.first(slash + 1));
        } else if (base.netLoc_.present()) {
            merged.append(u'/');
        }
        merged.append(refPath);
        out.append(keepStructure(removeDotSegments(merged), base.netLoc_.present(), base.scheme_.present()));
        out.append(refTail);
    }
    return fromString(out);
}

Url Url::fileURLWithPath(const QString& path) {
    if (path.isEmpty()) return {};
    // The path's bytes, whatever their encoding, each escaped that is no path unit.
    QByteArray bytes = encodeFileName(path.startsWith(u'/') ? path : QDir::currentPath() + u'/' + path);
    struct stat st {};
    // Asked before escaping, because the file system needs the raw bytes. stat follows links, so a
    // link to a folder gets the "/" too. Resolving against the URL then lands inside the folder
    // instead of beside it.
    if (!bytes.endsWith('/') && ::stat(bytes.constData(), &st) == 0 && S_ISDIR(st.st_mode)) bytes.append('/');
    QString text = QStringLiteral("file://");
    // Three units per byte is the worst case, when every byte is escaped.
    text.reserve(text.size() + bytes.size() * 3);
    static constexpr char digits[] = "0123456789ABCDEF";
    for (const char ch : bytes) {
        // Where char is signed, a byte above 0x7F would be negative and its shifted value would
        // index before the digits; unsigned, 0xC3 gives "%C3".
        const auto b = static_cast<unsigned char>(ch);
        if (filePathUnit(b)) {
            text.append(QChar(b));
        } else {
            text.append(u'%').append(QChar(digits[b >> 4])).append(QChar(digits[b & 15]));
        }
    }
    return fromString(text);
}

}  // namespace orvel

// The URL value of the library. It keeps the text it was made from as its absolute
// string (letter case and escapes exactly as written), refuses text that is not a
// well-formed URL string, and answers the components of the older URL rules: scheme,
// resource specifier, net location (user, password, host, port), path, the parameter
// string after the first ";" of the path, query and fragment.
//
// A default-constructed Url is null: the answer of every operation that gives "no URL".
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace orvel {

class Url {
public:
    Url() = default;

    // The URL of `text`, or a null Url when the text is empty or not a well-formed URL
    // string: it holds a space, a control character, a quote, "<", ">", "\", "^", "`",
    // "{", "|", "}", a unit outside ASCII, a "%" not followed by two hex digits, or a
    // second "#". Callers that want such text anyway escape it and try again.
    static Url fromString(const QString& text);

    // `text` resolved against `base` (a null base leaves the text as it is). The result
    // is absolute: scheme, net location and, where the text has none, path, parameters
    // and query come from the base by the merge of the older rules. Those rules differ
    // from the newer ones in three places, kept on purpose: a link ";x" or "?y" keeps
    // the base's last segment ("http://a/b/c/d;p" and ";x" give "http://a/b/c/d;x"), a
    // ".." that would climb above the root stays in the path, and a link with a scheme
    // of its own ("http:g") is never read as relative.
    static Url fromString(const QString& text, const Url& base);

    // The file URL of a path: "file://" and the path with every unit that may not stand
    // in a URL path (and ";", "?", "#", "%") escaped as UTF-8. A relative path is taken
    // from the current folder; a leading "~" is not expanded. A "/" is added when the
    // path names an existing folder. Null for an empty path.
    static Url fileURLWithPath(const QString& path);

    bool isNull() const { return text_.isNull(); }
    bool isValid() const { return !text_.isNull(); }

    // The text of the URL (null for a null Url).
    const QString& absoluteString() const { return text_; }

    // Components; a component the URL does not have is a null string, one that is
    // present but empty ("http://h/?") is the empty string.
    QString scheme() const { return part(scheme_); }
    // Everything after the scheme's ":" (the whole text when there is no scheme).
    QString resourceSpecifier() const;
    // The net location after "//" as written (user, password, host and port).
    QString netLocation() const { return part(netLoc_); }
    // User and password, escapes decoded.
    QString user() const { return decoded(user_); }
    QString password() const { return decoded(password_); }
    // The host, escapes decoded; the brackets of an IPv6 address are not part of it.
    QString host() const { return decoded(host_); }
    // The port number; -1 when there is none or it is not a number.
    int port() const { return port_; }
    // The path with its escapes decoded and a trailing "/" dropped (the root stays "/");
    // empty when the URL has no path. Null for a URL whose resource specifier does not
    // start with "/" ("mailto:a@b.c", "feed:http://h/rss"): such URLs have only a
    // scheme, a resource specifier and a fragment.
    QString path() const;
    // The path exactly as written (escapes kept, trailing "/" kept).
    QString escapedPath() const { return part(path_); }
    QString parameterString() const { return part(params_); }
    QString query() const { return part(query_); }
    QString fragment() const { return part(fragment_); }

    // Whether the scheme is "file" (in any case).
    bool isFileURL() const;

    // The URL with "." and ".." segments removed from its path; a ".." that would climb
    // above the root stays. Standardizing a standardized URL changes nothing.
    Url standardized() const;

    friend bool operator==(const Url& a, const Url& b) { return a.text_ == b.text_ && a.isNull() == b.isNull(); }

private:
    struct Span {
        qsizetype start = -1;
        qsizetype length = 0;
        bool present() const { return start >= 0; }
    };

    QString part(Span s) const { return s.present() ? text_.mid(s.start, s.length) : QString(); }
    QString decoded(Span s) const;
    void parse();

    QString text_;
    Span scheme_, netLoc_, user_, password_, host_, path_, params_, query_, fragment_;
    int port_ = -1;
    bool opaque_ = false;
};

// Whether every unit of `text` may stand in a URL string (the check fromString makes).
bool isLegalURLText(QStringView text);

// Whether a unit may stand for itself anywhere in URL text: an ASCII letter or digit,
// one of the marks "-_.!~*'()" or one of the reserved ";/?:@&=+$,". (URL strings may
// also hold "[" and "]" around IPv6 hosts, one "#" and "%" escapes.)
bool isLegalURLCharacter(char16_t c);

// The value of a hex digit of a percent escape (either case); -1 for any other unit.
constexpr int hexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The bytes that `text` stands for: each "%" and two hex digits as its byte, every
// other unit as its UTF-8 bytes.
QByteArray percentDecodedBytes(QStringView text);

// `text` with its escapes decoded as UTF-8; `text` itself (as written) when the
// decoded bytes are not valid UTF-8.
QString percentDecodedUTF8(const QString& text);

}  // namespace orvel

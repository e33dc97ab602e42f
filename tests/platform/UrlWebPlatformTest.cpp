// Differential test of Url against the web platform's URL test data (the newer URL
// rules). Url follows the older rules on purpose, so the two disagree often; every
// disagreement must have one of the reasons listed below, and any other is a fault.
#include "platform/Url.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

using namespace orvel;

namespace {

// Tries the matching crate folders from the last name to the first and returns the first that
// holds the data file. The order is by text, not by version number. A folder matched by "url-*"
// without the file is passed over; with none left the result is a null string, on which the test
// skips itself.
QString findTestData() {
    const QDir registry(QStringLiteral("/usr/share/cargo/registry"));
    const QStringList versions = registry.entryList({QStringLiteral("url-*")}, QDir::Dirs, QDir::Name | QDir::Reversed);
    for (const QString& v : versions) {
        const QString file = registry.filePath(v + QStringLiteral("/tests/urltestdata.json"));
        if (QFile::exists(file)) return file;
    }
    return {};
}

// The match is case-sensitive, so callers pass a scheme already in lower case.
bool isSpecial(const QString& scheme) {
    static const QStringList special = {u"http"_qs, u"https"_qs, u"ftp"_qs, u"ws"_qs, u"wss"_qs, u"file"_qs};
    return special.contains(scheme);
}

// A scheme with no known default gives a null string. In viewOf that equals only a port that is
// already empty, so a port given for such a scheme stays visible.
QString defaultPort(const QString& scheme) {
    if (scheme == u"http" || scheme == u"ws") return u"80"_qs;
    if (scheme == u"https" || scheme == u"wss") return u"443"_qs;
    if (scheme == u"ftp") return u"21"_qs;
    return {};
}

// Our URL seen through the newer rules' cosmetic normalizations that the older rules
// do not make: lower-case scheme and host, no default port, dot segments removed, "/"
// for an empty path of a special URL, empty query and fragment not shown.
struct View {
    QString protocol, username, password, hostname, port, pathname, search, hash;
    bool operator==(const View&) const = default;
};

View viewOf(const Url& parsed) {
    View v;
    const QString scheme = parsed.scheme().toLower();
    // The colon is added because the test data writes "protocol" as "http:", not "http".
    v.protocol = scheme + u':';
    // Only special schemes are standardized; for any other, the path is compared as it was parsed.
    const Url url = isSpecial(scheme) ? parsed.standardized() : parsed;
    if (url.path().isNull()) {
        // An opaque URL: the newer rules still split its query and fragment off.
        QString rest = url.resourceSpecifier();
        // The fragment goes first, so a "?" inside it is not taken for a query: "a#b?c" leaves "a"
        // and no search.
        const qsizetype hash = rest.indexOf(u'#');
        if (hash >= 0) rest.truncate(hash);
        const qsizetype question = rest.indexOf(u'?');
        v.pathname = question >= 0 ? rest.left(question) : rest;
        // "a?b" gives pathname "a" and search "?b"; a lone "?" at the end gives no search at all.
        if (question >= 0 && question + 1 < rest.size()) v.search = u'?' + rest.mid(question + 1);
    } else {
        v.pathname = url.escapedPath();
        // The test data has no field for parameters and leaves them in the path, so they are
        // joined on again. The null check, unlike an empty check, keeps the ";" of parameters that
        // are present but empty.
        if (!url.parameterString().isNull()) v.pathname += u';' + url.parameterString();
        if (v.pathname.isEmpty() && isSpecial(scheme)) v.pathname = u"/"_qs;
        if (!url.query().isEmpty()) v.search = u'?' + url.query();
    }
    if (!url.fragment().isEmpty()) v.hash = u'#' + url.fragment();
    v.username = url.user().isNull() ? QString() : url.user();
    v.password = url.password().isNull() ? QString() : url.password();
    QString host = url.host().isNull() ? QString() : url.host().toLower();
    // Only an IPv6 address has a colon here, and the test data writes it in brackets: "::1"
    // becomes "[::1]".
    if (host.contains(u':')) host = u'[' + host + u']';
    v.hostname = host;
    if (url.port() >= 0) v.port = QString::number(url.port());
    if (v.port == defaultPort(scheme)) v.port.clear();
    return v;
}

// User name and password are percent-decoded because viewOf puts in what user() and password()
// return. The other fields stay as escaped in the data. It is meaningful only for cases without
// "failure", which reason() has returned on before calling it.
View expectedView(const QJsonObject& o) {
    View v;
    v.protocol = o[u"protocol"].toString();
    v.username = percentDecodedUTF8(o[u"username"].toString());
    v.password = percentDecodedUTF8(o[u"password"].toString());
    v.hostname = o[u"hostname"].toString();
    v.port = o[u"port"].toString();
    v.pathname = o[u"pathname"].toString();
    v.search = o[u"search"].toString();
    v.hash = o[u"hash"].toString();
    return v;
}

// Why the older rules answer differently; an empty string means no known reason.
QString reason(const QString& input, const Url& base, const Url& ours, const QJsonObject& expected) {
    const bool theyFail = expected.contains(u"failure");
    // A base with text that parsed to null leaves the input resolved against nothing, so comparing
    // the parts any further would say nothing about the input itself.
    if (base.isNull() && !expected[u"base"].toString().isEmpty())
        return u"the older rules refuse the base (non-ASCII, a second \"#\")"_qs;
    const QString trimmed = input.trimmed();
    if (ours.isNull() && theyFail) return {};
    if (ours.isNull()) {
        // White space counts only at the ends, but tab, line feed and carriage return count
        // anywhere. Asked before isLegalURLText so that such input gets this narrower reason.
        if (trimmed != input || input.contains(u'\t') || input.contains(u'\n') || input.contains(u'\r'))
            return u"the newer rules strip white space and controls that the older refuse"_qs;
        if (!isLegalURLText(input))
            return u"the newer rules escape or read units the older refuse (space, quotes, backslash, non-ASCII, bad escapes)"_qs;
        return {};
    }
    if (theyFail) {
        const QString scheme = ours.scheme().toLower();
        if (!ours.netLocation().isNull() || isSpecial(scheme))
            return u"the older rules check no host, port or address syntax"_qs;
        if (ours.scheme().isNull() || base.isValid())
            return u"the older rules accept relative text and resolve it against any base, an opaque one too"_qs;
        return {};
    }

    const View mine = viewOf(ours), theirs = expectedView(expected);
    if (mine == theirs) return u"same after case, default port and dot segments"_qs;

    const QString scheme = theirs.protocol.chopped(1);
    const QString ownScheme = ours.scheme().toLower();
    if (mine.protocol != theirs.protocol) {
        if (!ownScheme.isEmpty() && ownScheme[0].isDigit())
            return u"the older rules let a scheme start with a digit"_qs;
        return {};
    }
    if (scheme == u"file") return u"file URLs: the newer rules fix hosts, drive letters and slashes"_qs;
    if (isSpecial(scheme) && ours.netLocation().isNull())
        return u"a special scheme without \"//\" has a host in the newer rules"_qs;
    if (input.startsWith(u"///") && base.isValid())
        return u"an empty net location keeps the base's, as the older rules say"_qs;
    if (mine.hostname != theirs.hostname) {
        static const QRegularExpression canonical(u"^(\\d+\\.\\d+\\.\\d+\\.\\d+|\\[.*\\]|(.*\\.)?xn--.*)$"_qs);
        if (canonical.match(theirs.hostname).hasMatch())
            return u"the newer rules canonicalize hosts (IDNA, IPv4 numbers, IPv6 forms)"_qs;
        return {};
    }
    // No difference in port or credentials is excused.
    if (mine.port != theirs.port || mine.username != theirs.username || mine.password != theirs.password) return {};
    if (mine.pathname != theirs.pathname) {
        if (mine.pathname.contains(u"%2e", Qt::CaseInsensitive)) return u"the newer rules read \"%2e\" as a dot"_qs;
        // The whole segment must be "..", so a path such as "/..a" does not get this reason.
        if (mine.pathname == u"/.." || mine.pathname.startsWith(u"/../"))
            return u"a \"..\" above the root stays, as the older rules say"_qs;
        // Excuses only a difference in escaping: "/%7E" and "/~" both decode to "/~".
        if (percentDecodedUTF8(mine.pathname) == percentDecodedUTF8(theirs.pathname))
            return u"the newer rules escape other path units"_qs;
        return {};
    }
    if (mine.search != theirs.search || mine.hash != theirs.hash) {
        if (percentDecodedUTF8(mine.search) == percentDecodedUTF8(theirs.search) &&
            percentDecodedUTF8(mine.hash) == percentDecodedUTF8(theirs.hash))
            return u"the newer rules escape other query and fragment units"_qs;
        return {};
    }
    return {};
}

}  // namespace

// Each object in the data ends in exactly one group: both refuse, exact, a known reason, or
// unexplained. Only the last makes the test fail.
TEST(UrlWebPlatform, DifferencesHaveKnownReasons) {
    const QString path = findTestData();
    if (path.isEmpty())
        GTEST_SKIP() << "urltestdata.json not found (Debian package librust-url-dev, see scripts/install-deps)";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray cases = QJsonDocument::fromJson(file.readAll()).array();
    // Malformed JSON yields an empty array, with which the loop would find no disagreement and
    // pass; the lower bound stops that.
    ASSERT_GT(cases.size(), 500);

    QMap<QString, int> reasons;
    int exact = 0, agreeingFailures = 0, total = 0;
    QStringList unexplained;
    for (const QJsonValue& value : cases) {
        // Entries that are not objects are no test cases and do not count in the total.
        if (!value.isObject()) continue;
        const QJsonObject o = value.toObject();
        const QString input = o[u"input"].toString();
        const QString baseText = o[u"base"].toString();
        const Url base = Url::fromString(baseText);
        const Url ours = Url::fromString(input, base);
        ++total;
        // Every accessor runs on every input, the standardized form too.
        (void)ours.standardized().path();
        (void)Url::fromString(input).standardized();

        if (ours.isNull() && o.contains(u"failure")) {
            ++agreeingFailures;
            continue;
        }
        if (ours.isValid() && !o.contains(u"failure") && ours.absoluteString() == o[u"href"].toString()) {
            ++exact;
            continue;
        }
        const QString why = reason(input, base, ours, o);
        if (why.isEmpty()) {
            unexplained << QStringLiteral("%1 against %2: ours %3, expected %4")
                               .arg(input, baseText, ours.isNull() ? u"(none)"_qs : ours.absoluteString(),
                                    o.contains(u"failure") ? u"(failure)"_qs : o[u"href"].toString());
        } else {
            ++reasons[why];
            // Being set is enough, even to an empty value. Prints reason, input, base, our result
            // and the expected one.
            if (qEnvironmentVariableIsSet("URLTEST_VERBOSE"))
                std::cout << why.toStdString() << " | " << input.toStdString() << " | " << baseText.toStdString()
                          << " | " << (ours.isNull() ? "(none)" : ours.absoluteString().toStdString()) << " | "
                          << (o.contains(u"failure") ? "(failure)" : o[u"href"].toString().toStdString()) << "\n";
        }
    }
    std::string summary = "exact " + std::to_string(exact) + ", both refuse " + std::to_string(agreeingFailures) +
                          " of " + std::to_string(total) + "\n";
    // QMap iterates in key order, so the summary lists the reasons alphabetically, whatever the
    // order of the cases.
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
        summary += "  " + std::to_string(it.value()) + "  " + it.key().toStdString() + "\n";
    std::cout << summary;
    // Checked once after the loop, so one run reports all unexplained cases together.
    EXPECT_TRUE(unexplained.isEmpty()) << unexplained.join(u'\n').toStdString();
}

/*
 * Recognises link texts and URLs by a scheme shared across the process, and cuts the page
 * identifier out of a link text. The scheme sits in one string behind a mutex. The prefix test and
 * the URL test read it through the locking getter, so a new scheme takes effect at the next test.
 */
#include "richtext/TalveskLinks.h"

#include "richtext/TextSystem.h"

#include <mutex>

namespace orvel {

namespace {

const QString DefaultScheme = QStringLiteral("x-talvesk");
const QString OldPrefix = QStringLiteral("Talvesk");
const QString HttpPrefix = QStringLiteral("http://");

// The scheme may be set from any thread; readers get a copy taken under the lock.
std::mutex schemeLock;
// Call with schemeLock held: the reference leads straight to the shared string.
QString& currentScheme() {
    static QString scheme = DefaultScheme;
    return scheme;
}

QString withoutHttp(const QString& self) {
    return self.startsWith(HttpPrefix) ? self.mid(HttpPrefix.size()) : self;
}

}  // namespace

QString talveskScheme() {
    std::lock_guard lock(schemeLock);
    return currentScheme();
}

void setTalveskScheme(const QString& scheme) {
    std::lock_guard lock(schemeLock);
    // The units are copied into a new buffer, so the stored scheme shares no data with the
    // caller's string.
    currentScheme() = scheme.isNull() ? DefaultScheme : QString(scheme.constData(), scheme.size());
}

QString isOldTalveskStringURL(const QString& self) {
    const QString rest = withoutHttp(self);
    return rest.startsWith(OldPrefix) ? rest : QString();
}

QString isTalveskStringURL(const QString& self) {
    const QString rest = withoutHttp(self);
    return rest.startsWith(OldPrefix) || rest.startsWith(talveskScheme()) ? rest : QString();
}

QString talveskID(const QString& self) {
    if (self.isEmpty()) return QString();
    qsizetype start;
    if (const qsizetype colon = self.indexOf(u':'); colon >= 0) {
        start = colon + 1;
        while (start < self.size() && self[start] == u'/') ++start;
        if (start == self.size()) return QString();
    } else {
        const qsizetype underscore = self.indexOf(u'_');
        if (underscore < 0 || underscore + 1 == self.size()) return QString();
        start = underscore + 1;
    }
    const qsizetype query = self.indexOf(u'?', start);
    // A length of -1 makes mid take the rest.
    return self.mid(start, query < 0 ? -1 : query - start);
}

bool isTalveskURL(const Url& self) {
    const QString scheme = self.scheme();
    return !scheme.isNull() && scheme.compare(talveskScheme(), Qt::CaseInsensitive) == 0;
}

bool infoLinkUnderlined() { return true; }

int infoLinkLineBreakMode() { return LineBreakByTruncatingMiddle; }

}  // namespace orvel

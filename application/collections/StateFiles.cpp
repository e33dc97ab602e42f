/*
 * Orders menu titles with an ICU collator, translates between a state's name and its file name,
 * and reads and writes a state's records as a property list. Both sorts end in compareMenuTitles,
 * and one table of escapes serves both directions of the translation, so that a name reads back as
 * it was written. Bytes and files are checked for size first and then share stateFromList.
 */
#include "collections/StateFiles.h"

#include "platform/FileNames.h"
#include "platform/Format.h"
#include "platform/Localization.h"
#include "platform/PropertyList.h"

#include <QFileInfo>

#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace glimmerdeck {

namespace {

// One collator per thread: ICU collators are not safe to share while comparing.
const icu::Collator* menuCollator() {
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        // A failure is kept too: the thread's collator stays null, and its comparisons fall back
        // to Qt's case-insensitive order.
        if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
        // Primary strength ignores case and accents; numeric ordering compares digit runs
        // by value.
        c->setStrength(icu::Collator::PRIMARY);
        c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return c;
    }();
    return collator.get();
}

icu::UnicodeString unicode(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

}  // namespace

int compareMenuTitles(const QString& a, const QString& b) {
    const icu::Collator* collator = menuCollator();
    if (!collator) return a.compare(b, Qt::CaseInsensitive);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = collator->compare(unicode(a), unicode(b), status);
    if (U_FAILURE(status)) return a.compare(b, Qt::CaseInsensitive);
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

// Compares the decoded names, so neither the extension nor an escape such as "%2F" takes part in
// the order.
int sortStates(const QString& a, const QString& b) {
    return compareMenuTitles(stateNameOfFileName(a), stateNameOfFileName(b));
}

int sortFavorites(const Favorite& a, const Favorite& b) {
    const QString ta = a ? a->value(StateKey::Title).toString() : QString();
    const QString tb = b ? b->value(StateKey::Title).toString() : QString();
    return compareMenuTitles(ta, tb);
}

QStringList sortedStates(QStringList names) {
    // Stable, because different names can compare equal: "Set" and "SET" keep the order they came
    // in.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return sortStates(a, b) < 0; });
    return names;
}

QList<Favorite> sortedFavorites(QList<Favorite> favorites) {
    std::stable_sort(favorites.begin(), favorites.end(),
                     [](const Favorite& a, const Favorite& b) { return sortFavorites(a, b) < 0; });
    return favorites;
}

namespace {

// The escapes of a state's file name, each "%" and two characters, and what they stand for.
struct NameEscape {
    QStringView code;
    QChar character;
};
constexpr NameEscape nameEscapes[] = {{u"2F", u'/'}, {u"00", QChar(0)}, {u"25", u'%'}};

// The escape at `at` (just after a "%"); null when the text holds none there.
const NameEscape* escapeAt(const QString& text, qsizetype at) {
    for (const NameEscape& escape : nameEscapes) {
        // After a "%" that ends the text, `at` equals its size; the slice is then empty and
        // matches no code.
        if (QStringView(text).sliced(at).startsWith(escape.code)) return &escape;
    }
    return nullptr;
}

}  // namespace

// For example, "a/b" becomes "a%2Fb.plist" and "50%" becomes "50%.plist", but "50%2F" becomes
// "50%252F.plist", since its "%" would otherwise read back as part of a "/".
QString stateFileNameOfName(const QString& name) {
    if (name.isEmpty()) return {};
    QString fileName;
    fileName.reserve(name.size() + 1 + StateFileExtension.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        // A "%" is written escaped only where it would read as an escape: other names
        // keep the file names they had before.
        const bool escaped = c == u'%' ? escapeAt(name, i + 1) != nullptr : c == u'/' || c.isNull();
        if (!escaped) {
            fileName += c;
            continue;
        }
        for (const NameEscape& escape : nameEscapes) {
            if (escape.character == c) fileName += u'%' + escape.code.toString();
        }
    }
    fileName += u'.' + StateFileExtension;
    // The limit applies to the encoded bytes, with escapes and extension included, so a name can
    // be refused although it has fewer characters than the limit.
    if (orvel::encodeFileName(fileName).size() > orvel::MaxFileNameBytes) return {};
    return fileName;
}

QString stateNameOfFileName(const QString& fileName) {
    const QString suffix = u'.' + StateFileExtension;
    // Only one extension is removed: "a.plist.plist" stands for the state "a.plist".
    const QString base = fileName.endsWith(suffix) ? fileName.chopped(suffix.size()) : fileName;
    QString name;
    name.reserve(base.size());
    for (qsizetype i = 0; i < base.size(); ++i) {
        const NameEscape* escape = base[i] == u'%' ? escapeAt(base, i + 1) : nullptr;
        if (!escape) {
            name += base[i];
            continue;
        }
        name += escape->character;
        // Skips the code's two characters; the loop's own step passes the "%". The decoded
        // character is not looked at again, so "%252F" gives "%2F" and not "/".
        i += escape->code.size();
    }
    return name;
}

QString refusalOfStateName(const QString& name) {
    if (name.isEmpty()) return orvel::localizedString(QStringLiteral("A state needs a name."));
    // The empty name is handled above, so null can only mean too long here.
    if (stateFileNameOfName(name).isNull())
        return orvel::localizedString(QStringLiteral("This name is too long to be saved. Please choose a shorter one."));
    return {};
}

// Judges the file name as it stands, without decoding: "a%2Fb.plist" is plain, because its escaped
// "/" separates no folders.
bool isPlainStateFileName(const QString& fileName) {
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..")) return false;
    if (fileName.contains(QLatin1Char('/')) || fileName.contains(QChar(0))) return false;
    return orvel::encodeFileName(fileName).size() <= orvel::MaxFileNameBytes;
}

QString proposedStateName(const QString& format, const QStringList& stateFiles) {
    // With the files of "Set 1" and "Set 3" known, "Set 2" is returned. The format must contain
    // the number: otherwise a taken name would come back for every n and the loop would not end.
    for (qint64 n = 1;; ++n) {
        const QString name = orvel::format(format, n);
        if (!stateFiles.contains(stateFileNameOfName(name))) return name;
    }
}

namespace {

std::optional<QList<PinnetStateRef>> stateFromList(const QVariant& list) {
    // An empty array passes and gives an empty list, which differs from none: replacing with an
    // empty state still closes the open pinnets, while none makes the callers leave them alone.
    if (list.typeId() != QMetaType::QVariantList) return std::nullopt;
    QList<PinnetStateRef> records;
    for (const QVariant& element : list.toList()) {
        if (element.typeId() != QMetaType::QVariantMap) continue;
        // Compares the records kept so far, so skipped elements do not use up the cap.
        if (records.size() >= MaxStateRecords) break;
        records.append(std::make_shared<PinnetState>(element.toMap()));
    }
    return records;
}

}  // namespace

std::optional<QList<PinnetStateRef>> stateFromData(const QByteArray& data) {
    if (data.size() > MaxStateFileSize) return std::nullopt;
    return stateFromList(orvel::propertyListFromData(data));
}

std::optional<QList<PinnetStateRef>> readStateFile(const QString& path) {
    const QFileInfo info(path);
    // The size is checked before anything is parsed, and isFile() turns away folders and devices,
    // whose reported size says nothing about how much a read would yield.
    if (!info.isFile() || info.size() > MaxStateFileSize) return std::nullopt;
    return stateFromList(orvel::propertyListFromFile(path));
}

bool writeStateFile(const QList<PinnetStateRef>& records, const QString& path) {
    QVariantList list;
    for (const PinnetStateRef& record : records) {
        if (record) list.append(*record);
    }
    return orvel::writePropertyListToFile(list, path, true, true);
}

}  // namespace glimmerdeck

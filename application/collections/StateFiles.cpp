#include "collections/StateFiles.h"

#include "platform/Format.h"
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

int sortStates(const QString& a, const QString& b) { return compareMenuTitles(a, b); }

int sortFavorites(const Favorite& a, const Favorite& b) {
    const QString ta = a ? a->value(StateKey::Title).toString() : QString();
    const QString tb = b ? b->value(StateKey::Title).toString() : QString();
    return compareMenuTitles(ta, tb);
}

QStringList sortedStates(QStringList names) {
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return sortStates(a, b) < 0; });
    return names;
}

QList<Favorite> sortedFavorites(QList<Favorite> favorites) {
    std::stable_sort(favorites.begin(), favorites.end(),
                     [](const Favorite& a, const Favorite& b) { return sortFavorites(a, b) < 0; });
    return favorites;
}

bool isPlainStateFileName(const QString& fileName) {
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..")) return false;
    if (fileName.contains(QLatin1Char('/')) || fileName.contains(QChar(0))) return false;
    return fileName.toUtf8().size() <= 255;
}

bool isPlainStateName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    return isPlainStateFileName(name + QLatin1Char('.') + StateFileExtension);
}

QString proposedStateName(const QString& format, const QStringList& stateFiles) {
    for (qint64 n = 1;; ++n) {
        const QString name = orvel::format(format, n);
        if (!stateFiles.contains(name + QLatin1Char('.') + StateFileExtension)) return name;
    }
}

namespace {

std::optional<QList<PinnetStateRef>> stateFromList(const QVariant& list) {
    if (list.typeId() != QMetaType::QVariantList) return std::nullopt;
    QList<PinnetStateRef> records;
    for (const QVariant& element : list.toList()) {
        if (element.typeId() != QMetaType::QVariantMap) continue;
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

/*
 * Reads and writes typed values in a QVariantMap. The numeric and boolean getters go through one
 * lookup template, and differ only in the result type and the conversion function they hand it.
 * The setters pass through one function that decides whether the key may be used. Localized lookup
 * is separate: it takes a plain string directly, or searches a nested map by language names built
 * from the current QLocale.
 */
#include "text/Collections.h"

#include "platform/ObjectValues.h"

#include <QLocale>
#include <QStringList>

namespace orvel {

namespace {

// The names a dictionary of translations may use for the user's languages, most
// preferred first: "de-DE", "de_DE", "de", and the language's English name ("German").
QStringList preferredLocalizations() {
    QStringList names;
    const QLocale locale;
    for (const QString& language : locale.uiLanguages()) {
        // Both spellings are tried because translation keys may use either separator. For "de" the
        // two are identical, so the check below keeps the list free of repeats.
        for (const QString& name : {language, QString(language).replace(u'-', u'_')})
            if (!names.contains(name)) names.append(name);
    }
    // The English name comes after all codes, so an entry under "de" wins over one under "German".
    const QString englishName = QLocale::languageToString(locale.language());
    if (!names.contains(englishName)) names.append(englishName);
    return names;
}

// The stored value read by `read`, or the default when nothing is stored.
template <typename R, typename D, typename V>
R storedOr(const QVariantMap& self, const QString& key, D defaultValue, V (*read)(const QVariant&)) {
    // Searching by iterator tells a missing key from one stored with an invalid QVariant: the
    // latter counts as stored and goes to `read`, not to the default.
    const auto it = self.constFind(key);
    return it == self.cend() ? R(defaultValue) : R(read(it.value()));
}

}  // namespace

bool boolForKey(const QVariantMap& self, const QString& key, bool defaultValue) {
    return storedOr<bool>(self, key, defaultValue, boolValue);
}

int intForKey(const QVariantMap& self, const QString& key, int defaultValue) {
    return storedOr<int>(self, key, defaultValue, intValue);
}

qint64 integerForKey(const QVariantMap& self, const QString& key, qint64 defaultValue) {
    return storedOr<qint64>(self, key, defaultValue, integerValue);
}

quint32 unsignedIntForKey(const QVariantMap& self, const QString& key, quint32 defaultValue) {
    return storedOr<quint32>(self, key, defaultValue, unsignedIntValue);
}

quint64 unsignedIntegerForKey(const QVariantMap& self, const QString& key, quint64 defaultValue) {
    return storedOr<quint64>(self, key, defaultValue, unsignedIntegerValue);
}

quint64 unsignedLongForKey(const QVariantMap& self, const QString& key, quint64 defaultValue) {
    return storedOr<quint64>(self, key, defaultValue, unsignedLongValue);
}

qint64 longLongForKey(const QVariantMap& self, const QString& key, qint64 defaultValue) {
    return storedOr<qint64>(self, key, defaultValue, longLongValue);
}

quint64 unsignedLongLongForKey(const QVariantMap& self, const QString& key, quint64 defaultValue) {
    return storedOr<quint64>(self, key, defaultValue, unsignedLongLongValue);
}

float floatForKey(const QVariantMap& self, const QString& key, float defaultValue) {
    return storedOr<float>(self, key, defaultValue, floatValue);
}

// A default that a float cannot hold exactly shows its rounding once widened: 0.1f comes back as
// about 0.100000001.
double doubleForKey(const QVariantMap& self, const QString& key, float defaultValue) {
    return storedOr<double>(self, key, defaultValue, doubleValue);
}

QVariant stringForKey(const QVariantMap& self, const QString& key, const QVariant& defaultValue) {
    return self.value(key, defaultValue);
}

QVariant objectForKey(const QVariantMap& self, const QString& key, const QVariant& defaultValue) {
    return self.value(key, defaultValue);
}

QVariant objectForCode(const QVariantMap& self, quint32 code, const QVariant& defaultValue) {
    // The cast makes codes from 0x80000000 up negative: 0xFFFFFFFF is looked up as "-1", not
    // "4294967295". Entries must be stored under that same text to be found.
    return self.value(QString::number(static_cast<qint32>(code)), defaultValue);
}

QString localizedStringForKey(const QVariantMap& self, const QString& key, const QString& defaultValue) {
    const auto it = self.constFind(key);
    if (it == self.cend()) return defaultValue;
    if (isStringValue(it.value())) return it.value().toString();
    // The type must match exactly, so a QVariantHash of translations also yields the default.
    if (it.value().typeId() != QMetaType::QVariantMap) return defaultValue;
    const QVariantMap translations = it.value().toMap();
    QStringList names = preferredLocalizations();
    // Placed last, so it serves only when none of the user's languages has a string. It may repeat
    // a name already listed, which merely repeats a lookup.
    names.append(QStringLiteral("English"));
    for (const QString& name : names) {
        // An entry that is not a string does not end the search; the next name is tried.
        const QVariant text = translations.value(name);
        if (isStringValue(text)) return text.toString();
    }
    return defaultValue;
}

namespace {
void store(QVariantMap& self, const QVariant& value, const QString& key) {
    // Only a null key is refused: an empty but non-null key is stored like any other. An existing
    // value under the key is replaced.
    if (!key.isNull()) self.insert(key, value);
}
}  // namespace

void setBool(QVariantMap& self, bool value, const QString& key) { store(self, value, key); }
void setInt(QVariantMap& self, int value, const QString& key) { store(self, value, key); }
void setInteger(QVariantMap& self, qint64 value, const QString& key) { store(self, QVariant::fromValue(value), key); }
void setUnsignedInt(QVariantMap& self, quint32 value, const QString& key) { store(self, QVariant::fromValue(value), key); }
void setUnsignedInteger(QVariantMap& self, quint64 value, const QString& key) {
    store(self, QVariant::fromValue(value), key);
}
void setUnsignedLong(QVariantMap& self, quint64 value, const QString& key) {
    store(self, QVariant::fromValue(value), key);
}
void setLongLong(QVariantMap& self, qint64 value, const QString& key) { store(self, QVariant::fromValue(value), key); }
void setUnsignedLongLong(QVariantMap& self, quint64 value, const QString& key) {
    store(self, QVariant::fromValue(value), key);
}
// The value stays a float inside the QVariant, not widened to double as the getter's default is.
void setFloat(QVariantMap& self, float value, const QString& key) { store(self, QVariant::fromValue(value), key); }
void setDouble(QVariantMap& self, double value, const QString& key) { store(self, value, key); }
void setString(QVariantMap& self, const QString& value, const QString& key) {
    // A null string leaves an earlier value under the key in place rather than removing it; an
    // empty, non-null string does overwrite it.
    if (!value.isNull()) store(self, value, key);
}

}  // namespace orvel

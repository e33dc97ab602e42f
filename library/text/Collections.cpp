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
        for (const QString& name : {language, QString(language).replace(u'-', u'_')})
            if (!names.contains(name)) names.append(name);
    }
    const QString englishName = QLocale::languageToString(locale.language());
    if (!names.contains(englishName)) names.append(englishName);
    return names;
}

}  // namespace

bool boolForKey(const QVariantMap& self, const QString& key, bool defaultValue) {
    const auto it = self.constFind(key);
    return it == self.cend() ? defaultValue : boolValue(it.value());
}

int intForKey(const QVariantMap& self, const QString& key, int defaultValue) {
    const auto it = self.constFind(key);
    return it == self.cend() ? defaultValue : intValue(it.value());
}

qint64 integerForKey(const QVariantMap& self, const QString& key, qint64 defaultValue) {
    const auto it = self.constFind(key);
    return it == self.cend() ? defaultValue : integerValue(it.value());
}

quint32 unsignedIntForKey(const QVariantMap& self, const QString& key, quint32 defaultValue) {
    const auto it = self.constFind(key);
    return it == self.cend() ? defaultValue : unsignedIntValue(it.value());
}

quint64 unsignedIntegerForKey(const QVariantMap& self, const QString& key, quint64 defaultValue) {
    const auto it = self.constFind(key);
    return it == self.cend() ? defaultValue : unsignedIntegerValue(it.value());
}

quint64 unsignedLongForKey(const QVariantMap& self, const QString& key, quint64 defaultValue) {
    const auto it = self.constFind(key);
    return it == self.cend() ? defaultValue : unsignedLongValue(it.value());
}

qint64 longLongForKey(const QVariantMap& self, const QString& key, qint64 defaultValue) {
    const auto it = self.constFind(key);
    return it == self.cend() ? defaultValue : longLongValue(it.value());
}

quint64 unsignedLongLongForKey(const QVariantMap& self, const QString& key, quint64 defaultValue) {
    const auto it = self.constFind(key);
    return it == self.cend() ? defaultValue : unsignedLongLongValue(it.value());
}

float floatForKey(const QVariantMap& self, const QString& key, float defaultValue) {
    const auto it = self.constFind(key);
    return it == self.cend() ? defaultValue : floatValue(it.value());
}

double doubleForKey(const QVariantMap& self, const QString& key, float defaultValue) {
    const auto it = self.constFind(key);
    return it == self.cend() ? double(defaultValue) : doubleValue(it.value());
}

QVariant stringForKey(const QVariantMap& self, const QString& key, const QVariant& defaultValue) {
    return self.value(key, defaultValue);
}

QVariant objectForKey(const QVariantMap& self, const QString& key, const QVariant& defaultValue) {
    return self.value(key, defaultValue);
}

QVariant objectForCode(const QVariantMap& self, quint32 code, const QVariant& defaultValue) {
    return self.value(QString::number(static_cast<qint32>(code)), defaultValue);
}

QString localizedStringForKey(const QVariantMap& self, const QString& key, const QString& defaultValue) {
    const auto it = self.constFind(key);
    if (it == self.cend()) return defaultValue;
    if (isStringValue(it.value())) return it.value().toString();
    if (it.value().typeId() != QMetaType::QVariantMap) return defaultValue;
    const QVariantMap translations = it.value().toMap();
    QStringList names = preferredLocalizations();
    names.append(QStringLiteral("English"));
    for (const QString& name : names) {
        const QVariant text = translations.value(name);
        if (isStringValue(text)) return text.toString();
    }
    return defaultValue;
}

namespace {
void store(QVariantMap& self, const QVariant& value, const QString& key) {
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
void setFloat(QVariantMap& self, float value, const QString& key) { store(self, QVariant::fromValue(value), key); }
void setDouble(QVariantMap& self, double value, const QString& key) { store(self, value, key); }
void setString(QVariantMap& self, const QString& value, const QString& key) {
    if (!value.isNull()) store(self, value, key);
}

}  // namespace orvel

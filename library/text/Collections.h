// Conveniences on lists and dictionaries: null-tolerant element access, removal and
// set-like merging by equality or by identity, binary search and sorting with a
// comparator function and a context, and typed getters and setters on
// dictionaries whose stored strings read as the library reads them.
//
// "Nil" is the element type's empty value: an invalid QVariant, a null QString, a
// null pointer. Identity is the pointer itself for pointer-like elements (raw and
// shared pointers), the shared text buffer for QString and QByteArray.
#pragma once

#include "platform/Foundation.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <initializer_list>
#include <type_traits>

namespace orvel {

namespace detail {

template <typename T>
bool isNil(const T& v) {
    if constexpr (std::is_pointer_v<T>) {
        return v == nullptr;
    } else if constexpr (std::is_same_v<T, QVariant>) {
        return !v.isValid();
    } else if constexpr (requires { v.isNull(); }) {
        return v.isNull();
    } else if constexpr (requires { v == nullptr; }) {
        return v == nullptr;
    } else {
        return false;
    }
}

template <typename T>
const void* identityOf(const T& v) {
    if constexpr (std::is_pointer_v<T>) {
        return v;
    } else if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, QByteArray>) {
        return v.constData();
    } else {
        return v.get();
    }
}

template <typename T>
bool containsIdentical(const QList<T>& list, const T& object) {
    const void* id = identityOf(object);
    return std::any_of(list.cbegin(), list.cend(), [id](const T& e) { return identityOf(e) == id; });
}

// The range clipped to the list; empty when it starts at or past the end.
inline Range clip(Range r, qsizetype count) {
    if (r.location < 0 || r.location >= count || r.length <= 0) return {0, 0};
    return {r.location, std::min(r.length, count - r.location)};
}

}  // namespace detail

// ---------------------------------------------------------------- arrays

// The element at index 0; null for an empty list.
template <typename T>
T firstObject(const QList<T>& self) {
    return self.isEmpty() ? T{} : self.first();
}

template <typename T>
bool containsObjectIdenticalTo(const QList<T>& self, const T& object) {
    return detail::containsIdentical(self, object);
}

// A copy without the element at `index`; the receiver itself when the index is past the end.
template <typename T>
QList<T> subarrayWithoutObjectAtIndex(const QList<T>& self, qsizetype index) {
    if (index < 0 || index >= self.size()) return self;
    QList<T> copy = self;
    copy.removeAt(index);
    return copy;
}

// A copy without every element equal to `object`; the receiver itself for a null object.
template <typename T>
QList<T> arrayByRemovingObject(const QList<T>& self, const T& object) {
    if (detail::isNil(object)) return self;
    QList<T> copy;
    for (const T& e : self)
        if (!(e == object)) copy.append(e);
    return copy;
}

// A copy without every occurrence of this very object; the receiver itself for a null object.
template <typename T>
QList<T> arrayByRemovingObjectIdenticalTO(const QList<T>& self, const T& object) {
    if (detail::isNil(object)) return self;
    const void* id = detail::identityOf(object);
    QList<T> copy;
    for (const T& e : self)
        if (detail::identityOf(e) != id) copy.append(e);
    return copy;
}

// Binary search of a list sorted by `comparator(a, b, context)` (negative, 0,
// positive): the index of an element comparing equal (the first such), else the index
// where the object would be inserted (the range's end when it sorts after all).
// NotFound for a range outside the list.
template <typename T, typename Comparator>
qsizetype indexOfObject(const QList<T>& self, const T& object, Range range, Comparator comparator,
                        void* context = nullptr) {
    if (range.location < 0 || range.length < 0 || range.location > self.size() ||
        range.length > self.size() - range.location)
        return NotFound;
    const auto first = self.cbegin() + range.location;
    const auto found = std::lower_bound(first, first + range.length, object, [&](const T& element, const T& target) {
        return comparator(element, target, context) < 0;
    });
    return found - self.cbegin();
}

template <typename T, typename Comparator>
qsizetype indexOfObject(const QList<T>& self, const T& object, Comparator comparator, void* context = nullptr) {
    return indexOfObject(self, object, Range{0, self.size()}, comparator, context);
}

// Calls `applier(element, context)` for each element in order (of the range, cut at
// the list's end); nothing for a null applier.
template <typename T, typename Applier>
void applyFunction(const QList<T>& self, Applier applier, void* context, Range range) {
    if constexpr (std::is_pointer_v<Applier>) {
        if (!applier) return;
    }
    const Range r = detail::clip(range, self.size());
    for (qsizetype i = r.location; i < r.location + r.length; ++i) applier(self.at(i), context);
}

template <typename T, typename Applier>
void applyFunction(const QList<T>& self, Applier applier, void* context) {
    applyFunction(self, applier, context, Range{0, self.size()});
}

// ---------------------------------------------------------------- mutable arrays

// Removes the elements from index n on (never adds); the resulting count.
template <typename T>
qsizetype setCount(QList<T>& self, qsizetype n) {
    if (n >= 0 && n < self.size()) self.resize(n);
    return self.size();
}

// Inserts the array's elements in order at `index`; at the end when the index is
// past it.
template <typename T>
void insertObjectsFromArray(QList<T>& self, const QList<T>& array, qsizetype index) {
    if (array.isEmpty()) return;
    const qsizetype at = index < 0 || index > self.size() ? self.size() : index;
    QList<T> copy = array;  // the array may be the receiver itself
    for (qsizetype i = 0; i < copy.size(); ++i) self.insert(at + i, copy.at(i));
}

// Keeps only the elements that `array` contains (an empty array removes all).
template <typename T>
void joinWithObjectsFromArray(QList<T>& self, const QList<T>& array) {
    for (qsizetype i = self.size() - 1; i >= 0; --i)
        if (!array.contains(self.at(i))) self.removeAt(i);
}

template <typename T>
void joinWithIdenticalObjectsFromArray(QList<T>& self, const QList<T>& array) {
    for (qsizetype i = self.size() - 1; i >= 0; --i)
        if (!detail::containsIdentical(array, self.at(i))) self.removeAt(i);
}

template <typename T>
void removeObjectsFromArray(QList<T>& self, const QList<T>& array) {
    if (array.isEmpty()) return;
    for (qsizetype i = self.size() - 1; i >= 0; --i)
        if (array.contains(self.at(i))) self.removeAt(i);
}

template <typename T>
void removeIdenticalObjectsFromArray(QList<T>& self, const QList<T>& array) {
    if (array.isEmpty()) return;
    for (qsizetype i = self.size() - 1; i >= 0; --i)
        if (detail::containsIdentical(array, self.at(i))) self.removeAt(i);
}

// Appends, in order, each element the receiver does not yet contain; what is appended
// counts for the later ones, so duplicates in the argument are appended once.
template <typename T>
void unionWithObjectsFromArray(QList<T>& self, const QList<T>& array) {
    const QList<T> copy = array;
    for (const T& e : copy)
        if (!self.contains(e)) self.append(e);
}

template <typename T>
void unionWithIdenticalObjectsFromArray(QList<T>& self, const QList<T>& array) {
    const QList<T> copy = array;
    for (const T& e : copy)
        if (!detail::containsIdentical(self, e)) self.append(e);
}

// The listed forms end at the first null object, as a null-terminated argument list does.
template <typename T>
void unionWithObjects(QList<T>& self, std::initializer_list<T> objects) {
    for (const T& e : objects) {
        if (detail::isNil(e)) break;
        if (!self.contains(e)) self.append(e);
    }
}

template <typename T>
void unionWithIdenticalObjects(QList<T>& self, std::initializer_list<T> objects) {
    for (const T& e : objects) {
        if (detail::isNil(e)) break;
        if (!detail::containsIdentical(self, e)) self.append(e);
    }
}

// Appends every object of a list ended by a null entry; nothing for a null list.
template <typename T>
void addObjects(QList<T>& self, const T* list) {
    if (!list) return;
    for (; !detail::isNil(*list); ++list) self.append(*list);
}

template <typename T>
void appendObjects(QList<T>& self, std::initializer_list<T> objects) {
    for (const T& e : objects) {
        if (detail::isNil(e)) break;
        self.append(e);
    }
}

// Sorts (stably) by `comparator(a, b, context)`; nothing for fewer than 2 elements or
// a range that does not lie inside the list.
template <typename T, typename Comparator>
void quickSortUsingFunction(QList<T>& self, Comparator comparator, Range range, void* context) {
    if (self.size() < 2 || range.location < 0 || range.length < 0 || range.location > self.size() ||
        range.length > self.size() - range.location)
        return;
    const auto first = self.begin() + range.location;
    std::stable_sort(first, first + range.length,
                     [&](const T& a, const T& b) { return comparator(a, b, context) < 0; });
}

template <typename T, typename Comparator>
void quickSortUsingFunction(QList<T>& self, Comparator comparator, void* context = nullptr) {
    quickSortUsingFunction(self, comparator, Range{0, self.size()}, context);
}

// Moves the element at `from` so that it ends up just before the element that was at
// `to`; false when either index is past the end (true without change when they are equal).
template <typename T>
bool moveObjectAtIndex(QList<T>& self, qsizetype from, qsizetype to) {
    if (from == to) return true;
    if (from < 0 || to < 0 || from >= self.size() || to >= self.size()) return false;
    T moving = self.takeAt(from);
    self.insert(to > from ? to - 1 : to, std::move(moving));
    return true;
}

// ---------------------------------------------------------------- dictionaries

// Each getter answers the default when nothing is stored under the key; otherwise the
// stored value read as that type (strings by the library's readings).
bool boolForKey(const QVariantMap& self, const QString& key, bool defaultValue = false);
int intForKey(const QVariantMap& self, const QString& key, int defaultValue = 0);
qint64 integerForKey(const QVariantMap& self, const QString& key, qint64 defaultValue = 0);
quint32 unsignedIntForKey(const QVariantMap& self, const QString& key, quint32 defaultValue = 0);
quint64 unsignedIntegerForKey(const QVariantMap& self, const QString& key, quint64 defaultValue = 0);
quint64 unsignedLongForKey(const QVariantMap& self, const QString& key, quint64 defaultValue = 0);
qint64 longLongForKey(const QVariantMap& self, const QString& key, qint64 defaultValue = 0);
quint64 unsignedLongLongForKey(const QVariantMap& self, const QString& key, quint64 defaultValue = 0);
float floatForKey(const QVariantMap& self, const QString& key, float defaultValue = 0.0f);
// The default is given as a float and widened.
double doubleForKey(const QVariantMap& self, const QString& key, float defaultValue = 0.0f);
// The stored value itself, whatever its kind.
QVariant stringForKey(const QVariantMap& self, const QString& key, const QVariant& defaultValue = {});
QVariant objectForKey(const QVariantMap& self, const QString& key, const QVariant& defaultValue);
// The key is the code's signed 32-bit decimal text (dictionary keys are strings here).
QVariant objectForCode(const QVariantMap& self, quint32 code, const QVariant& defaultValue = {});
// A string as it is; a dictionary of translations: the one under the first of the
// user's languages that it holds, else under "English"; anything else: the default.
QString localizedStringForKey(const QVariantMap& self, const QString& key, const QString& defaultValue = QString());
inline const QVariantMap& dictionaryRepresentation(const QVariantMap& self) { return self; }

// Setters; a null key stores nothing.
void setBool(QVariantMap& self, bool value, const QString& key);
void setInt(QVariantMap& self, int value, const QString& key);
void setInteger(QVariantMap& self, qint64 value, const QString& key);
void setUnsignedInt(QVariantMap& self, quint32 value, const QString& key);
void setUnsignedInteger(QVariantMap& self, quint64 value, const QString& key);
void setUnsignedLong(QVariantMap& self, quint64 value, const QString& key);
void setLongLong(QVariantMap& self, qint64 value, const QString& key);
void setUnsignedLongLong(QVariantMap& self, quint64 value, const QString& key);
void setFloat(QVariantMap& self, float value, const QString& key);
void setDouble(QVariantMap& self, double value, const QString& key);
// A null string stores nothing.
void setString(QVariantMap& self, const QString& value, const QString& key);

}  // namespace orvel

/*
 * Looks up properties, methods and class names through Qt's meta-object system, and logs some of
 * the questions that fail. The two safeRespondsToSelector overloads and the listener share one
 * search by method name. The listener is a single lazily created object whose pointer is guarded
 * by a mutex, both when it is handed out and when it is destroyed.
 */
#include "text/ObjectConveniences.h"

#include "platform/Format.h"
#include "platform/Log.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QMetaType>

#include <atomic>
#include <mutex>

namespace orvel {

namespace {

// Compares bare names without parameter lists: "deleteLater" matches, "deleteLater()" does not.
// Inherited methods are included, and any overload is enough.
bool hasMethodNamed(const QMetaObject& cls, const char* selector) {
    const QByteArrayView name(selector);
    for (int i = 0; i < cls.methodCount(); ++i)
        if (cls.method(i).name() == name) return true;
    return false;
}

}  // namespace

bool setSafeValue(QObject* self, const QVariant& value, const QString& key) {
    if (!self || key.isNull()) return false;
    const QByteArray name = key.toUtf8();
    const int index = self->metaObject()->indexOfProperty(name.constData());
    // A declared property reports through write() whether it took the value.
    if (index >= 0) return self->metaObject()->property(index).write(self, value);
    // setProperty would create a dynamic property for an unknown name, so the name must exist
    // already. It also returns false for every dynamic property, which is why its result is not
    // used. An invalid value removes the property, and later calls for that key then fail.
    if (!self->dynamicPropertyNames().contains(name)) return false;
    self->setProperty(name.constData(), value);
    return true;
}

QVariant getSafeValueForKey(const QObject* self, const QString& key) {
    if (!self || key.isNull()) return {};
    return self->property(key.toUtf8().constData());
}

bool safeRespondsToSelector(const QMetaObject& cls, const char* selector) {
    if (selector && hasMethodNamed(cls, selector)) return true;
    logFormat(u"Class %@ does not respond to selector %@.", QString::fromLatin1(cls.className()),
              QString::fromLatin1(selector ? selector : "(null)"));
    return false;
}

bool safeRespondsToSelector(const QObject* self, const char* selector) {
    // A null object answers false without a log line, as there is no class to name.
    if (!self) return false;
    return safeRespondsToSelector(*self->metaObject(), selector);
}

bool isKindOfClassFromString(const QObject* self, const QString& className) {
    if (className.isNull()) return false;
    const QByteArray name = className.toLatin1();
    if (self) {
        // Starts with the object's own class and goes up through its bases. A null object skips
        // this and only has the name checked.
        for (const QMetaObject* cls = self->metaObject(); cls; cls = cls->superClass())
            if (name == cls->className()) return true;
    }
    // Not among the object's classes: tell whether such a class exists at all, as far
    // as the meta-type system knows it.
    if (!QMetaType::fromName(name + '*').isValid() && !QMetaType::fromName(name).isValid())
        logFormat(u"Class %@ not found.", className);
    // Reached for known and unknown classes alike; only the log line tells them apart.
    return false;
}

bool classDescriptionIsEqualTo(const QObject* self, const QString& name) {
    if (!self || name.isNull()) return false;
    // Base classes do not count here: a QTimer is not equal to "QObject", though
    // isKindOfClassFromString accepts it.
    return name == QLatin1StringView(self->metaObject()->className());
}

namespace {
bool isNil(const QVariant& object) {
    // A variant holding a typed null pointer is not nil by this test and is logged.
    return !object.isValid() || object.typeId() == QMetaType::Nullptr;
}
}  // namespace

void logInvalidObj(const QVariant& object, const char* selector) {
    if (isNil(object)) return;
    logFormat(u"%@: Invalid argument '%@'.", QString::fromLatin1(selector ? selector : ""), object);
}

void logInvalidNamedObj(const QVariant& object, const char* argumentName, const char* selector) {
    if (isNil(object)) return;
    logFormat(u"%@: Invalid argument %s: '%@'.", QString::fromLatin1(selector ? selector : ""),
              argumentName ? argumentName : "", object);
}

namespace {
// Guards the pointer below, which is null until first use and again after the listener is deleted.
std::mutex listenerLock;
RespondsToListener* listener = nullptr;
}  // namespace

RespondsToListener* RespondsToListener::sharedInstance() {
    std::lock_guard guard(listenerLock);
    if (!listener) listener = new RespondsToListener;
    return listener;
}

// Clears the shared pointer, so the next sharedInstance() creates a new listener and does not
// return a dead one. The lock is not recursive, so the listener must not be deleted while it is
// held.
RespondsToListener::~RespondsToListener() {
    std::lock_guard guard(listenerLock);
    if (listener == this) listener = nullptr;
}

bool RespondsToListener::respondsToSelector(const char* selector) const {
    if (selector && hasMethodNamed(*metaObject(), selector)) return true;
    logFormat(u"%@", QString::fromLatin1(selector ? selector : "(null)"));
    return false;
}

}  // namespace orvel

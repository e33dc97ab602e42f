// Conveniences on every object: property access by name that answers rather than
// fails, questions about an object's class asked by name, log lines for invalid
// arguments, and a listener object that logs what it is asked for.
//
// "Key-value coding" here is Qt's property system; a "selector" is the name of a
// method known to the object's meta-object (a slot, a signal or an invokable).
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariant>

namespace orvel {

// Sets a property by name; false for a null object or key, or when the object has no
// such property (declared or set earlier) or refuses the value.
bool setSafeValue(QObject* self, const QVariant& value, const QString& key);
// The property's value; an invalid QVariant when there is no such property.
QVariant getSafeValueForKey(const QObject* self, const QString& key);

// Whether the object's class has a method of that name; when not, logs
// "Class %@ does not respond to selector %@.".
bool safeRespondsToSelector(const QObject* self, const char* selector);
bool safeRespondsToSelector(const QMetaObject& cls, const char* selector);

// False for a null name; false with the log line "Class %@ not found." when no class of that
// name is known; else whether the object's class is that class or derives from it.
bool isKindOfClassFromString(const QObject* self, const QString& className);
// Whether the object's class name is exactly `name` (false for a null name).
bool classDescriptionIsEqualTo(const QObject* self, const QString& name);

// "%@: Invalid argument '%@'." and "%@: Invalid argument %s: '%@'." with the selector's
// name, the argument's name and the object; nothing for a null object.
void logInvalidObj(const QVariant& object, const char* selector);
void logInvalidNamedObj(const QVariant& object, const char* argumentName, const char* selector);

// An object to hand around while developing: it answers as a plain object does and
// logs every method name it is asked about and does not have.
class RespondsToListener : public QObject {
public:
    static RespondsToListener* sharedInstance();
    ~RespondsToListener() override;
    bool respondsToSelector(const char* selector) const;

private:
    RespondsToListener() = default;
};

}  // namespace orvel

// Interface files: Qt Designer ".ui" files in the bundle's resources, loaded at run
// time. The file's objects are matched to their owner by object name (outlets), and
// menu items and controls carry dynamic properties: "tag" (an integer that code tells
// items apart by), "action" (the name of the operation they send, such as
// "terminate:") and "representedObject" (what an item stands for); a pop-up's
// "itemTags" (a string list) gives its items, in order, their tags as item data. A menu
// item's "standardKey" names one of QKeySequence's standard keys ("ZoomIn"): after its
// own shortcut (the one its menu shows) the item answers every key the platform binds to
// that key, then the keys its "otherShortcuts" (a string list) adds. Each item and
// control also has a target, the object that validates it and receives its action:
// the file's owner unless the owner lacks the action and the application offers it.
// Once everything is bound the owner gets awakeFromNib.
//
// A file may also create widgets of this project's own classes, by the class name
// registered for them. Such a widget that is itself an InterfaceOwner is bound like
// the file's owner (its outlets from the file's objects) and awakened before it.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QAction;
class QWidget;

namespace orvel {

// What menu items and controls send their actions to. Items hold their target weakly:
// once it is gone they have none.
class ActionTarget {
public:
    ActionTarget();
    virtual ~ActionTarget();
    ActionTarget(const ActionTarget&) = delete;
    ActionTarget& operator=(const ActionTarget&) = delete;

    // Whether the target offers the named action.
    virtual bool respondsToAction(const QString& selector) const = 0;
    // Sends the named action as a control would; false when the target has none by that name.
    virtual bool sendAction(const QString& selector, QObject* sender) = 0;
    // Whether the item may be chosen now; asked each time a menu updates itself. By
    // default the item keeps the state it has.
    virtual bool validateMenuItem(QAction* item);

    // The object that stands for this target in an item's properties; it goes with the target.
    QObject* handle() const { return _handle.get(); }

private:
    std::unique_ptr<QObject> _handle;
};

class InterfaceOwner : public ActionTarget {
public:
    // Sent after each interface file this object owns has been loaded and bound.
    virtual void awakeFromNib() {}

    bool respondsToAction(const QString& selector) const override { return _actions.contains(selector); }
    bool sendAction(const QString& selector, QObject* sender) override;

protected:
    // An object of the file whose name is `name` fills the field (when of the right class).
    template <class T>
    void outlet(const QString& name, QPointer<T>* field) {
        _outlets.insert(name, [field](QObject* object) {
            T* typed = qobject_cast<T*>(object);
            if (typed) *field = typed;
            return typed != nullptr;
        });
    }
    // Items and controls whose "action" is `selector` call the function with themselves.
    void action(const QString& selector, std::function<void(QObject* sender)> perform) {
        _actions.insert(selector, std::move(perform));
    }

private:
    friend QWidget* loadInterfaceFileAtPath(const QString&, InterfaceOwner*, QWidget*);
    QHash<QString, std::function<bool(QObject*)>> _outlets;
    QHash<QString, std::function<void(QObject*)>> _actions;
};

// Makes interface files able to create widgets of the class `className`: `create`
// makes one under the parent it is given. A later registration of the same name
// replaces the earlier one. Main thread only.
using InterfaceClassFactory = std::function<QWidget*(QWidget* parent)>;
void registerInterfaceClass(const QString& className, InterfaceClassFactory create);
bool isInterfaceClassRegistered(const QString& className);

// Loads the interface file `name` (".ui" added) from the main bundle's resources with
// `owner` as its owner: outlets set, actions connected, then owner->awakeFromNib().
// Answers the file's top-level widget (the caller's, or parent's when given), or null
// when the file is missing or cannot be read.
QWidget* loadInterfaceFile(const QString& name, InterfaceOwner* owner, QWidget* parent = nullptr);
QWidget* loadInterfaceFileAtPath(const QString& path, InterfaceOwner* owner, QWidget* parent = nullptr);

// Actions every interface file can reach, like the application object's: an item whose
// action its owner lacks is sent to these. Main thread only.
class ApplicationActions final : public ActionTarget {
public:
    static ApplicationActions& shared();
    // `enabled`, when given, answers whether an item that sends the action may be chosen
    // now (asked each time its menu updates itself); without it the item keeps its state.
    void add(const QString& selector, std::function<void(QObject* sender)> perform,
             std::function<bool()> enabled = nullptr);
    bool respondsToAction(const QString& selector) const override { return _actions.contains(selector); }
    bool sendAction(const QString& selector, QObject* sender) override;
    bool validateMenuItem(QAction* item) override;

private:
    QHash<QString, std::function<void(QObject*)>> _actions;
    QHash<QString, std::function<bool()>> _enabled;
};

// The integer tag of a menu item or control; 0 when it has none.
qint64 tag(const QObject* object);
void setTag(QObject* object, qint64 tag);
// The name of the action an item or control sends; empty when none.
QString actionName(const QObject* object);
void setActionName(QObject* object, const QString& selector);
// The target of an item or control; null when it has none or the target is gone.
ActionTarget* target(const QObject* object);
void setTarget(QObject* object, ActionTarget* target);
// Makes the item or control send its action to its target when chosen (a menu item
// triggered, a button clicked, a pop-up chosen, a field ended ...); the action and
// target in force at that moment count. Connects once however often it is called.
void connectToTarget(QObject* object);
// Sends the object's action to its target now, or to the application's actions when it
// has none; false without an action or when the receiver does not offer it.
bool sendActionToTarget(QObject* object);

// The object an item carries (a menu item its pinnet); null when none, gone or not an object.
QObject* representedObject(const QObject* item);
void setRepresentedObject(QObject* item, QObject* represented);
// What an item carries as a value: an object (held weakly, null once gone) or any
// other value such as a path; an invalid value when none.
QVariant representedValue(const QObject* item);
void setRepresentedValue(QObject* item, const QVariant& value);
// Whether two represented values are the same: the identical object, or equal values.
bool isSameRepresentedValue(const QVariant& a, const QVariant& b);

}  // namespace orvel

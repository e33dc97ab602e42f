// Interface files: Qt Designer ".ui" files in the bundle's resources, loaded at run
// time. The file's objects are matched to their owner by object name (outlets), and
// menu items and controls carry two dynamic properties: "tag" (an integer that code
// tells items apart by) and "action" (the name of the owner's operation they send,
// such as "terminate:"). Once everything is bound the owner gets awakeFromNib.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class QWidget;

namespace orvel {

class InterfaceOwner {
public:
    virtual ~InterfaceOwner() = default;

    // Sent after each interface file this object owns has been loaded and bound.
    virtual void awakeFromNib() {}

    // Whether the owner offers the named action.
    bool respondsToAction(const QString& selector) const { return _actions.contains(selector); }
    // Sends the named action as a control would; false when the owner has none by that name.
    bool sendAction(const QString& selector, QObject* sender);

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

// Loads the interface file `name` (".ui" added) from the main bundle's resources with
// `owner` as its owner: outlets set, actions connected, then owner->awakeFromNib().
// Answers the file's top-level widget (the caller's, or parent's when given), or null
// when the file is missing or cannot be read.
QWidget* loadInterfaceFile(const QString& name, InterfaceOwner* owner, QWidget* parent = nullptr);
QWidget* loadInterfaceFileAtPath(const QString& path, InterfaceOwner* owner, QWidget* parent = nullptr);

// The integer tag of a menu item or control; 0 when it has none.
qint64 tag(const QObject* object);
void setTag(QObject* object, qint64 tag);
// The name of the action an item or control sends; empty when none.
QString actionName(const QObject* object);
// The object an item carries (a menu item its pinnet); null when none or gone.
QObject* representedObject(const QObject* item);
void setRepresentedObject(QObject* item, QObject* represented);

}  // namespace orvel

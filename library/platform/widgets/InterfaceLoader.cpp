/*
 * Loads a Designer file with Qt's loader, then walks the root and its descendants to apply tags
 * and shortcuts, fill outlets by object name and set targets; the awakeFromNib calls come last.
 * Selector, target and represented value live as dynamic properties on the objects themselves. A
 * signal therefore reads them afresh and passes through sendActionToTarget to the receiver's table
 * of handlers. A class must be registered before a file naming it is loaded.
 */
#include "platform/widgets/InterfaceLoader.h"

#include "platform/Bundle.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QLineEdit>
#include <QMetaEnum>
#include <QSpinBox>
#include <QUiLoader>
#include <QWidget>

namespace orvel {

namespace {
constexpr const char* tagProperty = "tag";
constexpr const char* actionProperty = "action";
constexpr const char* representedProperty = "representedObject";
constexpr const char* targetProperty = "target";
constexpr const char* connectedProperty = "_orvelSendsToTarget";
constexpr const char* itemTagsProperty = "itemTags";
constexpr const char* standardKeyProperty = "standardKey";
constexpr const char* otherShortcutsProperty = "otherShortcuts";

// A pop-up standing in for a matrix of cells: its items carry the tags the file lists
// for them, in order, as their item data.
void applyItemTags(QObject* object) {
    auto* popup = qobject_cast<QComboBox*>(object);
    if (!popup) return;
    const QStringList tags = popup->property(itemTagsProperty).toStringList();
    // The shorter list ends the loop, and text that is no integer leaves its item's data alone:
    // tags "3", "x", "5" on a two-item pop-up set 3 on the first item and nothing on the second.
    for (int i = 0; i < popup->count() && i < tags.size(); ++i) {
        bool ok = false;
        const qint64 value = tags[i].trimmed().toLongLong(&ok);
        if (ok) popup->setItemData(i, value);
    }
}

// A menu item answers its own shortcut (the one its menu shows), then every key the
// platform binds to the standard key it names, then the other shortcuts it lists.
void applyKeyBindings(QObject* object) {
    auto* item = qobject_cast<QAction*>(object);
    if (!item) return;
    QList<QKeySequence> keys;
    const auto add = [&keys](const QKeySequence& key) {
        if (!key.isEmpty() && !keys.contains(key)) keys.append(key);
    };
    // Goes in first because setShortcuts makes the first key of the list the primary one.
    add(item->shortcut());
    const QString standard = item->property(standardKeyProperty).toString();
    if (!standard.isEmpty()) {
        bool known = false;
        const int value = QMetaEnum::fromType<QKeySequence::StandardKey>().keyToValue(qPrintable(standard), &known);
        if (known)
            for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::StandardKey(value))) add(key);
    }
    for (const QString& text : item->property(otherShortcutsProperty).toStringList())
        add(QKeySequence::fromString(text, QKeySequence::PortableText));
    // setShortcuts replaces the whole list, so it is skipped when the only key is the one the item
    // already has. An item without its own shortcut needs the call even for a single key.
    if (keys.size() > 1 || (!keys.isEmpty() && item->shortcut().isEmpty())) item->setShortcuts(keys);
}

QHash<QString, InterfaceClassFactory>& interfaceClasses() {
    // Built on the first call, so a registration made during static initialisation elsewhere still
    // finds a constructed table.
    static QHash<QString, InterfaceClassFactory> classes;  // main thread only
    return classes;
}

// Empties the application's plugin folders for as long as it lives (see Loader).
struct WithoutPluginFolders {
    // The member initialiser runs before the constructor body, so the paths are saved before they
    // are cleared.
    const QStringList folders = QCoreApplication::libraryPaths();
    WithoutPluginFolders() { QCoreApplication::setLibraryPaths({}); }
};

// Qt's loader, which also knows the classes registered here. Qt's loader loads every
// Designer plugin of the plugin folders as it is made (Qt Quick's among them, tens of
// milliseconds at start-up): the interface files use no plugin widget, so it is made
// while the folders are empty, and they are given back at once. Plugin factories made
// meanwhile still find their plugins: giving the folders back makes them look again.
class Loader final : private WithoutPluginFolders, public QUiLoader {
public:
    // Bases are constructed in the order listed: the first empties the paths, QUiLoader is made,
    // then this body restores them. Swapping the bases would let QUiLoader see the full folders.
    Loader() { QCoreApplication::setLibraryPaths(folders); }

    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        const auto it = interfaceClasses().constFind(className);
        if (it == interfaceClasses().constEnd()) return QUiLoader::createWidget(className, parent, name);
        QWidget* widget = (*it)(parent);
        // The factory receives only the parent, so the name is set here; without it no outlet
        // could match the widget.
        if (widget) widget->setObjectName(name);
        return widget;
    }
};

// The stand-in for a target in properties: items hold it through a QPointer.
class TargetHandle final : public QObject {
public:
    explicit TargetHandle(ActionTarget* target) : target(target) {}
    ActionTarget* const target;
};
}  // namespace

// QPointer can follow only a QObject, which ActionTarget is not. The target owns this handle, so
// destroying the target clears the QPointer in every item that refers to it.
ActionTarget::ActionTarget() : _handle(std::make_unique<TargetHandle>(this)) {}

ActionTarget::~ActionTarget() = default;

// A null item answers false.
bool ActionTarget::validateMenuItem(QAction* item) { return item && item->isEnabled(); }

ApplicationActions& ApplicationActions::shared() {
    static ApplicationActions* actions = new ApplicationActions;  // lives as long as the process
    return *actions;
}

// Adding a selector again replaces its handler. Its old check must go too when no new one is
// given, or it would keep governing the new handler.
void ApplicationActions::add(const QString& selector, std::function<void(QObject*)> perform,
                             std::function<bool()> enabled) {
    _actions.insert(selector, std::move(perform));
    if (enabled)
        _enabled.insert(selector, std::move(enabled));
    else
        _enabled.remove(selector);
}

bool ApplicationActions::validateMenuItem(QAction* item) {
    const auto it = item ? _enabled.constFind(actionName(item)) : _enabled.constEnd();
    return it != _enabled.constEnd() ? (*it)() : ActionTarget::validateMenuItem(item);
}

bool ApplicationActions::sendAction(const QString& selector, QObject* sender) {
    const auto it = _actions.constFind(selector);
    if (it == _actions.constEnd()) return false;
    (*it)(sender);
    return true;
}

void connectToTarget(QObject* object) {
    // The mark prevents a second connection, which would send the action twice for one click.
    if (!object || object->property(connectedProperty).toBool()) return;
    object->setProperty(connectedProperty, true);
    auto send = [object] { sendActionToTarget(object); };
    if (auto* a = qobject_cast<QAction*>(object)) {
        QObject::connect(a, &QAction::triggered, a, send);
    } else if (auto* b = qobject_cast<QAbstractButton*>(object)) {
        QObject::connect(b, &QAbstractButton::clicked, b, send);
    } else if (auto* c = qobject_cast<QComboBox*>(object)) {
        QObject::connect(c, &QComboBox::activated, c, send);
    } else if (auto* s = qobject_cast<QAbstractSlider*>(object)) {
        // Unlike activated above, which follows a user's choice, valueChanged also fires when code
        // changes the value, so setValue on a connected slider or spin box can send the action.
        QObject::connect(s, &QAbstractSlider::valueChanged, s, send);
    } else if (auto* sb = qobject_cast<QSpinBox*>(object)) {
        QObject::connect(sb, &QSpinBox::valueChanged, sb, send);
    } else if (auto* db = qobject_cast<QDoubleSpinBox*>(object)) {
        QObject::connect(db, &QDoubleSpinBox::valueChanged, db, send);
    } else if (auto* e = qobject_cast<QLineEdit*>(object)) {
        // Sent on Return and also when the field loses focus.
        QObject::connect(e, &QLineEdit::editingFinished, e, send);
    }
}

bool sendActionToTarget(QObject* object) {
    const QString selector = actionName(object);
    if (selector.isEmpty()) return false;
    ActionTarget* receiver = target(object);
    // Without a target the action goes where the application answers it.
    if (!receiver) receiver = &ApplicationActions::shared();
    // The application's actions stand in only for an absent target. A live target that lacks the
    // selector answers false, and nothing else is tried.
    return receiver->sendAction(selector, object);
}

bool InterfaceOwner::sendAction(const QString& selector, QObject* sender) {
    const auto it = _actions.constFind(selector);
    if (it == _actions.constEnd()) return false;
    (*it)(sender);
    return true;
}

// An empty factory unregisters the class, after which Qt's loader handles the name again; an empty
// name is ignored.
void registerInterfaceClass(const QString& className, InterfaceClassFactory create) {
    if (className.isEmpty()) return;
    if (create)
        interfaceClasses().insert(className, std::move(create));
    else
        interfaceClasses().remove(className);
}

bool isInterfaceClassRegistered(const QString& className) { return interfaceClasses().contains(className); }

QWidget* loadInterfaceFileAtPath(const QString& path, InterfaceOwner* owner, QWidget* parent) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return nullptr;
    Loader loader;
    // Relative paths inside the file, such as icons, are resolved against the file's own folder.
    loader.setWorkingDirectory(QFileInfo(path).absoluteDir());
    QWidget* root = loader.load(&file, parent);
    if (!root) return nullptr;

    // findChildren answers descendants only, so the root is put in by hand.
    QList<QObject*> objects{root};
    objects += root->findChildren<QObject*>();
    // The file's own owners: widgets of registered classes that bind outlets.
    QList<InterfaceOwner*> fileOwners;
    for (QObject* object : objects) {
        // InterfaceOwner is no QObject, so qobject_cast cannot find it. Leaving out the owner
        // passed in keeps it from being bound and awakened twice.
        if (auto* o = dynamic_cast<InterfaceOwner*>(object); o && o != owner) fileOwners.append(o);
    }
    QList<InterfaceOwner*> binders = fileOwners;
    if (owner) binders.append(owner);
    for (QObject* object : objects) {
        applyItemTags(object);
        applyKeyBindings(object);
        const QString name = object->objectName();
        if (!name.isEmpty()) {
            for (InterfaceOwner* binder : std::as_const(binders)) {
                // Each binder is asked, so one object may fill outlets of the same name in several
                // owners. An object of the wrong class leaves the field as it was.
                const auto it = binder->_outlets.constFind(name);
                if (it != binder->_outlets.constEnd()) (*it)(object);
            }
        }
        // Without an owner, tags, shortcuts and the outlets of owners inside the file are still
        // applied, but no target or connection is made.
        if (!owner) continue;
        const QString selector = actionName(object);
        const bool item = qobject_cast<QAction*>(object) != nullptr;
        // An action item without a selector still needs a target, which is what validates it;
        // other objects without one are passed over.
        if (selector.isEmpty() && !item) continue;
        // The application's own actions answer what the owner does not offer.
        ApplicationActions& application = ApplicationActions::shared();
        // For "terminate:", an owner lacking it yields to the application when that offers it. If
        // neither does, the owner stays the target and sending answers false.
        const bool toApplication =
            !selector.isEmpty() && !owner->respondsToAction(selector) && application.respondsToAction(selector);
        setTarget(object, toApplication ? static_cast<ActionTarget*>(&application) : owner);
        if (!selector.isEmpty()) connectToTarget(object);
    }
    // Waking waits until the loop is done, so an owner sees all its outlets whatever the order of
    // objects in the file.
    for (InterfaceOwner* o : std::as_const(fileOwners)) o->awakeFromNib();
    if (owner) owner->awakeFromNib();
    return root;
}

QWidget* loadInterfaceFile(const QString& name, InterfaceOwner* owner, QWidget* parent) {
    return loadInterfaceFileAtPath(Bundle::mainBundle().pathForResource(name, QStringLiteral("ui")), owner, parent);
}

// A missing property and text that is no number both read as 0, so a stored tag of 0 cannot be
// told from none.
qint64 tag(const QObject* object) { return object ? object->property(tagProperty).toLongLong() : 0; }

void setTag(QObject* object, qint64 value) {
    if (object) object->setProperty(tagProperty, value);
}

QString actionName(const QObject* object) { return object ? object->property(actionProperty).toString() : QString(); }

void setActionName(QObject* object, const QString& selector) {
    // Setting an invalid QVariant removes a dynamic property, so an empty selector leaves no
    // trace.
    if (object) object->setProperty(actionProperty, selector.isEmpty() ? QVariant() : QVariant(selector));
}

ActionTarget* target(const QObject* object) {
    if (!object) return nullptr;
    // The static_cast holds only while setTarget is the sole writer of a QPointer under this
    // property; a pointer to another kind of object would be misread.
    const auto* handle =
        static_cast<const TargetHandle*>(object->property(targetProperty).value<QPointer<QObject>>().data());
    return handle ? handle->target : nullptr;
}

void setTarget(QObject* object, ActionTarget* receiver) {
    if (!object) return;
    object->setProperty(targetProperty,
                        receiver ? QVariant::fromValue(QPointer<QObject>(receiver->handle())) : QVariant());
}

QObject* representedObject(const QObject* item) {
    if (!item) return nullptr;
    return item->property(representedProperty).value<QPointer<QObject>>().data();
}

void setRepresentedObject(QObject* item, QObject* represented) {
    if (!item) return;
    item->setProperty(representedProperty,
                      represented ? QVariant::fromValue(QPointer<QObject>(represented)) : QVariant());
}

QVariant representedValue(const QObject* item) {
    if (!item) return QVariant();
    const QVariant value = item->property(representedProperty);
    // The QPointer wrapper is taken off here, so callers get a plain QObject pointer, or an
    // invalid value once the object is gone.
    if (value.metaType() == QMetaType::fromType<QPointer<QObject>>()) {
        QObject* object = value.value<QPointer<QObject>>().data();
        return object ? QVariant::fromValue(object) : QVariant();
    }
    return value;
}

namespace {
// True for pointers to QObject and its subclasses, but not for a QPointer, which has a different
// type flag.
bool holdsObject(const QVariant& value) { return value.metaType().flags().testFlag(QMetaType::PointerToQObject); }
}  // namespace

void setRepresentedValue(QObject* item, const QVariant& value) {
    if (!item) return;
    // A raw pointer kept in the property would dangle after the object's deletion, so objects take
    // the weak route. A null pointer clears the property.
    if (holdsObject(value)) {
        setRepresentedObject(item, value.value<QObject*>());
        return;
    }
    item->setProperty(representedProperty, value);
}

bool isSameRepresentedValue(const QVariant& a, const QVariant& b) {
    // Two absent values do not count as the same, so items carrying nothing never match each
    // other.
    if (!a.isValid() || !b.isValid()) return false;
    // Objects compare by address whatever their static type: a QWidget pointer and a QObject
    // pointer to one widget match. An object never equals a plain value.
    if (holdsObject(a) || holdsObject(b))
        return holdsObject(a) && holdsObject(b) && a.value<QObject*>() == b.value<QObject*>();
    return a == b;
}

}  // namespace orvel

#include "platform/widgets/InterfaceLoader.h"

#include "platform/Bundle.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>
#include <QUiLoader>
#include <QWidget>

namespace orvel {

namespace {
constexpr const char* tagProperty = "tag";
constexpr const char* actionProperty = "action";
constexpr const char* representedProperty = "representedObject";

// Connects the object's natural "sent" signal to the owner's action.
void connectAction(QObject* object, InterfaceOwner* owner, const QString& selector) {
    if (!owner->respondsToAction(selector)) return;
    auto send = [owner, selector, object] { owner->sendAction(selector, object); };
    if (auto* a = qobject_cast<QAction*>(object)) {
        QObject::connect(a, &QAction::triggered, a, send);
    } else if (auto* b = qobject_cast<QAbstractButton*>(object)) {
        QObject::connect(b, &QAbstractButton::clicked, b, send);
    } else if (auto* c = qobject_cast<QComboBox*>(object)) {
        QObject::connect(c, &QComboBox::activated, c, send);
    } else if (auto* s = qobject_cast<QAbstractSlider*>(object)) {
        QObject::connect(s, &QAbstractSlider::valueChanged, s, send);
    } else if (auto* sb = qobject_cast<QSpinBox*>(object)) {
        QObject::connect(sb, &QSpinBox::valueChanged, sb, send);
    } else if (auto* db = qobject_cast<QDoubleSpinBox*>(object)) {
        QObject::connect(db, &QDoubleSpinBox::valueChanged, db, send);
    } else if (auto* e = qobject_cast<QLineEdit*>(object)) {
        QObject::connect(e, &QLineEdit::editingFinished, e, send);
    }
}
}  // namespace

bool InterfaceOwner::sendAction(const QString& selector, QObject* sender) {
    const auto it = _actions.constFind(selector);
    if (it == _actions.constEnd()) return false;
    (*it)(sender);
    return true;
}

QWidget* loadInterfaceFileAtPath(const QString& path, InterfaceOwner* owner, QWidget* parent) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return nullptr;
    QUiLoader loader;
    loader.setWorkingDirectory(QFileInfo(path).absoluteDir());
    QWidget* root = loader.load(&file, parent);
    if (!root) return nullptr;
    if (!owner) return root;

    QList<QObject*> objects{root};
    objects += root->findChildren<QObject*>();
    for (QObject* object : objects) {
        const QString name = object->objectName();
        if (!name.isEmpty()) {
            const auto it = owner->_outlets.constFind(name);
            if (it != owner->_outlets.constEnd()) (*it)(object);
        }
        const QString selector = actionName(object);
        if (!selector.isEmpty()) connectAction(object, owner, selector);
    }
    owner->awakeFromNib();
    return root;
}

QWidget* loadInterfaceFile(const QString& name, InterfaceOwner* owner, QWidget* parent) {
    return loadInterfaceFileAtPath(Bundle::mainBundle().pathForResource(name, QStringLiteral("ui")), owner, parent);
}

qint64 tag(const QObject* object) { return object ? object->property(tagProperty).toLongLong() : 0; }

void setTag(QObject* object, qint64 value) {
    if (object) object->setProperty(tagProperty, value);
}

QString actionName(const QObject* object) { return object ? object->property(actionProperty).toString() : QString(); }

QObject* representedObject(const QObject* item) {
    if (!item) return nullptr;
    return item->property(representedProperty).value<QPointer<QObject>>().data();
}

void setRepresentedObject(QObject* item, QObject* represented) {
    if (!item) return;
    item->setProperty(representedProperty, represented ? QVariant::fromValue(QPointer<QObject>(represented)) : QVariant());
}

}  // namespace orvel

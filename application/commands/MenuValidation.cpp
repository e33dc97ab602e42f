// Menu validation: before a menu shows, and before a key equivalent fires, every item
// is asked whether it is enabled; the answer also sets check marks, some titles
// and key-equivalent modifiers. Items are told apart by action first, then by tag: the
// tags are a contract with the interface file.
#include "commands/MenuValidation.h"

#include "pinnet/ImageView.h"
#include "pinnet/MainWindow.h"
#include "pinnet/MenuTags.h"
#include "pinnet/PinnetLevels.h"
#include "pinnet/PinnetWindow.h"
#include "settings/Preferences.h"

#include "images/ImageCaches.h"
#include "interface/EventState.h"
#include "interface/MenuItems.h"
#include "interface/Menus.h"
#include "interface/Pasteboard.h"
#include "interface/PasteboardImages.h"
#include "platform/Localization.h"
#include "platform/widgets/InterfaceLoader.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>

#include <algorithm>

namespace glimmerdeck {

namespace {

// An interval item's seconds; never below 0.01.
double intervalOfTag(qint64 tag) { return std::max(0.01, double(tag - MenuTag::IntervalBase)); }

void setControlKeyMask(QAction* item) {
    quint64 mask = 0;
    const QString key = orvel::keyEquivalent(item, &mask);
    if (!key.isEmpty() && mask != orvel::ControlKeyMask) orvel::setKeyEquivalent(item, key, orvel::ControlKeyMask);
}

// Titles the code gives an item come from the default table.
void setTitle(QAction* item, const char* key) {
    item->setText(orvel::localizedString(QString::fromLatin1(key)));
}

void collectItems(const QWidget* menu, QList<QAction*>& items, int depth) {
    if (!menu || depth > 8) return;
    for (QAction* item : menu->actions()) {
        if (item->isSeparator()) continue;
        items.append(item);
        if (item->menu()) collectItems(item->menu(), items, depth + 1);
    }
}

}  // namespace

void MenuValidation::validateMenusBeforeShowing() {
    const MenuBarOutlets& outlets = _menuBar.outlets();
    QList<QMenu*> menus;
    if (outlets.mainMenu) menus = outlets.mainMenu->findChildren<QMenu*>();
    for (QMenu* menu : {outlets.dockMenu.data(), outlets.extraMenu.data(), outlets.contextMenu.data()}) {
        if (menu && !menus.contains(menu)) {
            menus.append(menu);
            menus += menu->findChildren<QMenu*>();
        }
    }
    for (QMenu* menu : menus) QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { orvel::updateMenu(menu); });
    // Items with a key equivalent answer wherever the focus is, also on a pinnet.
    QList<QAction*> items;
    collectItems(outlets.mainMenu, items, 0);
    for (QAction* item : items) {
        if (!item->shortcut().isEmpty()) item->setShortcutContext(Qt::ApplicationShortcut);
    }
}

void MenuValidation::validateKeyEquivalents() {
    // Qt fires the shortcut of an enabled item without asking: ask first. A key that
    // arrives while a command holds the registry (a nested event loop) leaves the items.
    if (!_registry.tryLock()) return;
    _registry.unlock();
    QList<QAction*> items;
    collectItems(_menuBar.outlets().mainMenu, items, 0);
    for (QAction* item : items) {
        if (item->shortcut().isEmpty() || item->menu()) continue;
        if (_hooks.isApplicationTarget && _hooks.isApplicationTarget(orvel::target(item)))
            item->setEnabled(validateMenuItem(item));
    }
}

void MenuValidation::carryKeyEquivalents(QObject* receiver) {
    // Qt matches an item's key only while a widget that holds the item shows: the menu
    // bar's window is hidden in menu-extra mode or by Hide Menu Bar, and an item of a
    // menu alone never counts. The window the keys come to holds the items as well (a
    // widget's own actions show nowhere), so they answer wherever the application has
    // the keys; a window closed lets them go.
    QWidget* window = nullptr;
    if (auto* widget = qobject_cast<QWidget*>(receiver)) {
        window = widget->window();
    } else if (auto* handle = qobject_cast<QWindow*>(receiver)) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->windowHandle() == handle) window = w;
        }
    }
    // Under a menu the keys come to the menu: the window beneath holds them, else (the
    // hot key's menu, brought up while another program had the keys) the main window,
    // else any window of ours that shows.
    const auto usable = [](const QWidget* w) { return w && w->isVisible() && !isPopupWindow(w); };
    if (window && isPopupWindow(window)) {
        window = QApplication::activeWindow();
        if (!usable(window)) window = mainWindow();
        const QWidgetList all = QApplication::topLevelWidgets();
        for (qsizetype i = 0; !usable(window) && i < all.size(); ++i) window = all[i];
    }
    if (!usable(window)) return;
    QList<QAction*> items;
    collectItems(_menuBar.outlets().mainMenu, items, 0);
    const QList<QAction*> held = window->actions();
    for (QAction* item : items) {
        if (!item->shortcut().isEmpty() && !item->menu() && !held.contains(item)) window->addAction(item);
    }
}

bool MenuValidation::validateMenuItem(QAction* item) {
    if (!item) return false;
    // An item that opens a submenu sends nothing; an emptied submenu is pruned by itself.
    if (item->menu()) return true;
    const QString action = orvel::actionName(item);
    // An item without an action, or with one the application does not answer, would do
    // nothing when chosen, so it stays disabled.
    if (action.isEmpty() || !(_hooks.respondsToAction && _hooks.respondsToAction(action))) return false;
    bool result = false;
    if (validateItemByAction(item, action, result)) return result;
    return validateItemByTag(item, orvel::tag(item));
}

bool MenuValidation::validateItemByAction(QAction* item, const QString& action, bool& result) {
    const auto is = [&action](const char* name) { return action == QLatin1String(name); };
    if (is("activate:")) {
        setControlKeyMask(item);
        result = true;
    } else if (is("newState:")) {
        std::lock_guard guard(_registry.mutex());
        result = !_registry.windows().isEmpty();
    } else if (is("opacityUp:") || is("opacityDown:")) {
        std::lock_guard guard(_registry.mutex());
        result = _registry.windowForItem(item) != nullptr;
    } else if (is("TV:") || is("copyFilters:") || is("pasteFilters:")) {
        // The filter commands answer their own rows.
        std::lock_guard guard(_registry.mutex());
        result = _filters.validateFilterAction(item).value_or(false);
    } else if (is("saveState:") || is("removeState:")) {
        result = _states.hasState();
    } else if (is("minimize:") || is("close:")) {
        QWidget* window = _registry.mainWindowForSender(item);
        if (auto* pinnet = qobject_cast<PinnetWindow*>(window)) {
            std::lock_guard guard(_registry.mutex());
            result = _registry.windows().contains(pinnet);
        } else {
            result = window && window->windowFlags().testFlag(is("close:") ? Qt::WindowCloseButtonHint
                                                                         : Qt::WindowMinimizeButtonHint);
        }
    } else if (is("orderFrontProcessesPanel:")) {
        setTitle(item, _processes.isVisible() ? "Hide Processes..." : "Show Processes...");
        result = true;
    } else if (is("orderFrontInspectorPanel:")) {
        const QDialog* inspector = _inspector.outlets().inspectorDlg;
        if (orvel::tag(item) == MenuTag::ToggleInspector)
            setTitle(item, inspector && inspector->isVisible() ? "Hide Inspector..." : "Show Inspector...");
        result = true;
    } else if (is("toggleInterface:")) {
        setControlKeyMask(item);
        // The contextual menu's item is the way back to a hidden menu bar: it says which way it goes.
        setTitle(item, _menuBar.isVisible() ? "Hide Menu Bar" : "Show Menu Bar");
        result = !isMenuExtra();
    } else if (is("revertState:")) {
        orvel::setState(item, _states.hasState() && orvel::isSameRepresentedValue(orvel::representedValue(item),
                                                                                  _states.currentStateName())
                                  ? orvel::OnState
                                  : orvel::OffState);
        result = true;
    } else {
        return false;
    }
    return true;
}

bool MenuValidation::validateItemByTag(QAction* item, qint64 tag) {
    if (tag <= 0) return true;
    if (tag >= MenuTag::IntervalBase) return validateIntervalItem(item, tag);
    const QString action = orvel::actionName(item);
    // These read no pinnet.
    if (tag == MenuTag::OpenPasteboard) return orvel::canInitWithPasteboard(orvel::Pasteboard::generalPasteboard());
    if (tag == MenuTag::SwitchClicks || tag == MenuTag::SwitchDragging) {
        const Preferences& preferences = Preferences::sharedPreferences();
        orvel::setState(item, !(tag == MenuTag::SwitchClicks ? preferences.windowClicks() : preferences.windowDragging())
                                  ? orvel::OnState
                                  : orvel::OffState);
        return true;
    }
    if (tag == MenuTag::CloseAll) {
        std::lock_guard guard(_registry.mutex());
        return !_registry.windows().isEmpty() || _loaders.threadCounters().nThreadsInit() != 0;
    }

    std::lock_guard guard(_registry.mutex());
    PinnetWindow* window = _registry.windowForItem(item);
    ImageView* view = viewOf(window);
    switch (tag) {
        case MenuTag::NeedsPinnet:
            if (action == QLatin1String("tileHoriz:")) {
                orvel::setState(item, view && view->isTiledHoriz() ? orvel::OnState : orvel::OffState);
                return view != nullptr;
            }
            if (action == QLatin1String("tileVert:")) {
                orvel::setState(item, orvel::OffState);
                return false;
            }
            return window != nullptr;
        case MenuTag::MinimizeAll:
        case MenuTag::AnyPinnet:
        case MenuTag::AllToBackLevel:
        case MenuTag::AllToNormalLevel:
        case MenuTag::AllToTopLevel: return !_registry.windows().isEmpty();
        case MenuTag::PreviousFrame: return view && view->refresher().canStepBackward();
        case MenuTag::NextFrame: return view && view->refresher().canStepForward();
        case MenuTag::RecordingBase + RecordingOff:
        case MenuTag::RecordingBase + RecordingRaw:
        case MenuTag::RecordingBase + RecordingPicture: {
            const RecordingCommands::RecordItemState state = _recording.recordItemState(window, tag);
            orvel::setState(item, state.checked ? orvel::OnState : orvel::OffState);
            return state.enabled;
        }
        case MenuTag::Replay: return _recording.canReplayWindow(window);
        case MenuTag::AddFavorite: return view && !view->originalURL().isNull() && !window->favorite();
        case MenuTag::OfFavorite: return window && window->favorite();
        case MenuTag::FavoriteItem: {
            // Loaders write "Open" under the registry lock, held here.
            const Favorite favorite = StatesLibrary::favoriteOfItem(item);
            return favorite && !favorite->value(StateKey::Open).toBool();
        }
        case MenuTag::Reload: return view && view->isCam();
        case MenuTag::ReloadAll:
            return std::any_of(_registry.windows().cbegin(), _registry.windows().cend(), [](const PinnetWindow* w) {
                const ImageView* v = viewOf(w);
                return v && v->isCam();
            });
        case MenuTag::RunModeBase + RunModeStopped:
        case MenuTag::RunModeBase + RunModeWaiting:
        case MenuTag::RunModeBase + RunModeRunning: {
            const quint64 mode = quint64(tag - MenuTag::RunModeBase);
            if (!view || !(view->isCam() || view->isSlideshow()) || (view->isSlideshow() && mode == RunModeWaiting)) {
                orvel::setState(item, orvel::OffState);
                return false;
            }
            orvel::setState(item, view->runMode() == mode ? orvel::OnState : orvel::OffState);
            return true;
        }
        case MenuTag::StopAll:
        case MenuTag::WaitForAll:
        case MenuTag::StartAll: {
            const quint64 mode = quint64(tag - MenuTag::StopAll);
            return std::any_of(_registry.windows().cbegin(), _registry.windows().cend(), [mode](const PinnetWindow* w) {
                const ImageView* v = viewOf(w);
                if (!v || v->runMode() == mode) return false;
                return v->isCam() || (v->isSlideshow() && mode != RunModeWaiting);
            });
        }
        case MenuTag::FrontLevel:
        case MenuTag::NormalLevel:
        case MenuTag::BackLevel: {
            if (!window) {
                orvel::setState(item, orvel::OffState);
                return false;
            }
            const qint64 level = window->level();
            bool on = false;
            if (tag == MenuTag::FrontLevel) on = level >= OverlayWindowLevel;
            if (tag == MenuTag::NormalLevel) on = level >= NormalWindowLevel && level < OverlayWindowLevel;
            if (tag == MenuTag::BackLevel) on = level >= DesktopWindowLevel + 1 && level < NormalWindowLevel;
            orvel::setState(item, on ? orvel::OnState : orvel::OffState);
            return true;
        }
        default:
            // The filter kinds: the filter commands answer them.
            return _filters.validateFilterTag(item).value_or(false);
    }
}

bool MenuValidation::validateIntervalItem(QAction* item, qint64 tag) {
    std::lock_guard guard(_registry.mutex());
    ImageView* view = viewOf(_registry.windowForItem(item));
    if (!view || !(view->isCam() || view->isSlideshow())) {
        orvel::setState(item, orvel::OffState);
        return false;
    }
    const double t = intervalOfTag(tag);
    const double set = view->refresher().interval(false);
    if (t == set) {
        orvel::setState(item, orvel::OnState);
        return true;
    }
    const double waiting = view->refresher().interval(true);
    if (view->isSlideshow() || waiting == set) {
        orvel::setState(item, orvel::OffState);
        return true;
    }
    // A waiting webcam whose interval has grown: the two items around it show mixed.
    bool mixed = false;
    const QWidget* menu = orvel::menuOfItem(item);
    const QList<QAction*> siblings = menu ? menu->actions() : QList<QAction*>();
    const qsizetype at = siblings.indexOf(item);
    if (t >= waiting)
        mixed = at <= 0 || intervalOfTag(orvel::tag(siblings[at - 1])) < waiting;
    else
        mixed = at < 0 || at + 1 >= siblings.size() || intervalOfTag(orvel::tag(siblings[at + 1])) > waiting;
    orvel::setState(item, mixed ? orvel::MixedState : orvel::OffState);
    return true;
}

}  // namespace glimmerdeck

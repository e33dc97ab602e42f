// What the command and menu tests share: pinnets of each kind (a still picture, a
// webcam, a slide show) that hold a running thread as real ones do, items carrying
// an action and a tag, and a place to put the preferences back.
#pragma once

#include "DesktopSupport.h"

#include "pinnet/ImageView.h"
#include "pinnet/PinnetLevels.h"
#include "pinnet/PinnetWindow.h"
#include "settings/Preferences.h"

#include "files-urls/URLConstruction.h"
#include "platform/widgets/InterfaceLoader.h"

#include <QAction>

#include <memory>
#include <vector>

namespace glimmerdeck {
// Reaches the view's back-off and slide-show list, which only its threads set; counted
// as their changes are.
struct ImageViewTestAccess {
    static void setWaitFactor(ImageView& view, qint64 factor) {
        view.refresher()._waitFactor = factor;
        view.noteShownChange();
    }
    static void setFiles(ImageView& view, const QStringList& files) {
        view._slides.files = files;
        view.noteShownChange();
    }
    static void setFileIndex(ImageView& view, qint64 index) {
        view._slides.fileIndex = index;
        view.noteShownChange();
    }
};
}  // namespace glimmerdeck

namespace desktop {

enum class Kind { Still, Webcam, Slideshow };

// Pinnets opened as the tick opens them, each with a thread that keeps it refreshing
// until the end of the test.
class Pinnets {
public:
    explicit Pinnets(glimmerdeck::PinnetDelegate& delegate) : _delegate(delegate) {}
    ~Pinnets() {
        for (auto& thread : _threads) thread->end();
        closeAllPinnets(_delegate);
    }

    glimmerdeck::PinnetWindow* open(Kind kind, QPoint at = QPoint(200, 200), double interval = 30,
                                    const QString& url = QStringLiteral("http://127.0.0.1:9/cam.jpg")) {
        auto view = makeView(QSize(100, 80), qRgb(40, 90, 200),
                             kind == Kind::Webcam ? orvel::URLWithStringOrPath(url) : orvel::Url());
        if (kind != Kind::Still) view->refresher().setInterval(interval);
        if (kind == Kind::Slideshow)
            glimmerdeck::ImageViewTestAccess::setFiles(*view, {QStringLiteral("/a.png"), QStringLiteral("/b.png")});
        _threads.push_back(std::make_unique<ViewThread>(view));
        auto* window = new glimmerdeck::PinnetWindow(std::move(view));
        window->setGeometry(QRect(at, QSize(100, 80)));
        _delegate.registry().lock();
        _delegate.registry().sendWindowToFront(window, glimmerdeck::NormalWindowLevel);
        _delegate.registry().activateWindow(window);
        _delegate.registry().unlock();
        return QTest::qWaitForWindowExposed(window) ? window : nullptr;
    }

private:
    glimmerdeck::PinnetDelegate& _delegate;
    std::vector<std::unique_ptr<ViewThread>> _threads;
};

// A menu item as the interface file makes them: an action, a tag, the delegate as target.
inline std::unique_ptr<QAction> item(glimmerdeck::PinnetDelegate& delegate, const QString& action, qint64 tag = 0) {
    auto a = std::make_unique<QAction>(action);
    orvel::setActionName(a.get(), action);
    orvel::setTag(a.get(), tag);
    orvel::setTarget(a.get(), &delegate);
    orvel::connectToTarget(a.get());
    return a;
}

// Puts back the preferences a test changes.
struct PreferencesGuard {
    glimmerdeck::Preferences& p = glimmerdeck::Preferences::sharedPreferences();
    const bool clicks = p.windowClicks(), dragging = p.windowDragging();
    ~PreferencesGuard() {
        p.setWindowClicks(clicks);
        p.setWindowDragging(dragging);
    }
};

}  // namespace desktop

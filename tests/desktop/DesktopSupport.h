// What the desktop tests share: a picture view that reports what was asked of it, the
// application started in one of its modes, and waiting while the event loop runs.
#pragma once

#include "PinnetDelegate.h"
#include "PinnetView.h"

#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/widgets/InterfaceLoader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <memory>

namespace desktop {

// A picture view standing in for a real one: fixed answers, counted calls.
class TestView : public glimmerdeck::PinnetView {
public:
    glimmerdeck::PinnetRunMode mode = glimmerdeck::RunModeRunning;
    bool cam = false, slideshow = false, replay = false;
    std::atomic<bool> threads{false};
    int animateSteps = 0;  // isAnimating answers YES until animate was called this often
    int animateCalls = 0, swapCalls = 0, stopCalls = 0, toolTipCalls = 0, swapReleases = 0;
    int cacheReleases = 0;
    bool lastCacheForce = true;
    QSizeF viewSize{100, 80};
    double viewRotation = 0;

    glimmerdeck::PinnetRunMode runMode() const override { return mode; }
    void setRunMode(glimmerdeck::PinnetRunMode m, bool) override { mode = m; }
    bool isReplay() const override { return replay; }
    bool isSlideshow() const override { return slideshow; }
    bool isCam() const override { return cam; }
    bool hasThreads() const override { return threads.load(); }
    void stopThreads() override { ++stopCalls; }
    bool adaptSize() const override { return false; }
    bool isAnimating() const override { return animateCalls < animateSteps; }
    void animate() override { ++animateCalls; }
    void setSize(QSizeF s) override { viewSize = s; }
    void setSize(QSizeF s, QPointF) override { viewSize = s; }
    QSizeF size() const override { return viewSize; }
    QSizeF actualSize() const override { return viewSize; }
    QSizeF originalSize() const override { return viewSize; }
    QSizeF previousOriginalSize() const override { return viewSize; }
    double aspectRatio() const override { return viewSize.width() / viewSize.height(); }
    void setRotation(double angle) override { viewRotation = angle; }
    double rotation() const override { return viewRotation; }
    void zoomToFit() override {}
    void fillScreen() override {}
    void setMiniImage() override {}
    void setToolTip() override { ++toolTipCalls; }
    void swapOutIfNecessary() override { ++swapCalls; }
    void releaseSwapFile() override { ++swapReleases; }
    void releaseCacheFile(bool force) override {
        ++cacheReleases;
        lastCacheForce = force;
    }
};

// Runs the event loop until the condition holds or the time is up.
template <class Condition>
bool waitUntil(Condition condition, int milliseconds = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds) return false;
        QTest::qWait(10);
    }
    return true;
}

// Runs a command-line tool to its end; true when it exits with 0.
inline bool run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The application as main() starts it, in Dock mode or menu-extra mode (chosen, as a
// user would, by the per-user copy of the bundle's information file).
class RunningApplication {
public:
    explicit RunningApplication(bool menuExtra) {
        const QString userInfo = orvel::Bundle::defaultUserInfoPath();
        QFile::remove(userInfo);
        if (menuExtra) {
            QVariantMap info = orvel::propertyListFromFile(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES "/Info.plist")).toMap();
            info.insert(QStringLiteral("NSUIElement"), QStringLiteral("1"));
            QDir().mkpath(QFileInfo(userInfo).absolutePath());
            orvel::writePropertyListToFile(info, userInfo, true, true);
        }
        orvel::Bundle::setMainBundleResourcePath(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES));
        delegate = std::make_unique<glimmerdeck::PinnetDelegate>();
        root = orvel::loadInterfaceFile(QStringLiteral("MainMenu"), delegate.get());
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
    }
    ~RunningApplication() {
        delete root;
        delegate.reset();
        QFile::remove(orvel::Bundle::defaultUserInfoPath());
    }
    glimmerdeck::PinnetDelegate& operator*() { return *delegate; }
    glimmerdeck::PinnetDelegate* operator->() { return delegate.get(); }

    std::unique_ptr<glimmerdeck::PinnetDelegate> delegate;
    QWidget* root = nullptr;
};

}  // namespace desktop

#include "lifecycle/FinishingWrites.h"

#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace glimmerdeck {

namespace {

// Writes that end within this never show the window.
constexpr qint64 quietMilliseconds = 150;
// How often the window's text is brought up to date, and its events served.
constexpr std::chrono::milliseconds servingPeriod{40};

}  // namespace

FinishingWrites::FinishingWrites() {
    _since.start();
    if (!done()) waiting = true;
}

FinishingWrites::~FinishingWrites() { waiting = false; }

bool FinishingWrites::done() { return orvel::SerialQueueBase::waitForFinishAtExit(std::chrono::milliseconds(0)); }

void FinishingWrites::finish() {
    if (done()) return;
    waiting = true;
    QStringList told;
    while (!orvel::SerialQueueBase::waitForFinishAtExit(servingPeriod)) {
        if (!_window && _since.elapsed() >= quietMilliseconds) {
            told = orvel::SerialQueueBase::unfinishedAtExit();
            orvel::logFormat(u"Quitting waits for what it writes: %@", orvel::loggableText(told.join(u"; ")));
            show(told);
        }
        if (_window) {
            const QStringList now = orvel::SerialQueueBase::unfinishedAtExit();
            if (!now.isEmpty() && now != told) {
                told = now;
                _text->setText(told.join(u'\n'));
                _window->setWindowTitle(told.first());
            }
        }
        // Drawing and the window manager's events only: no key or click starts anything now.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    waiting = false;
    _window.reset();
}

void FinishingWrites::show(const QStringList& texts) {
    const QString text =
        texts.isEmpty() ? orvel::localizedString(QStringLiteral("Finishing writing before quitting…")) : texts.join(u'\n');
    // Above the pinnets of the front band; it has no close button, as there is nothing to
    // cancel from it.
    _window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                                                     Qt::WindowTitleHint);
    _window->setWindowTitle(texts.isEmpty() ? text : texts.first());
    auto* layout = new QVBoxLayout(_window.get());
    _text = new QLabel(text, _window.get());
    _text->setObjectName(QStringLiteral("finishingText"));
    layout->addWidget(_text);
    auto* busy = new QProgressBar(_window.get());
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    layout->addWidget(busy);
    _window->setMinimumWidth(360);
    _window->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = _window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        _window->move(frame.topLeft());
    }
    _window->show();
    _window->raise();
}

}  // namespace glimmerdeck

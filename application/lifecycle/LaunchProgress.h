// How far the launch has come towards its first picture, as the delegate keeps it: what
// it left for once that picture is drawn, and how long it waits for it.
#pragma once

#include <QList>
#include <QPointer>

#include <chrono>

namespace glimmerdeck {

class PinnetWindow;

struct LaunchProgress {
    // How long a launch with a picture coming waits for it to be drawn before it shows the
    // windows it holds back for it: a picture that takes long to decode (a large photo)
    // would leave the screen empty meanwhile.
    static constexpr std::chrono::milliseconds waitBound{60};
    // Something is left for then (the menu bar keeps its own part); a pinnet of the launch
    // has been drawn.
    bool toFinish = false, painted = false;
    // The main interface file's load waits for the first picture; the pinnets opened
    // meanwhile, for the Windows menu.
    bool interfaceLater = false;
    QList<QPointer<PinnetWindow>> openedBeforeInterface;
};

}  // namespace glimmerdeck

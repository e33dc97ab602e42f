// The two desktop services the library asks for and cannot give itself: a modal
// alert panel, and opening a URL in the user's browser. The application installs
// both at start, as the strings-table lookup is installed; without them (library
// tests, headless use) no panel shows, no button is chosen and nothing opens.
#pragma once

#include <QString>
#include <QStringList>

namespace orvel {

// What an alert tells: news, or that something asked for could not be done (its icon
// says which).
enum class AlertStyle { Informational, Warning };

// Shows a modal alert with the buttons in order (the first is the default) and
// answers the index of the button chosen, or -1 when none was.
using AlertRunner = int (*)(const QString& title, const QString& message, const QStringList& buttons, AlertStyle style);

// Hands a URL to the desktop's default handler; answers whether it was taken.
using URLOpener = bool (*)(const QString& url);

// Installs the hook (nullptr removes it). Safe to call while other threads use them.
void setAlertRunner(AlertRunner runner);
void setURLOpener(URLOpener opener);

// Runs the installed alert; -1 without one.
int runAlert(const QString& title, const QString& message, const QStringList& buttons,
             AlertStyle style = AlertStyle::Informational);
// Opens the URL through the installed opener; false without one.
bool openURLWithDefaultHandler(const QString& url);

}  // namespace orvel

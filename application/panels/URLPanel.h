// The URL panel: the user types or picks a webcam URL from the history, sets its
// refresh interval and opens it; at most one exists, and it stays open after opening.
#pragma once

#include "platform/widgets/InterfaceLoader.h"

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QLineEdit>
#include <QPointer>
#include <QStringListModel>

#include <functional>

namespace glimmerdeck {

class History;

class URLPanel : public QObject, public orvel::InterfaceOwner {
public:
    // The open panel, or null.
    static URLPanel* sharedURLPanel();
    // What opens a URL with a refresh interval in seconds.
    using Opener = std::function<void(const QString& url, double interval)>;
    // Loads the panel from its interface file; it shows itself.
    static URLPanel* loadURLPanel(History& history, Opener opener);
    ~URLPanel() override;

    void awakeFromNib() override;
    // Opens the URL in the field with the field's interval (0 … 9999; none is 0).
    void open(QObject* sender = nullptr);
    // Takes the remembered interval of the field's URL when one of 0 up to 9999 is known.
    void changeHistory(QObject* sender = nullptr);
    void clearHistory(QObject* sender = nullptr);
    // Refreshes the URL field's list; false, changing nothing, while it is showing.
    bool reloadHistory();
    // Stores the fields as "LastURL" and "LastInterval", written at once.
    void saveConfig();
    void makeKeyAndOrderFront(QObject* sender = nullptr);
    bool canBecomeMainWindow() const { return true; }
    // Saves the fields, forgets the shared panel and closes.
    void close();

    QDialog* window() const { return panel; }
    // The interval field's value; NaN when it holds no number.
    double intervalValue() const;
    void setIntervalValue(double value);

    // Outlets.
    QPointer<QDialog> panel;
    QPointer<QComboBox> url;
    QPointer<QLineEdit> interval;
    QPointer<QDoubleSpinBox> stepper;
    QDoubleValidator* formatter = nullptr;

    // The most rows the URL field's list shows.
    static constexpr int maxVisibleRows = 25;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    URLPanel(History& history, Opener opener);
    // The listed URL equal to the field's text ignoring case takes its place.
    void completeURL();

    History& _history;
    Opener _open;
    QStringListModel _model;
};

}  // namespace glimmerdeck

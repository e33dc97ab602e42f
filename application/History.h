// The URL history: remote URLs opened in pinnets, most recent first, each with the
// interval it was last opened with. The preferences read and write it.
#pragma once

#include <QStringList>
#include <QVariantList>

#include <mutex>

namespace glimmerdeck {

class History {
public:
    History(const QStringList& urls, const QVariantList& intervals);

    // Puts the URL's text at the top with its interval, removing an earlier entry of
    // the same text; true when the text was not listed before.
    bool addURL(const QString& absoluteText, double interval);

    // Changes the interval of a listed URL (the same text); an unlisted one is ignored.
    void setInterval(double interval, const QString& absoluteText);

    // Copies for saving.
    QStringList URLs() const;
    QVariantList intervals() const;

private:
    mutable std::mutex _lock;
    QStringList _urls;
    QVariantList _intervals;
};

}  // namespace glimmerdeck

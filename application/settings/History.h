// The URL history: remote URLs opened in pinnets, most recent first, each with the
// interval it was last opened with (-1 when none is known). The preferences read it and
// store it whenever it changes; the URL panel's field shows it sorted. Any thread may
// call it.
//
// Other programs open URLs over the session bus without end, so the history is bounded:
// it keeps its newest entries, at most maximumCount of them holding together at most
// maximumCharacters characters, so that the preferences file always stays readable
// (favorites included) whatever was opened.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <mutex>
#include <optional>
#include <utility>

class QComboBox;

namespace glimmerdeck {

class History {
public:
    // Far more than a person opens by hand; at most a few megabytes once written.
    static constexpr qsizetype maximumCount = 1000;
    static constexpr qsizetype maximumCharacters = qsizetype(1) << 20;

    // Empty texts, and texts larger than the bound alone, are dropped with the interval
    // at their place; entries past the bounds are dropped; the intervals are padded with
    // -1 to the URLs' count (a longer list keeps its extra entries unless URLs were
    // dropped past the bounds). `changed` is called after every change, on the changing
    // thread, with the history's lock free.
    History(const QStringList& urls, const QVariantList& intervals, std::function<void()> changed = {});

    // Puts the URL's text at the top with its interval, removing an earlier entry of
    // the same text and the oldest entries past the bounds; true when the text was not
    // listed before (only then is the sorted list rebuilt). A text larger than the bound
    // alone changes nothing.
    bool addURL(const QString& absoluteText, double interval);
    void removeAll();

    // Changes the interval of a listed URL (the same text); an unlisted one is ignored.
    void setInterval(double interval, const QString& absoluteText);
    // The interval of the listed text, or -1.
    double intervalOfURL(const QString& absoluteText) const;

    // Copies for saving; lists() takes both at one moment.
    QStringList URLs() const;
    QVariantList intervals() const;
    std::pair<QStringList, QVariantList> lists() const;

    // The URL field's data source: the URLs sorted case-insensitively.
    qsizetype numberOfItemsInComboBox(const QComboBox* comboBox = nullptr) const;
    // The sorted URL at the index; null outside the range.
    QString comboBoxObjectValueForItemAtIndex(const QComboBox* comboBox, qsizetype index) const;
    // The first sorted URL equal to the text ignoring case; NotFound when none.
    qsizetype comboBoxIndexOfItemWithStringValue(const QComboBox* comboBox, const QString& text) const;
    // A copy of the sorted list, and how many times it was built.
    QStringList sortedURLs() const;
    quint64 sortedBuilds() const;

private:
    void sortURLs();
    // Drops the oldest entries past the bounds.
    void keepWithinBounds();

    void notifyChanged() const {
        if (_changed) _changed();
    }

    const std::function<void()> _changed;
    mutable std::mutex _lock;
    QStringList _urls;
    QVariantList _intervals;
    std::optional<QStringList> _sortedUrls;
    quint64 _sortedBuilds = 0;
};

}  // namespace glimmerdeck

// The user-defaults store: one dictionary of settings kept in an XML property list,
// by default $XDG_CONFIG_HOME/Glimmerdeck/Glimmerdeck.plist (~/.config when the
// variable is unset), user-only (file 0600, folder 0700).
//
// Reads come from memory. A change reaches the file shortly after it is made: a writer
// thread of the store writes it once the write delay has passed since the first change
// not yet written, so a burst of changes costs one write and a crash loses at most the
// last moment's changes. synchronize() (and destroying the store) writes at once, on
// the calling thread. Every write is atomic, so a crash during a write leaves the
// previous file whole, and takes the values as they are when it starts, so a write
// that comes late never puts back older values.
// A write that fails (a folder in the file's place, a full disk) is tried again by the
// writer thread, a second later at first and then after twice the pause each time, up
// to a minute, until it succeeds; each cause is logged once. A file the reader would
// refuse (larger than PropertyListMaxFileSize) is never written: the refusal is logged,
// the last good file stays, and the next change tries again.
// Every operation may be called from any thread: one mutex guards the dictionary,
// and no other lock is ever taken while it is held.
//
// "Nothing stored under the key" is the only absence: a stored 0, false or empty string
// is a value and is answered as stored, never replaced by a default.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace orvel {

class UserDefaults {
public:
    // How long the first change not yet written waits for others before it is written.
    static constexpr std::chrono::milliseconds defaultWriteDelay{500};
    // The pauses before a failed write is tried again: the first, and the longest that
    // doubling it reaches.
    static constexpr std::chrono::milliseconds defaultFirstRetryDelay{1000};
    static constexpr std::chrono::milliseconds defaultLongestRetryDelay{60000};

    // A store over the property list at `path`, read now (a missing or unreadable
    // file starts an empty store; an unreadable one is kept, renamed, by the first
    // write, which would otherwise replace it). Changes are written `writeDelay` after
    // the first one not yet written; a failed write is tried again after the retry
    // delays.
    explicit UserDefaults(const QString& path, std::chrono::milliseconds writeDelay = defaultWriteDelay,
                          std::chrono::milliseconds firstRetryDelay = defaultFirstRetryDelay,
                          std::chrono::milliseconds longestRetryDelay = defaultLongestRetryDelay);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The process's store at standardPath(), made on first use.
    static UserDefaults& standardUserDefaults();
    // $XDG_CONFIG_HOME (or $HOME/.config) + "/Glimmerdeck/Glimmerdeck.plist", asked now.
    static QString standardPath();

    QString path() const { return path_; }

    // The stored value, or `defaultValue` when nothing is stored.
    QVariant objectForKey(const QString& key, const QVariant& defaultValue = {}) const;
    // Stores a property-list value; an invalid QVariant removes the key. A value that
    // cannot be written to a property list is refused (logged) and changes nothing.
    void setObject(const QVariant& value, const QString& key);
    void removeObjectForKey(const QString& key);
    // Nothing (an invalid QVariant) removes the key; any other value is stored.
    void setValue(const QVariant& value, const QString& key) { setObject(value, key); }

    // Typed readings: the default when nothing is stored; otherwise the stored value's
    // truth value, integer or real (strings read as the platform reads them, other
    // kinds answer 0).
    bool boolForKey(const QString& key, bool defaultValue = false) const;
    qint64 integerForKey(const QString& key, qint64 defaultValue = 0) const;
    float floatForKey(const QString& key, float defaultValue = 0.0f) const;
    // The default also when the stored value is neither number nor string.
    double doubleForKey(const QString& key, double defaultValue = 0.0) const;
    // A stored string, or a stored number's text; otherwise the default.
    QString stringForKey(const QString& key, const QString& defaultValue = QString()) const;
    // Values of another kind than the one asked for answer empty (null) values.
    QVariantList arrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;
    // An array holding only strings; empty otherwise.
    QStringList stringArrayForKey(const QString& key) const;

    void setBool(bool value, const QString& key);
    void setInteger(qint64 value, const QString& key);
    void setFloat(float value, const QString& key);
    void setDouble(double value, const QString& key);
    void setString(const QString& value, const QString& key);

    // A copy of everything stored.
    QVariantMap dictionaryRepresentation() const;

    // Writes pending changes to the file now; true when nothing was pending or the
    // write succeeded. After a failure the changes stay pending and the writer thread
    // tries again; a cause not logged before is logged.
    bool synchronize();

    // How many times the file was written (one write holds any number of changes).
    quint64 writeCount() const;

private:
    // Marks the values changed and has the writer thread write them when the delay is up;
    // false when that thread could not be started. Called with lock_ held.
    bool changed();
    void runWriter();
    void logWriterNotStarted() const;
    // Writes the text to the file; why it could not, or a null string when written.
    // `retry` tells whether trying again unchanged may succeed. Called under the
    // writers' lock.
    QString write(const QByteArray& text, bool& retry);

    mutable std::mutex lock_;  // leaf: nothing else is locked or called back while held
    const QString path_;
    const std::chrono::milliseconds writeDelay_;
    const std::chrono::milliseconds firstRetryDelay_, longestRetryDelay_;
    std::chrono::milliseconds retryDelay_;  // the pause before the next retry
    QVariantMap values_;
    bool dirty_ = false;
    bool unreadableFile_ = false;  // written only under the writers' lock after construction
    quint64 writes_ = 0;
    // The writer thread, started by the first change; it waits on wake_ under lock_.
    std::thread writer_;
    std::condition_variable wake_;
    std::optional<std::chrono::steady_clock::time_point> writeDue_;  // when pending changes are written
    bool stopping_ = false;
    // Why the last write failed, logged once; null after a success. Under the writers' lock.
    QString failure_;
};

}  // namespace orvel

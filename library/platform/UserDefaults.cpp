#include "platform/FileNames.h"
#include "platform/UserDefaults.h"

#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/ObjectValues.h"
#include "platform/PropertyList.h"
#include "platform/RegularFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvel {

namespace {

// Serializes writers so that a later snapshot never lands before an earlier one.
// Taken before UserDefaults::lock_, never while holding it.
std::mutex& writeLock() {
    static std::mutex lock;
    return lock;
}

bool makeUserOnlyFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (info.isDir()) return true;
    if (!QDir().mkpath(info.absolutePath())) return false;
    return QDir().mkdir(info.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
           QFileInfo(folder).isDir();
}

// Keeps the file under the first free name of "<path>.unreadable", "<path>.unreadable-2"
// ... (taken without a race: a link or an exclusive copy never replaces a file). The
// original stays where it is until the atomic write replaces it.
QString keepUnreadableFile(const QString& path) {
    const QByteArray from = orvel::encodeFileName(path);
    for (int n = 1; n <= 1000; ++n) {
        const QString backup = path + (n == 1 ? QStringLiteral(".unreadable") : format(u".unreadable-%d", n));
        const QByteArray to = orvel::encodeFileName(backup);
        if (::link(from.constData(), to.constData()) == 0) return backup;
        if (errno == EEXIST) continue;
        if (errno == ENOENT) return QString();  // gone meanwhile: nothing to keep
        // A file system without links: an exclusive copy.
        QFile source;
        if (!openRegularFile(path, source)) return QString();
        const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return QString();
        }
        QFile target;
        bool copied = target.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
        while (copied && !source.atEnd()) {
            const QByteArray chunk = source.read(1 << 16);
            copied = !chunk.isEmpty() && target.write(chunk) == chunk.size();
        }
        copied = copied && target.flush();
        target.close();
        if (copied) return backup;
        ::unlink(to.constData());
        return QString();
    }
    return QString();
}

}  // namespace

UserDefaults::UserDefaults(const QString& path, std::chrono::milliseconds writeDelay,
                           std::chrono::milliseconds firstRetryDelay, std::chrono::milliseconds longestRetryDelay)
    : path_(path),
      writeDelay_(writeDelay),
      firstRetryDelay_(firstRetryDelay),
      longestRetryDelay_(std::max(longestRetryDelay, firstRetryDelay)),
      retryDelay_(firstRetryDelay) {
    if (!QFileInfo::exists(path)) return;
    const QVariant stored = propertyListFromFile(path);
    if (stored.typeId() == QMetaType::QVariantMap) {
        values_ = stored.toMap();
    } else {
        // Starting empty; the first write keeps the unreadable file beside the new one,
        // so favorites and history a damaged file still holds are not lost.
        logFormat(u"Could not read the user defaults from %@", loggableText(path));
        unreadableFile_ = true;
    }
}

UserDefaults::~UserDefaults() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    // A write under way ends first: the last write is this one, of the final values.
    if (writer_.joinable()) writer_.join();
    synchronize();
}

bool UserDefaults::changed() {
    dirty_ = true;
    // Due from the first change not yet written, not pushed back by later ones: changes
    // that never stop (a window being dragged) are still written every delay.
    if (writeDue_ || stopping_) return true;
    writeDue_ = std::chrono::steady_clock::now() + writeDelay_;
    if (!writer_.joinable()) {
        try {
            writer_ = std::thread([this] { runWriter(); });
        } catch (const std::system_error&) {
            writeDue_.reset();
            return false;
        }
    }
    wake_.notify_one();
    return true;
}

void UserDefaults::runWriter() {
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || writeDue_; });
        if (stopping_) return;
        if (std::chrono::steady_clock::now() < *writeDue_) {
            // Woken early (a stop, or a synchronize that wrote the changes): look again.
            wake_.wait_until(guard, *writeDue_);
            continue;
        }
        writeDue_.reset();
        guard.unlock();
        synchronize();  // a failure schedules the next try itself
        guard.lock();
    }
}

void UserDefaults::logWriterNotStarted() const {
    logFormat(u"Could not start writing the user defaults to %@ in the background; they are written when synchronized",
              loggableText(path_));
}

UserDefaults& UserDefaults::standardUserDefaults() {
    // The write lock is made first so that it outlives the store, which writes on exit.
    writeLock();
    static UserDefaults defaults(standardPath());
    return defaults;
}

QString UserDefaults::standardPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG base-directory rules ignore relative paths.
    if (config.isEmpty() || QDir::isRelativePath(config)) config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Glimmerdeck/Glimmerdeck.plist");
}

QVariant UserDefaults::objectForKey(const QString& key, const QVariant& defaultValue) const {
    std::lock_guard guard(lock_);
    const auto it = values_.constFind(key);
    return it == values_.cend() ? defaultValue : it.value();
}

void UserDefaults::setObject(const QVariant& value, const QString& key) {
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    if (!isPropertyList(value)) {
        logFormat(u"Not a property-list value for the user default %@", key);
        return;
    }
    bool writing;
    {
        std::lock_guard guard(lock_);
        values_.insert(key, value);
        writing = changed();
    }
    if (!writing) logWriterNotStarted();
}

void UserDefaults::removeObjectForKey(const QString& key) {
    bool writing = true;
    {
        std::lock_guard guard(lock_);
        if (values_.remove(key)) writing = changed();
    }
    if (!writing) logWriterNotStarted();
}

bool UserDefaults::boolForKey(const QString& key, bool defaultValue) const {
    const QVariant value = objectForKey(key);
    return value.isValid() ? boolValue(value) : defaultValue;
}

qint64 UserDefaults::integerForKey(const QString& key, qint64 defaultValue) const {
    const QVariant value = objectForKey(key);
    return value.isValid() ? integerValue(value) : defaultValue;
}

float UserDefaults::floatForKey(const QString& key, float defaultValue) const {
    const QVariant value = objectForKey(key);
    return value.isValid() ? floatValue(value) : defaultValue;
}

double UserDefaults::doubleForKey(const QString& key, double defaultValue) const {
    const QVariant value = objectForKey(key);
    return isNumberValue(value) || isStringValue(value) ? doubleValue(value) : defaultValue;
}

QString UserDefaults::stringForKey(const QString& key, const QString& defaultValue) const {
    const QVariant value = objectForKey(key);
    if (isStringValue(value)) return value.toString();
    if (isNumberValue(value)) return describe(value);
    return defaultValue;
}

QVariantList UserDefaults::arrayForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList ? value.toList()
                                                                                                  : QVariantList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QByteArray UserDefaults::dataForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

QStringList UserDefaults::stringArrayForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QStringList) return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList) return {};
    QStringList strings;
    for (const QVariant& element : value.toList()) {
        if (!isStringValue(element)) return {};
        strings.append(element.toString());
    }
    return strings;
}

void UserDefaults::setBool(bool value, const QString& key) { setObject(value, key); }
void UserDefaults::setInteger(qint64 value, const QString& key) { setObject(QVariant::fromValue(value), key); }
void UserDefaults::setFloat(float value, const QString& key) { setObject(QVariant::fromValue(value), key); }
void UserDefaults::setDouble(double value, const QString& key) { setObject(value, key); }
void UserDefaults::setString(const QString& value, const QString& key) { setObject(value, key); }

QVariantMap UserDefaults::dictionaryRepresentation() const {
    std::lock_guard guard(lock_);
    return values_;
}

bool UserDefaults::synchronize() {
    std::lock_guard writing(writeLock());
    QByteArray text;
    {
        // Serialized under the lock: the values share their data with the stored
        // ones, and every copy and release of that data stays under it.
        std::lock_guard guard(lock_);
        if (!dirty_) return true;
        text = xmlDataFromPropertyList(values_);
        dirty_ = false;
        writeDue_.reset();  // this write takes them: the writer thread has nothing left to do
    }
    bool retry = false;
    const QString failure = write(text, retry);
    if (failure.isNull()) {
        // The failure logged before is over.
        if (!failure_.isNull()) logFormat(u"Wrote the user defaults to %@", loggableText(path_));
        failure_ = QString();
        std::lock_guard guard(lock_);
        ++writes_;
        retryDelay_ = firstRetryDelay_;
        return true;
    }
    {
        std::lock_guard guard(lock_);
        dirty_ = true;
        // Tried again after a pause that grows while the cause lasts; a change made
        // meanwhile waits for it too. Without the writer thread, the next synchronize.
        if (retry && !stopping_ && writer_.joinable()) {
            writeDue_ = std::chrono::steady_clock::now() + retryDelay_;
            retryDelay_ = std::min(retryDelay_ * 2, longestRetryDelay_);
            wake_.notify_one();
        }
    }
    if (failure != failure_) log(failure);
    failure_ = failure;
    return false;
}

QString UserDefaults::write(const QByteArray& text, bool& retry) {
    const QString path = loggableText(path_);
    retry = false;
    if (text.isNull()) return format(u"Could not write the user defaults to %@: a value is no property-list value", path);
    if (text.size() > PropertyListMaxFileSize) {
        // Written, it would be refused at the next launch and set aside with everything
        // in it: the file keeps the last values that fit.
        return format(u"Did not write the user defaults to %@: the file would be larger than %lld bytes, more than "
                      u"can be read back; it keeps what it held",
                      path, PropertyListMaxFileSize);
    }
    retry = true;
    // Only a file is kept: one that has gone, or a folder that stood there, leaves
    // nothing to keep.
    if (unreadableFile_ && !QFileInfo(path_).isFile()) unreadableFile_ = false;
    if (unreadableFile_) {
        const QString backup = keepUnreadableFile(path_);
        // Never replaced without its backup.
        if (backup.isNull())
            return format(u"Could not keep the unreadable user defaults %@; they are not replaced", path);
        logFormat(u"Kept the unreadable user defaults as %@", loggableText(backup));
        unreadableFile_ = false;
    }
    if (!makeUserOnlyFolder(QFileInfo(path_).absolutePath()))
        return format(u"Could not write the user defaults to %@: its folder cannot be made", path);
    // Something other than a file in its place is refused before the write, which would
    // log the refusal at every retry.
    const QByteArray name = orvel::encodeFileName(path_);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)))
        return format(u"Could not write the user defaults to %@: something other than a file is in its place", path);
    errno = 0;
    if (writeDataToFile(text, path_, true, true)) return QString();
    const int error = errno;
    return format(u"Could not write the user defaults to %@: %@", path,
                  error ? QString::fromStdString(std::generic_category().message(error)) : QStringLiteral("the write failed"));
}

quint64 UserDefaults::writeCount() const {
    std::lock_guard guard(lock_);
    return writes_;
}

}  // namespace orvel

/*
 * Reads and writes a file's comment and colour label, either at once or through pending maps that
 * are emptied a few entries at a time. An asynchronous call only records the value and restarts a
 * short delay; when it runs out, a pass takes entries off the map, calls the same setters in their
 * immediate form and schedules itself again while entries remain. The recording thread therefore
 * needs a running event loop, unless the public pass functions are called directly.
 */
#include "files-urls/CommentsAndLabels.h"

#include "files-urls/ExtendedAttributes.h"
#include "files-urls/FileAttributes.h"
#include "files-urls/FileSystemCalls.h"
#include "platform/Foundation.h"
#include "text/RunLoops.h"
#include "text/StringCreation.h"

#include <QMap>
#include <QObject>

#include <cerrno>
#include <cstring>

namespace orvel {

namespace {

constexpr double BatchDelay = 0.2;
constexpr qsizetype CommentsPerPass = 25;
constexpr qsizetype LabelsPerPass = 10;
constexpr quint16 LabelFlagsMask = 0x000E;  // the label in bits 1 to 3 of the Finder flags
constexpr int LabelFlagsShift = 1;
constexpr quint64 MaxLabel = 7;

struct PathKind {
    bool exists = false;
    bool folder = false;
};

// A missing path gives false for both fields. A link is judged by what it leads to, so a link to a
// folder counts as a folder.
PathKind kindOf(const QString& path) {
    struct stat st {};
    if (!statPath(path, st, true)) return {};
    return {true, S_ISDIR(st.st_mode)};
}

// The pending batches and the object their delayed passes are scheduled on. They
// live for the process and belong to the one thread that records into them.
class FinderBatches : public QObject {
public:
    QMap<QString, QString> fileComments;
    QMap<QString, QString> folderComments;
    QMap<QString, quint64> labels;

    void fileCommentsPass(const QVariant&) { commentsPass(fileComments, &FinderBatches::fileCommentsPass); }
    void folderCommentsPass(const QVariant&) { commentsPass(folderComments, &FinderBatches::folderCommentsPass); }

    void labelsPass(const QVariant&) {
        for (qsizetype n = 0; n < LabelsPerPass && !labels.isEmpty(); ++n) {
            auto first = labels.begin();
            // Key and value are copied out first because erasing invalidates the iterator they
            // come from. The entry is gone before the write, so a refused write is not repeated.
            const QString path = first.key();
            const quint64 label = first.value();
            labels.erase(first);
            setFinderLabel(label, path);
        }
        if (!labels.isEmpty()) schedule(&FinderBatches::labelsPass);
    }

    void schedule(void (FinderBatches::*pass)(const QVariant&)) {
        // The delay starts anew with each call: values recorded every 0.1 seconds put the pass off
        // until 0.2 seconds after the last one.
        cancelPreviousPerformRequestsAndPerformSelector(this, pass, QVariant(), BatchDelay);
    }

private:
    // Sixty pending comments go out as 25, 25 and 10, with a return to the event loop between the
    // passes.
    void commentsPass(QMap<QString, QString>& batch, void (FinderBatches::*pass)(const QVariant&)) {
        for (qsizetype n = 0; n < CommentsPerPass && !batch.isEmpty(); ++n) {
            auto first = batch.begin();
            const QString path = first.key();
            const QString comment = first.value().isNull() ? emptyString : first.value();
            batch.erase(first);
            setFinderComment(comment, path);
        }
        if (!batch.isEmpty()) schedule(pass);
    }
};

FinderBatches& batches() {
    static FinderBatches instance;
    return instance;
}

}  // namespace

QString finderComment(const QString& path) {
    if (!kindOf(path).exists) return QString();
    int error = 0;
    std::optional<QByteArray> bytes = extendedAttributeData(path, CommentAttribute, true, &error);
    // ENODATA means the file is there but carries no comment, which reads as empty; another
    // failure gives null.
    if (!bytes) return error == ENODATA ? emptyString : QString();
    // Up to the first NUL: some tools store the closing NUL with the text.
    const QByteArray text(bytes->constData(), qsizetype(strnlen(bytes->constData(), size_t(bytes->size()))));
    return stringWithData(text, TextEncodings::UTF8);
}

bool setFinderComment(const QString& comment, const QString& path, bool asynchronous) {
    const PathKind kind = kindOf(path);
    if (!kind.exists) return false;
    if (asynchronous) {
        FinderBatches& pending = batches();
        if (kind.folder) {
            pending.folderComments.insert(path, comment);
            pending.schedule(&FinderBatches::folderCommentsPass);
        } else {
            pending.fileComments.insert(path, comment);
            pending.schedule(&FinderBatches::fileCommentsPass);
        }
        return true;
    }
    if (comment.isEmpty()) return setExtendedAttributeData(path, CommentAttribute, std::nullopt);
    return setExtendedAttributeData(path, CommentAttribute, comment.toUtf8());
}

// A pass already scheduled is not cancelled when this one empties the map; it then finds nothing
// to do.
void setFileComments() { batches().fileCommentsPass(QVariant()); }
void setContainerComments() { batches().folderCommentsPass(QVariant()); }

quint64 finderLabel(const QString& path) { return (finderFlags(path) & LabelFlagsMask) >> LabelFlagsShift; }

bool setFinderLabel(quint64 label, const QString& path, bool asynchronous) {
    if (path.isEmpty() || label > MaxLabel) return false;
    if (asynchronous) {
        FinderBatches& pending = batches();
        pending.labels.insert(path, label);
        pending.schedule(&FinderBatches::labelsPass);
        return true;
    }
    // Label 6 becomes 6 << 1 = 0x0C. The limit of 7 checked above gives at most 0x0E, so the
    // shifted value stays within the mask.
    return setFinderFlags(quint16(label << LabelFlagsShift), LabelFlagsMask, path);
}

void setFinderLabels() { batches().labelsPass(QVariant()); }

}  // namespace orvel

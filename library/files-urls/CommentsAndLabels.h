// File comments and colour labels, set at once or gathered into batches that are
// written a moment later.
//
// The comment is the desktop's "user.xdg.comment" attribute (UTF-8, as the desktop's
// file managers write it); the label, 0 (none) to 7, is kept in the Finder flags of
// the file (FileAttributes.h). Both follow symbolic links.
#pragma once

#include <QString>

namespace orvel {

// The comment; empty when there is none, null for an empty or missing path or a
// comment that cannot be read.
QString finderComment(const QString& path);
// Sets the comment now; a null or empty comment removes it. False for an empty or missing
// path or when the file system refuses.
//
// Asynchronously, the comment is recorded in the pending file or folder batch (a
// later comment for the same path replaces it) and a pass over that batch is
// scheduled 0.2 seconds ahead on the calling thread's event loop, replacing one still
// pending; true unless the path is missing. The batches have no lock: record comments
// and labels asynchronously from one thread only (the main thread).
bool setFinderComment(const QString& comment, const QString& path, bool asynchronous = false);
// One pass over the pending file or folder comments: writes the first 25 (in path
// order) and, when more remain, schedules the next pass 0.2 seconds ahead.
void setFileComments();
void setContainerComments();

// The label, 0 when there is none or it cannot be read.
quint64 finderLabel(const QString& path);
// Sets the label now; false for an empty or missing path or a label above 7.
// Asynchronously, as for comments (10 labels per pass); true for a label it can set.
bool setFinderLabel(quint64 label, const QString& path, bool asynchronous = false);
void setFinderLabels();

}  // namespace orvel

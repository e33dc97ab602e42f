// The ways of opening a picture: documents given to the application, the Open, Open
// Folder and Paste commands and the requests of the named server all end in loadFile,
// which builds the record and hands it to a picture loader. Main thread, but for the
// documents and URLs the named server hands over on a worker (a saved state aside).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace glimmerdeck {

class PictureLoaders;

class OpenRequests {
public:
    // What opening asks of the application; set by the owner at construction.
    struct Hooks {
        // A saved state given as a document: it replaces the open pinnets.
        std::function<void(const QString& path)> revertStatePath;
        // The next tick activates the application.
        std::function<void()> activate;
    };
    OpenRequests(PictureLoaders& loaders, Hooks hooks);

    // Builds the record and returns at once; a null URL opens the clipboard's picture.
    // False only when the loader could not start (it then ended as a failed load).
    bool loadFile(const QString& url, const QString& referrer, bool isLocal, double interval, const QString& title,
                  bool replay);
    // A document the desktop (or a second launch) gives to the application; always true.
    bool openLocalFile(const QString& path);
    // The same, answering false when a loader it needed could not start. Any thread for
    // a document that is no saved state.
    bool openDocument(const QString& path);
    // Whether the document is a saved state (the extension compared exactly), which is
    // never opened as a picture: it replaces the open pinnets.
    static bool isSavedState(const QString& path);
    // The open panel, run modally: files of the types (extensions), or folders without
    // types; the chosen paths, or nothing when cancelled.
    std::optional<QStringList> runModalOpenPanelForTypes(const std::optional<QStringList>& types);
    // The Open, Open Folder and Paste commands.
    void openFile();
    void openPath();
    void openPasteboard();

private:
    PictureLoaders& _loaders;
    Hooks _hooks;
};

}  // namespace glimmerdeck

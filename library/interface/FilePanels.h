// Save and open panels set up in one call. They are Qt's own file dialogs
// (DontUseNativeDialog): the desktop portal's and GTK's dialogs need a desktop
// session and answer nothing a test can drive.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace orvel {

// The panels' results.
enum PanelResult : int { PanelCancelButton = 0, PanelOKButton = 1 };

// A save panel with the title, the prompt (its accept button) and the required file
// type (added to names typed without it, and the one name filter) when given; folders
// may be created in it. It asks before replacing a file. A name ending in another
// extension keeps it and gets the required one after it ("a.gif" becomes "a.gif.png").
std::unique_ptr<QFileDialog> savePanelWithTitle(const QString& title, const QString& prompt,
                                                const QString& requiredFileType = QString());

// Changes a save panel's required file type: names typed without it get it, the one
// name filter is its, and the name in the panel's name field takes it as its extension.
void setRequiredFileType(QFileDialog& panel, const QString& requiredFileType);

// A save panel that replaces an existing file without asking.
class SavePanelWithoutOverwriteAlert : public QFileDialog {
public:
    explicit SavePanelWithoutOverwriteAlert(QWidget* parent = nullptr);
    static std::unique_ptr<SavePanelWithoutOverwriteAlert> savePanelWithTitle(
        const QString& title, const QString& prompt, const QString& requiredFileType = QString());
    void accept() override;
};

// Runs the panel modally, starting in the folder (none: where the panel is) with the
// file name; an open panel with types shows only files of those extensions (type
// codes such as "'PNGf'" name no file pattern). Answers PanelOKButton or PanelCancelButton.
int runModalForDirectory(QFileDialog& panel, const QString& directory, const QString& file,
                         const std::optional<QStringList>& types = std::nullopt);
// Starts in the folder stored under the key in the standard user defaults, and after
// OK stores there the folder of the chosen file. Without a key, as above with no folder.
int runModalForDirectoryKey(QFileDialog& panel, const QString& key, const QString& file);

// Open panels: files, folders, one or several, or files and folders together.
std::unique_ptr<QFileDialog> openPanelForChoosingDestinationDirectory(const QString& title, const QString& prompt);
std::unique_ptr<QFileDialog> openPanelForChoosingDestinationDirectory();
std::unique_ptr<QFileDialog> openPanelForSelectingOneFile();
std::unique_ptr<QFileDialog> openPanelForSelectingMultipleFiles();
std::unique_ptr<QFileDialog> openPanelForSelectingFilesAndFolders();
std::unique_ptr<QFileDialog> openPanelForSelectingOneFolder();
std::unique_ptr<QFileDialog> openPanelForSelectingMultipleFolders();

}  // namespace orvel

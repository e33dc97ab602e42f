/*
 * Builds file dialogs for opening and saving, runs them modally and can remember the last folder
 * under a defaults key. The open panels are all made by openPanel from four flags, and both kinds
 * of save panel are prepared by setUpSave. A save panel's accept completes the typed name, checks
 * its length and then hands over to Qt. The runModal functions work on a panel made beforehand and
 * apply directory, name and types just before showing it. All panels made here use Qt's own
 * dialog, because the code reaches into its child widgets by name.
 */
#include "interface/FilePanels.h"

#include "platform/FileNames.h"
#include "platform/Localization.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "text/PathComponents.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QTreeView>

namespace orvel {

namespace {

// Qt's dialog picks files or one folder; files and folders together are taken here,
// when every chosen item exists.
class FilesAndFoldersPanel : public QFileDialog {
public:
    // Ends in QDialog::accept, not QFileDialog::accept, because the latter would open a chosen
    // folder in the panel instead of returning it.
    void accept() override {
        const QStringList chosen = selectedFiles();
        if (chosen.isEmpty()) return;
        for (const QString& path : chosen) {
            // Returning without accepting keeps the panel open, so one missing path refuses the
            // whole choice.
            if (!QFileInfo::exists(path)) return;
        }
        QDialog::accept();
    }
};

// Qt adds the required type only to a name with no extension at all; a name ending in
// another one gets it too, before the panel asks about replacing a file of that name.
void addRequiredFileType(QFileDialog& panel) {
    // With "txt" required, "notes.md" becomes "notes.md.txt", "notes.TXT" stays, and plain "notes"
    // is left to Qt's default suffix.
    const QString required = panel.defaultSuffix();
    auto* field = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QStringList chosen = panel.selectedFiles();
    // The name of an existing folder is left as it is, since accepting it means going into that
    // folder; several names at once are left too.
    if (required.isEmpty() || !field || chosen.size() != 1 || QFileInfo(chosen.first()).isDir()) return;
    const QString extension = pathExtension(lastPathComponent(chosen.first()));
    if (extension.isEmpty() || extension.compare(required, Qt::CaseInsensitive) == 0) return;
    field->setText(field->text() + u'.' + required);
}

// Whether the name chosen can name a file. Qt's panel stays open without a word over a
// name longer than a file's can be: an alert over it says why.
bool saysWhyNameDoesNotFit(QFileDialog& panel) {
    const QStringList chosen = panel.selectedFiles();
    // The limit applies to the encoded name in bytes, so a name with fewer characters than the
    // limit can still be too long.
    if (chosen.size() != 1 || encodeFileName(lastPathComponent(chosen.first())).size() <= MaxFileNameBytes) return false;
    runAlert(localizedString(QStringLiteral("This name is too long for a file.")),
             localizedString(QStringLiteral("Please choose a shorter name.")), {localizedString(QStringLiteral("OK"))},
             AlertStyle::Warning);
    return true;
}

class SavePanel : public QFileDialog {
public:
    void accept() override {
        // The type goes on before the length check because it makes the name longer, and before
        // Qt's accept so that the question about replacing is asked for the final name.
        addRequiredFileType(*this);
        if (saysWhyNameDoesNotFit(*this)) return;
        QFileDialog::accept();
    }
};

void setUp(QFileDialog& panel, QFileDialog::AcceptMode mode) {
    // The native dialog has no "fileNameEdit", "listView" or "treeView" for findChild, and the
    // accept overrides rely on Qt's own dialog as well.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(mode);
}

void setUpSave(QFileDialog& panel, const QString& title, const QString& prompt, const QString& requiredFileType) {
    setUp(panel, QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    // A null title or prompt keeps Qt's own wording, while an empty one is set as given.
    if (!title.isNull()) panel.setWindowTitle(title);
    if (!prompt.isNull()) panel.setLabelText(QFileDialog::Accept, prompt);
    setRequiredFileType(panel, requiredFileType);
}

}  // namespace

void setRequiredFileType(QFileDialog& panel, const QString& requiredFileType) {
    if (requiredFileType.isEmpty()) return;
    panel.setDefaultSuffix(requiredFileType);
    panel.setNameFilter(QStringLiteral("*.") + requiredFileType);
    // The proposed name follows, also one typed without an extension.
    auto* field = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // With "pdf" required, a proposed "draft.txt" becomes "draft.pdf". An empty field stays empty,
    // so no name made of a bare extension appears.
    if (field && !field->text().isEmpty())
        field->setText(stringByDeletingPathExtension(field->text()) + u'.' + requiredFileType);
}

namespace {

// Lets the file list pick several items at once (Qt's dialog picks one folder only).
void selectSeveral(QFileDialog& panel) {
    for (const char* name : {"listView", "treeView"}) {
        if (auto* view = panel.findChild<QAbstractItemView*>(QLatin1String(name)))
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
}

std::unique_ptr<QFileDialog> openPanel(bool files, bool folders, bool several, bool createFolders) {
    // Files and folders together need the subclass, as no file mode of Qt's accepts both; it runs
    // in a file mode, and its accept lets folders through.
    std::unique_ptr<QFileDialog> panel =
        files && folders ? std::make_unique<FilesAndFoldersPanel>() : std::make_unique<QFileDialog>();
    setUp(*panel, QFileDialog::AcceptOpen);
    if (files) {
        panel->setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    } else {
        panel->setFileMode(QFileDialog::Directory);
        panel->setOption(QFileDialog::ShowDirsOnly);
    }
    // A read-only listing offers no new folder.
    panel->setOption(QFileDialog::ReadOnly, !createFolders);
    // Comes after setFileMode, which sets the lists' selection mode itself and would undo this.
    if (several) selectSeveral(*panel);
    return panel;
}

}  // namespace

std::unique_ptr<QFileDialog> savePanelWithTitle(const QString& title, const QString& prompt,
                                                const QString& requiredFileType) {
    std::unique_ptr<QFileDialog> panel = std::make_unique<SavePanel>();
    setUpSave(*panel, title, prompt, requiredFileType);
    return panel;
}

SavePanelWithoutOverwriteAlert::SavePanelWithoutOverwriteAlert(QWidget* parent) : QFileDialog(parent) {
    // Qt's accept then closes over an existing file without asking, so replacing it is the
    // caller's decision.
    setOption(QFileDialog::DontConfirmOverwrite);
}

void SavePanelWithoutOverwriteAlert::accept() {
    addRequiredFileType(*this);
    if (saysWhyNameDoesNotFit(*this)) return;
    QFileDialog::accept();
}

std::unique_ptr<SavePanelWithoutOverwriteAlert> SavePanelWithoutOverwriteAlert::savePanelWithTitle(
    const QString& title, const QString& prompt, const QString& requiredFileType) {
    auto panel = std::make_unique<SavePanelWithoutOverwriteAlert>();
    setUpSave(*panel, title, prompt, requiredFileType);
    return panel;
}

int runModalForDirectory(QFileDialog& panel, const QString& directory, const QString& file,
                         const std::optional<QStringList>& types) {
    // The directory comes first because a bare file name is looked up in the panel's current
    // directory.
    if (!directory.isEmpty()) panel.setDirectory(directory);
    if (!file.isEmpty()) panel.selectFile(file);
    if (types) {
        QStringList patterns;
        for (const QString& type : *types) {
            // Empty types and those beginning with an apostrophe make no pattern: "png", "'TEXT'"
            // and "jpg" give "*.png *.jpg". If nothing is left, the panel keeps the filter it had.
            if (!type.isEmpty() && !type.startsWith(u'\'')) patterns.append(QStringLiteral("*.") + type);
        }
        if (!patterns.isEmpty()) panel.setNameFilter(patterns.join(u' '));
    }
    return panel.exec() == QDialog::Accepted ? PanelOKButton : PanelCancelButton;
}

// Opens at the folder stored under the key and, only after OK, stores the folder containing the
// first chosen item; cancelling leaves the stored one unchanged. Choosing the folder "/a/b" stores
// "/a", so the next panel shows "b" among its neighbours. A null key neither reads nor stores
// anything.
int runModalForDirectoryKey(QFileDialog& panel, const QString& key, const QString& file) {
    if (key.isNull()) return runModalForDirectory(panel, QString(), file);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const int result = runModalForDirectory(panel, defaults.stringForKey(key), file);
    const QStringList chosen = panel.selectedFiles();
    if (result == PanelOKButton && !chosen.isEmpty())
        defaults.setValue(stringByDeletingLastPathComponent(chosen.first()), key);
    return result;
}

std::unique_ptr<QFileDialog> openPanelForChoosingDestinationDirectory(const QString& title, const QString& prompt) {
    std::unique_ptr<QFileDialog> panel = openPanelForChoosingDestinationDirectory();
    if (!title.isNull()) panel->setWindowTitle(title);
    if (!prompt.isNull()) panel->setLabelText(QFileDialog::Accept, prompt);
    return panel;
}

// The flags are files, folders, several and createFolders. This is the only panel here that offers
// to make a new folder, since a destination may not exist yet.
std::unique_ptr<QFileDialog> openPanelForChoosingDestinationDirectory() { return openPanel(false, true, false, true); }
std::unique_ptr<QFileDialog> openPanelForSelectingOneFile() { return openPanel(true, false, false, false); }
std::unique_ptr<QFileDialog> openPanelForSelectingMultipleFiles() { return openPanel(true, false, true, false); }
std::unique_ptr<QFileDialog> openPanelForSelectingFilesAndFolders() { return openPanel(true, true, true, false); }
std::unique_ptr<QFileDialog> openPanelForSelectingOneFolder() { return openPanel(false, true, false, false); }
std::unique_ptr<QFileDialog> openPanelForSelectingMultipleFolders() { return openPanel(false, true, true, false); }

}  // namespace orvel
